#include "worker/messages.hpp"

#include <array>
#include <functional>
#include <initializer_list>
#include <tuple>

#include "common/failure_text.hpp"
#include "common/json_record.hpp"

namespace vl {

namespace {

using json::field;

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

// The field tables in variant order.
constexpr auto kRequestRecords =
    std::make_tuple(kSetGoogleMode, kSearchPlaces, kLoadNeighborhood, kLoadCoverage, kPlanWalkingRoute,
                    kLookUpAddress, kDescribePlace, kPlanDrivingRoute, kFetchWeather, kFetchTrafficFlow,
                    kFetchTrafficIncidents, kLookUpDriveAddress, kLookUpStreet);

constexpr std::array<std::string_view, 13> kReplyNames = {
    "SearchResults",    "NeighborhoodLoaded", "CoverageLoaded", "WalkingRoute", "PcLocation",
    "Address",          "PlaceDescription",   "DrivingRoute",   "Weather",      "TrafficFlow",
    "TrafficIncidents", "DriveAddress",       "Street"};

template <std::size_t I = 0>
bool read_request_variant(json::Reader& r, std::string_view name, WorkerRequest& out, bool& known) {
  if constexpr (I < std::variant_size_v<WorkerRequest>) {
    const auto& rec = std::get<I>(kRequestRecords);
    if (rec.name == name) {
      known = true;
      std::variant_alternative_t<I, WorkerRequest> value;
      if (!json::read_record(r, rec, value)) return false;
      out = std::move(value);
      return true;
    }
    return read_request_variant<I + 1>(r, name, out, known);
  } else {
    return false;
  }
}

// Writes a reply's fields: {"key":value,...}.
class Fields {
 public:
  explicit Fields(json::Writer& w) : w_(w) { w_.raw('{'); }
  ~Fields() { w_.raw('}'); }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  template <class T>
  Fields& add(std::string_view key, const T& value) {
    w_.key(key, first_);
    first_ = false;
    put(value);
    return *this;
  }
  // Written only when not empty, so replies without it keep their form.
  Fields& add_text_if_any(std::string_view key, const std::string& text) {
    if (!text.empty()) add(key, text);
    return *this;
  }

 private:
  template <class T>
  void put(const T& value) {
    using json::write_value;
    write_value(w_, value);
  }
  template <class T>
  void put(const Result<T>& outcome) {
    using json::write_value;
    w_.raw('{');
    if (outcome.ok()) {
      w_.key("Ok", true);
      write_value(w_, outcome.value());
    } else {
      w_.key("Err", true);
      w_.string(outcome.error());
    }
    w_.raw('}');
  }

  json::Writer& w_;
  bool first_ = true;
};

void write_reply_fields(json::Writer& w, const reply::SearchResults& v) {
  Fields(w).add("results", v.results).add_text_if_any("not_kept", v.not_kept);
}
void write_reply_fields(json::Writer& w, const reply::NeighborhoodLoaded& v) {
  Fields(w)
      .add("area", v.area)
      .add("point", v.point)
      .add_text_if_any("not_kept", v.not_kept)
      .add_text_if_any("address_refused", v.address_refused);
}
void write_reply_fields(json::Writer& w, const reply::CoverageLoaded& v) {
  Fields(w)
      .add("area_generation", v.area_generation)
      .add("area", v.area)
      .add_text_if_any("not_kept", v.not_kept)
      .add_text_if_any("address_refused", v.address_refused);
}
void write_reply_fields(json::Writer& w, const reply::WalkingRoute& v) {
  Fields(w)
      .add("origin", v.origin)
      .add("route_generation", v.route_generation)
      .add("route", v.route)
      .add_text_if_any("not_kept", v.not_kept);
}
void write_reply_fields(json::Writer& w, const reply::PcLocation& v) {
  Fields(w).add("requested_at", v.requested_at).add("location", v.location);
}
void write_reply_fields(json::Writer& w, const reply::Address& v) {
  Fields(w).add("point", v.point).add("heading", v.heading).add("address", v.address);
}
void write_reply_fields(json::Writer& w, const reply::PlaceDescription& v) {
  Fields(w).add("automatic", v.automatic).add("description", v.description).add("place_name", v.place_name);
}
void write_reply_fields(json::Writer& w, const reply::DrivingRoute& v) {
  Fields(w)
      .add("origin", v.origin)
      .add("drive_generation", v.drive_generation)
      .add("route", v.route)
      .add_text_if_any("not_kept", v.not_kept);
}
void write_reply_fields(json::Writer& w, const reply::Weather& v) {
  Fields(w).add("explicit", v.explicit_).add("point", v.point).add("report", v.report);
}
void write_reply_fields(json::Writer& w, const reply::TrafficFlow& v) {
  Fields(w)
      .add("point", v.point)
      .add("heading", v.heading)
      .add("drive_generation", v.drive_generation)
      .add("flow", v.flow);
}
void write_reply_fields(json::Writer& w, const reply::TrafficIncidents& v) {
  Fields(w).add("drive_generation", v.drive_generation).add("incidents", v.incidents);
}
void write_reply_fields(json::Writer& w, const reply::DriveAddress& v) {
  Fields(w).add("point", v.point).add("drive_generation", v.drive_generation).add("address", v.address);
}
void write_reply_fields(json::Writer& w, const reply::Street& v) {
  Fields(w).add("point", v.point).add("area_generation", v.area_generation).add("address", v.address);
}

template <std::size_t I = 0>
std::string_view request_name_at(std::size_t index) {
  if constexpr (I < std::variant_size_v<WorkerRequest>) {
    return index == I ? std::get<I>(kRequestRecords).name : request_name_at<I + 1>(index);
  } else {
    return {};
  }
}

template <std::size_t I = 0>
void write_request_at(json::Writer& w, const WorkerRequest& request) {
  if constexpr (I < std::variant_size_v<WorkerRequest>) {
    if (request.index() == I) {
      json::write_record(w, std::get<I>(kRequestRecords), std::get<I>(request));
    } else {
      write_request_at<I + 1>(w, request);
    }
  }
}

// Reading replies. An outcome is {"Ok":value} or {"Err":"text"}.
template <class T>
bool read_outcome(json::Reader& r, std::optional<Result<T>>& out) {
  constexpr std::string_view kExpected = "an outcome Ok or Err";
  if (!r.begin_object(kExpected)) return false;
  std::string_view key;
  json::Step s = r.next_member(key);
  if (s == json::Step::error) return false;
  if (s == json::Step::end) return r.fail("invalid type: map with no variant, expected an outcome Ok or Err");
  if (key == "Ok") {
    using json::read_value;
    T value{};
    if (!read_value(r, value)) return false;
    out.emplace(std::move(value));
  } else if (key == "Err") {
    std::string text;
    if (!r.read_string(text)) return false;
    out.emplace(Error{std::move(text)});
  } else {
    return r.fail("unknown variant `" + shorten_text(key, kQuotedStringLimit) + "`, expected `Ok` or `Err`");
  }
  s = r.next_member(key);
  if (s == json::Step::item) {
    return r.fail("invalid type: map with more than one variant, expected an outcome Ok or Err");
  }
  return s == json::Step::end;
}

struct InField {
  std::string_view key;
  bool required;
  std::function<bool(json::Reader&)> read;
};

template <class T>
InField in(std::string_view key, T& target, bool required = true) {
  return {key, required, [&target](json::Reader& r) {
            using json::read_value;
            return read_value(r, target);
          }};
}

template <class T>
InField in(std::string_view key, std::optional<Result<T>>& target) {
  return {key, true, [&target](json::Reader& r) { return read_outcome(r, target); }};
}

// The fields of one reply, as read_record reads a record's object form.
bool read_fields(json::Reader& r, std::initializer_list<InField> fields) {
  if (!r.begin_object("a map")) return false;
  std::vector<bool> seen(fields.size(), false);
  std::string_view key;
  for (;;) {
    json::Step s = r.next_member(key);
    if (s == json::Step::error) return false;
    if (s == json::Step::end) break;
    std::size_t i = 0;
    const InField* f = fields.begin();
    while (f != fields.end() && f->key != key) ++f, ++i;
    if (f == fields.end()) {
      if (!r.skip_value()) return false;
      continue;
    }
    if (seen[i]) return r.fail_duplicate_field(key);
    seen[i] = true;
    if (!f->read(r)) return false;
  }
  std::size_t i = 0;
  for (const InField& f : fields) {
    if (f.required && !seen[i]) return r.fail_missing_field(f.key);
    ++i;
  }
  return true;
}

template <class T>
using Outcome = std::optional<Result<T>>;

bool read_reply_variant(json::Reader& r, std::string_view name, std::optional<WorkerReply>& out) {
  if (name == "SearchResults") {
    Outcome<std::vector<SearchResult>> results;
    std::string not_kept;
    if (!read_fields(r, {in("results", results), in("not_kept", not_kept, false)})) return false;
    out.emplace(reply::SearchResults{std::move(*results), std::move(not_kept)});
  } else if (name == "NeighborhoodLoaded") {
    Outcome<Area> area;
    std::optional<Point> point;
    std::string not_kept;
    std::string refused;
    if (!read_fields(r, {in("area", area), in("point", point, false), in("not_kept", not_kept, false),
                         in("address_refused", refused, false)})) {
      return false;
    }
    out.emplace(reply::NeighborhoodLoaded{std::move(*area), point, std::move(not_kept), std::move(refused)});
  } else if (name == "CoverageLoaded") {
    std::uint64_t generation = 0;
    Outcome<Area> area;
    std::string not_kept;
    std::string refused;
    if (!read_fields(r, {in("area_generation", generation), in("area", area), in("not_kept", not_kept, false),
                         in("address_refused", refused, false)})) {
      return false;
    }
    out.emplace(reply::CoverageLoaded{generation, std::move(*area), std::move(not_kept), std::move(refused)});
  } else if (name == "WalkingRoute") {
    Point origin;
    std::uint64_t generation = 0;
    Outcome<Route> route;
    std::string not_kept;
    if (!read_fields(r, {in("origin", origin), in("route_generation", generation), in("route", route),
                         in("not_kept", not_kept, false)})) {
      return false;
    }
    out.emplace(reply::WalkingRoute{origin, generation, std::move(*route), std::move(not_kept)});
  } else if (name == "PcLocation") {
    Point requested_at;
    Outcome<Point> location;
    if (!read_fields(r, {in("requested_at", requested_at), in("location", location)})) return false;
    out.emplace(reply::PcLocation{requested_at, std::move(*location)});
  } else if (name == "Address") {
    Point point;
    double heading = 0.0;
    Outcome<AddressContext> address;
    if (!read_fields(r, {in("point", point), in("heading", heading), in("address", address)})) return false;
    out.emplace(reply::Address{point, heading, std::move(*address)});
  } else if (name == "PlaceDescription") {
    bool automatic = false;
    Outcome<DescriptionText> description;
    std::string place_name;
    if (!read_fields(
            r, {in("automatic", automatic), in("description", description), in("place_name", place_name)})) {
      return false;
    }
    out.emplace(reply::PlaceDescription{automatic, std::move(*description), std::move(place_name)});
  } else if (name == "DrivingRoute") {
    Point origin;
    std::uint64_t generation = 0;
    Outcome<Route> route;
    std::string not_kept;
    if (!read_fields(r, {in("origin", origin), in("drive_generation", generation), in("route", route),
                         in("not_kept", not_kept, false)})) {
      return false;
    }
    out.emplace(reply::DrivingRoute{origin, generation, std::move(*route), std::move(not_kept)});
  } else if (name == "Weather") {
    bool explicit_ = false;
    Point point;
    Outcome<WeatherReport> report;
    if (!read_fields(r, {in("explicit", explicit_), in("point", point), in("report", report)})) return false;
    out.emplace(reply::Weather{explicit_, point, std::move(*report)});
  } else if (name == "TrafficFlow") {
    Point point;
    double heading = 0.0;
    std::uint64_t generation = 0;
    Outcome<TrafficFlowSegment> flow;
    if (!read_fields(r, {in("point", point), in("heading", heading), in("drive_generation", generation),
                         in("flow", flow)})) {
      return false;
    }
    out.emplace(reply::TrafficFlow{point, heading, generation, std::move(*flow)});
  } else if (name == "TrafficIncidents") {
    std::uint64_t generation = 0;
    Outcome<std::vector<TrafficIncident>> incidents;
    if (!read_fields(r, {in("drive_generation", generation), in("incidents", incidents)})) return false;
    out.emplace(reply::TrafficIncidents{generation, std::move(*incidents)});
  } else if (name == "DriveAddress" || name == "Street") {
    const bool street = name == "Street";
    Point point;
    std::uint64_t generation = 0;
    Outcome<AddressContext> address;
    if (!read_fields(r, {in("point", point), in(street ? "area_generation" : "drive_generation", generation),
                         in("address", address)})) {
      return false;
    }
    if (street) {
      out.emplace(reply::Street{point, generation, std::move(*address)});
    } else {
      out.emplace(reply::DriveAddress{point, generation, std::move(*address)});
    }
  } else {
    return r.fail("unknown variant `" + shorten_text(name, kQuotedStringLimit) + "`");
  }
  return true;
}

}  // namespace

std::string_view request_name(const WorkerRequest& request) { return request_name_at(request.index()); }

std::string_view reply_name(const WorkerReply& reply) { return kReplyNames[reply.index()]; }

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
  json::Reader r(json_text);
  WorkerRequest out;
  if (!r.begin_object("externally tagged enum WorkerRequest")) return r.error();
  std::string_view key;
  json::Step s = r.next_member(key);
  if (s == json::Step::error) return r.error();
  if (s == json::Step::end) {
    r.fail("invalid type: map with no variant, expected externally tagged enum WorkerRequest");
    return r.error();
  }
  std::string name(key);
  bool known = false;
  if (!read_request_variant(r, name, out, known)) {
    if (!known) r.fail("unknown variant `" + shorten_text(name, kQuotedStringLimit) + "`");
    return r.error();
  }
  s = r.next_member(key);
  if (s == json::Step::item) {
    r.fail("invalid type: map with more than one variant, expected externally tagged enum WorkerRequest");
    return r.error();
  }
  if (s == json::Step::error || !r.finish()) return r.error();
  return out;
}

Result<WorkerReply> read_worker_reply(std::string_view json_text) {
  json::Reader r(json_text);
  if (!r.begin_object("externally tagged enum WorkerReply")) return r.error();
  std::string_view key;
  json::Step s = r.next_member(key);
  if (s == json::Step::error) return r.error();
  if (s == json::Step::end) {
    r.fail("invalid type: map with no variant, expected externally tagged enum WorkerReply");
    return r.error();
  }
  const std::string name(key);
  std::optional<WorkerReply> out;
  if (!read_reply_variant(r, name, out)) return r.error();
  s = r.next_member(key);
  if (s == json::Step::item) {
    r.fail("invalid type: map with more than one variant, expected externally tagged enum WorkerReply");
    return r.error();
  }
  if (s == json::Step::error || !r.finish()) return r.error();
  return std::move(*out);
}

std::string write_worker_request(const WorkerRequest& request) {
  std::string out;
  json::Writer w(out);
  w.raw('{');
  w.key(request_name(request), true);
  write_request_at(w, request);
  w.raw('}');
  return out;
}

std::string write_worker_reply(const WorkerReply& reply) {
  std::string out;
  json::Writer w(out);
  w.raw('{');
  w.key(reply_name(reply), true);
  std::visit([&w](const auto& value) { write_reply_fields(w, value); }, reply);
  w.raw('}');
  return out;
}

}  // namespace vl
