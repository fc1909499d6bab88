#include "worker/messages.hpp"

#include <string>
#include <tuple>

#include "common/failure_text.hpp"
#include "common/json_record.hpp"

namespace vl {

namespace {

using json::field;
using json::Presence;

constexpr auto kSetGoogleMode = json::record<request::SetGoogleMode>(
    "SetGoogleMode", field<&request::SetGoogleMode::google_mode>("google_mode"));
constexpr auto kSearchPlaces =
    json::record<request::SearchPlaces>("SearchPlaces", field<&request::SearchPlaces::query>("query"),
                                        field<&request::SearchPlaces::bias>("bias"));
constexpr auto kLoadNeighborhood = json::record<request::LoadNeighborhood>(
    "LoadNeighborhood", field<&request::LoadNeighborhood::target>("target"));
constexpr auto kLoadCoverage =
    json::record<request::LoadCoverage>("LoadCoverage", field<&request::LoadCoverage::point>("point"),
                                        field<&request::LoadCoverage::area_generation>("area_generation"));
constexpr auto kPlanWalkingRoute = json::record<request::PlanWalkingRoute>(
    "PlanWalkingRoute", field<&request::PlanWalkingRoute::destination>("destination"),
    field<&request::PlanWalkingRoute::origin>("origin"),
    field<&request::PlanWalkingRoute::route_generation>("route_generation"));
constexpr auto kLookUpAddress =
    json::record<request::LookUpAddress>("LookUpAddress", field<&request::LookUpAddress::point>("point"),
                                         field<&request::LookUpAddress::heading>("heading"));
constexpr auto kDescribePlace =
    json::record<request::DescribePlace>("DescribePlace", field<&request::DescribePlace::place>("place"),
                                         field<&request::DescribePlace::automatic>("automatic"));
constexpr auto kPlanDrivingRoute = json::record<request::PlanDrivingRoute>(
    "PlanDrivingRoute", field<&request::PlanDrivingRoute::destination>("destination"),
    field<&request::PlanDrivingRoute::origin>("origin"),
    field<&request::PlanDrivingRoute::drive_generation>("drive_generation"),
    field<&request::PlanDrivingRoute::route_preference>("route_preference"));
constexpr auto kFetchWeather =
    json::record<request::FetchWeather>("FetchWeather", field<&request::FetchWeather::point>("point"),
                                        field<&request::FetchWeather::explicit_>("explicit"));
constexpr auto kFetchTrafficFlow = json::record<request::FetchTrafficFlow>(
    "FetchTrafficFlow", field<&request::FetchTrafficFlow::point>("point"),
    field<&request::FetchTrafficFlow::heading>("heading"),
    field<&request::FetchTrafficFlow::drive_generation>("drive_generation"));
constexpr auto kFetchTrafficIncidents = json::record<request::FetchTrafficIncidents>(
    "FetchTrafficIncidents", field<&request::FetchTrafficIncidents::point>("point"),
    field<&request::FetchTrafficIncidents::drive_generation>("drive_generation"));
constexpr auto kLookUpDriveAddress = json::record<request::LookUpDriveAddress>(
    "LookUpDriveAddress", field<&request::LookUpDriveAddress::point>("point"),
    field<&request::LookUpDriveAddress::drive_generation>("drive_generation"));
constexpr auto kLookUpStreet =
    json::record<request::LookUpStreet>("LookUpStreet", field<&request::LookUpStreet::point>("point"),
                                        field<&request::LookUpStreet::area_generation>("area_generation"));

constexpr auto kSearchResults = json::record<reply::SearchResults>(
    "SearchResults", field<&reply::SearchResults::results>("results"),
    field<&reply::SearchResults::not_kept>("not_kept", Presence::defaulted));
constexpr auto kNeighborhoodLoaded = json::record<reply::NeighborhoodLoaded>(
    "NeighborhoodLoaded", field<&reply::NeighborhoodLoaded::area>("area"),
    field<&reply::NeighborhoodLoaded::point>("point", Presence::optional),
    field<&reply::NeighborhoodLoaded::not_kept>("not_kept", Presence::defaulted),
    field<&reply::NeighborhoodLoaded::address_refused>("address_refused", Presence::defaulted),
    field<&reply::NeighborhoodLoaded::over_budget>("over_budget", Presence::defaulted));
constexpr auto kCoverageLoaded = json::record<reply::CoverageLoaded>(
    "CoverageLoaded", field<&reply::CoverageLoaded::area_generation>("area_generation"),
    field<&reply::CoverageLoaded::area>("area"),
    field<&reply::CoverageLoaded::not_kept>("not_kept", Presence::defaulted),
    field<&reply::CoverageLoaded::address_refused>("address_refused", Presence::defaulted),
    field<&reply::CoverageLoaded::over_budget>("over_budget", Presence::defaulted),
    field<&reply::CoverageLoaded::kept>("kept", Presence::defaulted));
constexpr auto kWalkingRoute =
    json::record<reply::WalkingRoute>("WalkingRoute", field<&reply::WalkingRoute::origin>("origin"),
                                      field<&reply::WalkingRoute::route_generation>("route_generation"),
                                      field<&reply::WalkingRoute::route>("route"),
                                      field<&reply::WalkingRoute::not_kept>("not_kept", Presence::defaulted));
constexpr auto kPcLocation =
    json::record<reply::PcLocation>("PcLocation", field<&reply::PcLocation::requested_at>("requested_at"),
                                    field<&reply::PcLocation::location>("location"));
constexpr auto kAddress = json::record<reply::Address>("Address", field<&reply::Address::point>("point"),
                                                       field<&reply::Address::heading>("heading"),
                                                       field<&reply::Address::address>("address"));
constexpr auto kPlaceDescription = json::record<reply::PlaceDescription>(
    "PlaceDescription", field<&reply::PlaceDescription::automatic>("automatic"),
    field<&reply::PlaceDescription::description>("description"),
    field<&reply::PlaceDescription::place_name>("place_name"));
constexpr auto kDrivingRoute =
    json::record<reply::DrivingRoute>("DrivingRoute", field<&reply::DrivingRoute::origin>("origin"),
                                      field<&reply::DrivingRoute::drive_generation>("drive_generation"),
                                      field<&reply::DrivingRoute::route>("route"),
                                      field<&reply::DrivingRoute::not_kept>("not_kept", Presence::defaulted));
constexpr auto kWeather = json::record<reply::Weather>(
    "Weather", field<&reply::Weather::explicit_>("explicit"), field<&reply::Weather::point>("point"),
    field<&reply::Weather::report>("report"));
constexpr auto kTrafficFlow = json::record<reply::TrafficFlow>(
    "TrafficFlow", field<&reply::TrafficFlow::point>("point"), field<&reply::TrafficFlow::heading>("heading"),
    field<&reply::TrafficFlow::drive_generation>("drive_generation"),
    field<&reply::TrafficFlow::flow>("flow"));
constexpr auto kTrafficIncidents = json::record<reply::TrafficIncidents>(
    "TrafficIncidents", field<&reply::TrafficIncidents::drive_generation>("drive_generation"),
    field<&reply::TrafficIncidents::incidents>("incidents"));
constexpr auto kDriveAddress =
    json::record<reply::DriveAddress>("DriveAddress", field<&reply::DriveAddress::point>("point"),
                                      field<&reply::DriveAddress::drive_generation>("drive_generation"),
                                      field<&reply::DriveAddress::address>("address"));
constexpr auto kStreet = json::record<reply::Street>(
    "Street", field<&reply::Street::point>("point"),
    field<&reply::Street::area_generation>("area_generation"), field<&reply::Street::address>("address"));

// The field tables in variant order.
constexpr auto kRequestRecords =
    std::make_tuple(kSetGoogleMode, kSearchPlaces, kLoadNeighborhood, kLoadCoverage, kPlanWalkingRoute,
                    kLookUpAddress, kDescribePlace, kPlanDrivingRoute, kFetchWeather, kFetchTrafficFlow,
                    kFetchTrafficIncidents, kLookUpDriveAddress, kLookUpStreet);
constexpr auto kReplyRecords = std::make_tuple(
    kSearchResults, kNeighborhoodLoaded, kCoverageLoaded, kWalkingRoute, kPcLocation, kAddress,
    kPlaceDescription, kDrivingRoute, kWeather, kTrafficFlow, kTrafficIncidents, kDriveAddress, kStreet);

// `read` reads one alternative's record: (reader, record table, value).
template <class Variant, std::size_t I = 0, class Records, class Read>
bool read_alternative(json::Reader& r, const Records& records, const Read& read, std::string_view name,
                      Variant& out, bool& known) {
  if constexpr (I < std::variant_size_v<Variant>) {
    const auto& rec = std::get<I>(records);
    if (rec.name != name) return read_alternative<Variant, I + 1>(r, records, read, name, out, known);
    known = true;
    std::variant_alternative_t<I, Variant> value;
    if (!read(r, rec, value)) return false;
    out = std::move(value);
    return true;
  } else {
    return false;
  }
}

template <std::size_t I = 0, class Records>
std::string_view name_at(const Records& records, std::size_t index) {
  if constexpr (I < std::tuple_size_v<Records>) {
    return index == I ? std::get<I>(records).name : name_at<I + 1>(records, index);
  } else {
    return {};
  }
}

// The index of T among the alternatives of Variant.
template <class T, class Variant, std::size_t I = 0>
constexpr std::size_t alternative_index() {
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Variant>>) {
    return I;
  } else {
    return alternative_index<T, Variant, I + 1>();
  }
}

// Externally tagged: {"Name":{fields}}, exactly one variant.
template <class Variant, class Records, class Read>
Result<Variant> read_tagged(std::string_view json_text, const Records& records, const Read& read,
                            std::string_view enum_name) {
  json::Reader r(json_text);
  const std::string expected = "externally tagged enum " + std::string(enum_name);
  if (!r.begin_object(expected)) return r.error();
  std::string_view key;
  json::Step s = r.next_member(key);
  if (s == json::Step::error) return r.error();
  if (s == json::Step::end) {
    r.fail("invalid type: map with no variant, expected " + expected);
    return r.error();
  }
  const std::string name(key);
  Variant out;
  bool known = false;
  if (!read_alternative(r, records, read, name, out, known)) {
    if (!known) r.fail("unknown variant `" + shorten_text(name, kQuotedStringLimit) + "`");
    return r.error();
  }
  s = r.next_member(key);
  if (s == json::Step::item) {
    r.fail("invalid type: map with more than one variant, expected " + expected);
    return r.error();
  }
  if (s == json::Step::error || !r.finish()) return r.error();
  return out;
}

template <class Variant, class Records>
std::string write_tagged(const Variant& message, const Records& records) {
  std::string out;
  json::Writer w(out);
  w.raw('{');
  w.key(name_at(records, message.index()), true);
  std::visit([&w](const auto& alternative) { write_value(w, alternative); }, message);
  w.raw('}');
  return out;
}

}  // namespace

template <class T>
requires detail::kAlternativeOf<T, WorkerRequest>
void request::write_value(json::Writer& w, const T& value) {
  json::write_record(w, std::get<alternative_index<T, WorkerRequest>()>(kRequestRecords), value);
}

template <class T>
requires detail::kAlternativeOf<T, WorkerReply>
void reply::write_value(json::Writer& w, const T& value) {
  json::write_record(w, std::get<alternative_index<T, WorkerReply>()>(kReplyRecords), value);
}

namespace request {
template void write_value(json::Writer&, const SetGoogleMode&);
template void write_value(json::Writer&, const SearchPlaces&);
template void write_value(json::Writer&, const LoadNeighborhood&);
template void write_value(json::Writer&, const LoadCoverage&);
template void write_value(json::Writer&, const PlanWalkingRoute&);
template void write_value(json::Writer&, const LookUpAddress&);
template void write_value(json::Writer&, const DescribePlace&);
template void write_value(json::Writer&, const PlanDrivingRoute&);
template void write_value(json::Writer&, const FetchWeather&);
template void write_value(json::Writer&, const FetchTrafficFlow&);
template void write_value(json::Writer&, const FetchTrafficIncidents&);
template void write_value(json::Writer&, const LookUpDriveAddress&);
template void write_value(json::Writer&, const LookUpStreet&);
}  // namespace request

namespace reply {
template void write_value(json::Writer&, const SearchResults&);
template void write_value(json::Writer&, const NeighborhoodLoaded&);
template void write_value(json::Writer&, const CoverageLoaded&);
template void write_value(json::Writer&, const WalkingRoute&);
template void write_value(json::Writer&, const PcLocation&);
template void write_value(json::Writer&, const Address&);
template void write_value(json::Writer&, const PlaceDescription&);
template void write_value(json::Writer&, const DrivingRoute&);
template void write_value(json::Writer&, const Weather&);
template void write_value(json::Writer&, const TrafficFlow&);
template void write_value(json::Writer&, const TrafficIncidents&);
template void write_value(json::Writer&, const DriveAddress&);
template void write_value(json::Writer&, const Street&);
}  // namespace reply

std::string_view request_name(const WorkerRequest& request) {
  return name_at(kRequestRecords, request.index());
}

std::string_view reply_name(const WorkerReply& reply) { return name_at(kReplyRecords, reply.index()); }

bool reply_succeeded(const WorkerReply& reply) {
  return std::visit(
      [](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, reply::SearchResults>) return r.results.ok();
        if constexpr (std::is_same_v<T, reply::NeighborhoodLoaded> ||
                      std::is_same_v<T, reply::CoverageLoaded>) {
          return r.area.ok();
        }
        if constexpr (std::is_same_v<T, reply::WalkingRoute> || std::is_same_v<T, reply::DrivingRoute>) {
          return r.route.ok();
        }
        if constexpr (std::is_same_v<T, reply::PcLocation>) return r.location.ok();
        if constexpr (std::is_same_v<T, reply::Address> || std::is_same_v<T, reply::DriveAddress> ||
                      std::is_same_v<T, reply::Street>) {
          return r.address.ok();
        }
        if constexpr (std::is_same_v<T, reply::PlaceDescription>) return r.description.ok();
        if constexpr (std::is_same_v<T, reply::Weather>) return r.report.ok();
        if constexpr (std::is_same_v<T, reply::TrafficFlow>) return r.flow.ok();
        if constexpr (std::is_same_v<T, reply::TrafficIncidents>) return r.incidents.ok();
      },
      reply);
}

Result<WorkerRequest> read_worker_request(std::string_view json_text) {
  const auto read = [](json::Reader& r, const auto& rec, auto& out) {
    return json::read_record(r, rec, out);
  };
  return read_tagged<WorkerRequest>(json_text, kRequestRecords, read, "WorkerRequest");
}

Result<WorkerReply> read_worker_reply(std::string_view json_text) {
  // Replies never had the array form.
  const auto read = [](json::Reader& r, const auto& rec, auto& out) {
    return json::read_record_object(r, rec, out);
  };
  return read_tagged<WorkerReply>(json_text, kReplyRecords, read, "WorkerReply");
}

std::string write_worker_request(const WorkerRequest& request) {
  return write_tagged(request, kRequestRecords);
}

std::string write_worker_reply(const WorkerReply& reply) { return write_tagged(reply, kReplyRecords); }

}  // namespace vl
