#pragma once

// The messages of the request channel (user interface to worker) and of the
// reply channel (worker and PC-location thread to user interface). Every
// reply ends in an outcome: the value, or a failure text ready to be spoken
// (an empty failure in a reply not yet filled in).
// The fields before it repeat request fields, so the user interface can drop
// a reply that no longer fits its state.
//
// JSON form (the tool's): externally tagged, {"FetchWeather":{"point":...,
// "explicit":true}}, fields under their names in declaration order, a
// sentence that may be empty (not_kept, address_refused) only when it is
// not; an outcome is {"Ok":value} or {"Err":"text"}.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/json_writer.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "map/neighborhood_target.hpp"
#include "map/records.hpp"
#include "map/search_result.hpp"
#include "navigation/route.hpp"
#include "navigation/route_destination.hpp"
#include "navigation/route_preference.hpp"
#include "services/payloads.hpp"
#include "services/weather.hpp"
#include "worker/exchange.hpp"

namespace vl {

namespace request {

struct SetGoogleMode {
  bool google_mode = false;
};
struct SearchPlaces {
  std::string query;  // as typed
  Point bias;         // the virtual position
};
struct LoadNeighborhood {
  NeighborhoodTarget target;
};
struct LoadCoverage {
  Point point;
  std::uint64_t area_generation = 0;
};
struct PlanWalkingRoute {
  RouteDestination destination;
  Point origin;
  std::uint64_t route_generation = 0;
};
struct LookUpAddress {
  Point point;
  double heading = 0.0;
};
struct DescribePlace {
  Place place;
  bool automatic = false;  // sent by the virtual drive, not asked for
};
struct PlanDrivingRoute {
  RouteDestination destination;
  Point origin;
  std::uint64_t drive_generation = 0;
  RoutePreference route_preference = RoutePreference::Fastest;
};
struct FetchWeather {
  Point point;
  bool explicit_ = false;  // "explicit": the user asked, or a drive starts
};
struct FetchTrafficFlow {
  Point point;
  double heading = 0.0;
  std::uint64_t drive_generation = 0;
};
struct FetchTrafficIncidents {
  Point point;
  std::uint64_t drive_generation = 0;
};
struct LookUpDriveAddress {
  Point point;
  std::uint64_t drive_generation = 0;
};
struct LookUpStreet {
  Point point;
  std::uint64_t area_generation = 0;
};

}  // namespace request

namespace reply {

// `not_kept`: the sentence said when the answer arrived but its cache file
// could not be written; empty otherwise.
struct SearchResults {
  Result<std::vector<SearchResult>> results = Error{};
  std::string not_kept{};
};
// `address_refused`: the sentence of a Google Geocoding refusal met while
// the Google neighbourhood loaded; empty otherwise.
// `over_budget`: the download's budget check left the data folder past its
// budget, since what is left is needed.
struct NeighborhoodLoaded {
  Result<Area> area = Error{};
  std::optional<Point> point;  // the target's point, only together with an Area
  std::string not_kept{};
  std::string address_refused{};
  bool over_budget = false;
};
// `kept`: the area came from a file kept in the data folder, not over the
// network, so it tells nothing of whether downloads work.
struct CoverageLoaded {
  std::uint64_t area_generation = 0;
  Result<Area> area = Error{};
  std::string not_kept{};
  std::string address_refused{};
  bool over_budget = false;
  bool kept = false;
};
struct WalkingRoute {
  Point origin;
  std::uint64_t route_generation = 0;
  Result<Route> route = Error{};
  std::string not_kept{};
};
struct PcLocation {
  Point requested_at;  // the virtual position when the location was asked for
  Result<Point> location = Error{};
};
struct Address {
  Point point;
  double heading = 0.0;
  Result<AddressContext> address = Error{};
};
struct PlaceDescription {
  bool automatic = false;
  Result<DescriptionText> description = Error{};
  std::string place_name;
};
struct DrivingRoute {
  Point origin;
  std::uint64_t drive_generation = 0;
  Result<Route> route = Error{};
  std::string not_kept{};
};
struct Weather {
  bool explicit_ = false;  // "explicit"
  Point point;
  Result<WeatherReport> report = Error{};
};
struct TrafficFlow {
  Point point;
  double heading = 0.0;
  std::uint64_t drive_generation = 0;
  Result<TrafficFlowSegment> flow = Error{};
};
struct TrafficIncidents {
  std::uint64_t drive_generation = 0;
  Result<std::vector<TrafficIncident>> incidents = Error{};
};
struct DriveAddress {
  Point point;
  std::uint64_t drive_generation = 0;
  Result<AddressContext> address = Error{};
};
struct Street {
  Point point;
  std::uint64_t area_generation = 0;
  Result<AddressContext> address = Error{};
};

}  // namespace reply

// Every exchange of the two channels (see exchange.hpp). A request and its
// reply are their structs above, their line here and their field tables in
// messages.cpp; the worker answers the request in worker.cpp and the tick
// takes the reply in src/shell/tick.cpp. Each of those fails to build while
// it is missing.
using Exchanges = ExchangeList<
    Exchange<request::SetGoogleMode, void>,
    Exchange<request::SearchPlaces, reply::SearchResults, &reply::SearchResults::results,
             Gate::one_at_a_time>,
    Exchange<request::LoadNeighborhood, reply::NeighborhoodLoaded, &reply::NeighborhoodLoaded::area,
             Gate::one_at_a_time>,
    Exchange<request::LoadCoverage, reply::CoverageLoaded, &reply::CoverageLoaded::area>,
    Exchange<request::PlanWalkingRoute, reply::WalkingRoute, &reply::WalkingRoute::route,
             Gate::one_at_a_time>,
    Exchange<void, reply::PcLocation, &reply::PcLocation::location>,  // from the PC-location thread
    Exchange<request::LookUpAddress, reply::Address, &reply::Address::address>,
    // The drive sends its automatic descriptions past the gate.
    Exchange<request::DescribePlace, reply::PlaceDescription, &reply::PlaceDescription::description,
             Gate::one_at_a_time>,
    Exchange<request::PlanDrivingRoute, reply::DrivingRoute, &reply::DrivingRoute::route,
             Gate::one_at_a_time>,
    Exchange<request::FetchWeather, reply::Weather, &reply::Weather::report>,
    Exchange<request::FetchTrafficFlow, reply::TrafficFlow, &reply::TrafficFlow::flow>,
    Exchange<request::FetchTrafficIncidents, reply::TrafficIncidents, &reply::TrafficIncidents::incidents>,
    Exchange<request::LookUpDriveAddress, reply::DriveAddress, &reply::DriveAddress::address>,
    Exchange<request::LookUpStreet, reply::Street, &reply::Street::address>>;

using WorkerRequest = Exchanges::Requests;
using WorkerReply = Exchanges::Replies;

// The reply that answers a request (void: none).
template <class Request>
using ReplyTo = typename Exchanges::OfRequest<Request>::ReplyType;

template <class Request>
inline constexpr bool kOneAtATime = Exchanges::OfRequest<Request>::gate == Gate::one_at_a_time;
template <class Reply>
inline constexpr bool kAnswersOneAtATime = Exchanges::OfReply<Reply>::gate == Gate::one_at_a_time;

namespace detail {
template <class T, class Variant>
inline constexpr bool kAlternativeOf = false;
template <class T, class... A>
inline constexpr bool kAlternativeOf<T, std::variant<A...>> = (std::is_same_v<T, A> || ...);

// A message of either channel by reference.
template <class Variant>
struct RefTo;
template <class... A>
struct RefTo<std::variant<A...>> {
  using Type = std::variant<const A*...>;
};
void write_request_object(json::Writer& w, RefTo<WorkerRequest>::Type request);
void write_reply_object(json::Writer& w, RefTo<WorkerReply>::Type reply);
}  // namespace detail

// A request's or reply's own object, the one inside its tagged form (which
// also lets a failed test print it as JSON).
namespace request {
template <class T>
requires detail::kAlternativeOf<T, WorkerRequest>
void write_value(json::Writer& w, const T& value) { detail::write_request_object(w, &value); }
}  // namespace request
namespace reply {
template <class T>
requires detail::kAlternativeOf<T, WorkerReply>
void write_value(json::Writer& w, const T& value) { detail::write_reply_object(w, &value); }
}  // namespace reply

// The variant's name: "SetGoogleMode", "Street", ...
std::string_view request_name(const WorkerRequest& request);
std::string_view reply_name(const WorkerReply& reply);

// True when the reply's outcome holds a value.
bool reply_succeeded(const WorkerReply& reply);

Result<WorkerRequest> read_worker_request(std::string_view json_text);
std::string write_worker_request(const WorkerRequest& request);
std::string write_worker_reply(const WorkerReply& reply);
// The form write_worker_reply writes; keys in any order, unknown keys
// skipped, a missing one an error (the target point of NeighborhoodLoaded
// may be left out).
Result<WorkerReply> read_worker_reply(std::string_view json_text);

}  // namespace vl
