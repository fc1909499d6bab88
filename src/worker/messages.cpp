/*
 * Turns worker requests and replies into externally tagged JSON text and back. Each message type
 * has one field table that gives its tag and its members, and both directions use it, so a message
 * reads and writes under the same names. Writing visits the variant and puts the record under its
 * tag. Reading takes the first key as the tag, tries the variant's alternatives until a table name
 * equals it, reads that record, then insists that nothing follows. Whether a reply succeeded is
 * decided by the outcome member its entry in the exchange list names.
 */
#include "worker/messages.hpp"

#include <string>
#include <type_traits>

#include "common/failure_text.hpp"
#include "common/json_record.hpp"

namespace vl {

namespace {

using json::field;
using json::Presence;

// Each message's field table, found by its type; its name is the tag of the
// tagged form. A message without one does not build.
struct NoFieldTable {};
// The fallback for a type with no table of its own; its distinct type is what record_of tests for.
// A specialization has to stand before the first use of that type's table, which is why the tables
// precede the functions below.
template <class T>
constexpr NoFieldTable kRecord{};

// The readers and writers below reach a table through here rather than through kRecord, so a
// missing table stops the build with a clear message instead of an obscure error deeper in the
// JSON code.
template <class T>
constexpr const auto& record_of() {
  // kRecord is constexpr, so its declared type is const; without remove_cvref_t the comparison
  // with plain NoFieldTable would never be true and the check would let everything pass.
  static_assert(!std::is_same_v<std::remove_cvref_t<decltype(kRecord<T>)>, NoFieldTable>,
                "a message without a field table");
  return kRecord<T>;
}

// The quoted strings are the names in the JSON text and are independent of the C++ names. Renaming
// a struct or member leaves the format alone, while changing a string changes what is both written
// and accepted.
template <>
constexpr auto kRecord<request::SetGoogleMode> = json::record<request::SetGoogleMode>(
    "SetGoogleMode", field<&request::SetGoogleMode::google_mode>("google_mode"));
template <>
constexpr auto kRecord<request::SearchPlaces> =
    json::record<request::SearchPlaces>("SearchPlaces", field<&request::SearchPlaces::query>("query"),
                                        field<&request::SearchPlaces::bias>("bias"));
template <>
constexpr auto kRecord<request::LoadNeighborhood> = json::record<request::LoadNeighborhood>(
    "LoadNeighborhood", field<&request::LoadNeighborhood::target>("target"));
template <>
constexpr auto kRecord<request::LoadCoverage> =
    json::record<request::LoadCoverage>("LoadCoverage", field<&request::LoadCoverage::point>("point"),
                                        field<&request::LoadCoverage::area_generation>("area_generation"));
template <>
constexpr auto kRecord<request::PlanWalkingRoute> = json::record<request::PlanWalkingRoute>(
    "PlanWalkingRoute", field<&request::PlanWalkingRoute::destination>("destination"),
    field<&request::PlanWalkingRoute::origin>("origin"),
    field<&request::PlanWalkingRoute::route_generation>("route_generation"));
template <>
constexpr auto kRecord<request::LookUpAddress> =
    json::record<request::LookUpAddress>("LookUpAddress", field<&request::LookUpAddress::point>("point"),
                                         field<&request::LookUpAddress::heading>("heading"));
template <>
constexpr auto kRecord<request::DescribePlace> =
    json::record<request::DescribePlace>("DescribePlace", field<&request::DescribePlace::place>("place"),
                                         field<&request::DescribePlace::automatic>("automatic"));
template <>
constexpr auto kRecord<request::PlanDrivingRoute> = json::record<request::PlanDrivingRoute>(
    "PlanDrivingRoute", field<&request::PlanDrivingRoute::destination>("destination"),
    field<&request::PlanDrivingRoute::origin>("origin"),
    field<&request::PlanDrivingRoute::drive_generation>("drive_generation"),
    field<&request::PlanDrivingRoute::route_preference>("route_preference"));
// The member ends in an underscore because explicit is a C++ keyword; the JSON key has none. The
// Weather reply does the same.
template <>
constexpr auto kRecord<request::FetchWeather> =
    json::record<request::FetchWeather>("FetchWeather", field<&request::FetchWeather::point>("point"),
                                        field<&request::FetchWeather::explicit_>("explicit"));
template <>
constexpr auto kRecord<request::FetchTrafficFlow> = json::record<request::FetchTrafficFlow>(
    "FetchTrafficFlow", field<&request::FetchTrafficFlow::point>("point"),
    field<&request::FetchTrafficFlow::heading>("heading"),
    field<&request::FetchTrafficFlow::drive_generation>("drive_generation"));
template <>
constexpr auto kRecord<request::FetchTrafficIncidents> = json::record<request::FetchTrafficIncidents>(
    "FetchTrafficIncidents", field<&request::FetchTrafficIncidents::point>("point"),
    field<&request::FetchTrafficIncidents::drive_generation>("drive_generation"));
template <>
constexpr auto kRecord<request::LookUpDriveAddress> = json::record<request::LookUpDriveAddress>(
    "LookUpDriveAddress", field<&request::LookUpDriveAddress::point>("point"),
    field<&request::LookUpDriveAddress::drive_generation>("drive_generation"));
template <>
constexpr auto kRecord<request::LookUpStreet> =
    json::record<request::LookUpStreet>("LookUpStreet", field<&request::LookUpStreet::point>("point"),
                                        field<&request::LookUpStreet::area_generation>("area_generation"));

template <>
constexpr auto kRecord<reply::SearchResults> = json::record<reply::SearchResults>(
    "SearchResults", field<&reply::SearchResults::results>("results"),
    field<&reply::SearchResults::not_kept>("not_kept", Presence::defaulted));
// Presence is set per field in the table. Here point is marked optional, while the fields after it
// are marked defaulted.
template <>
constexpr auto kRecord<reply::NeighborhoodLoaded> = json::record<reply::NeighborhoodLoaded>(
    "NeighborhoodLoaded", field<&reply::NeighborhoodLoaded::area>("area"),
    field<&reply::NeighborhoodLoaded::point>("point", Presence::optional),
    field<&reply::NeighborhoodLoaded::not_kept>("not_kept", Presence::defaulted),
    field<&reply::NeighborhoodLoaded::address_refused>("address_refused", Presence::defaulted),
    field<&reply::NeighborhoodLoaded::over_budget>("over_budget", Presence::defaulted));
template <>
constexpr auto kRecord<reply::CoverageLoaded> = json::record<reply::CoverageLoaded>(
    "CoverageLoaded", field<&reply::CoverageLoaded::area_generation>("area_generation"),
    field<&reply::CoverageLoaded::area>("area"),
    field<&reply::CoverageLoaded::not_kept>("not_kept", Presence::defaulted),
    field<&reply::CoverageLoaded::address_refused>("address_refused", Presence::defaulted),
    field<&reply::CoverageLoaded::over_budget>("over_budget", Presence::defaulted),
    field<&reply::CoverageLoaded::kept>("kept", Presence::defaulted));
template <>
constexpr auto kRecord<reply::WalkingRoute> =
    json::record<reply::WalkingRoute>("WalkingRoute", field<&reply::WalkingRoute::origin>("origin"),
                                      field<&reply::WalkingRoute::route_generation>("route_generation"),
                                      field<&reply::WalkingRoute::route>("route"),
                                      field<&reply::WalkingRoute::not_kept>("not_kept", Presence::defaulted));
template <>
constexpr auto kRecord<reply::PcLocation> =
    json::record<reply::PcLocation>("PcLocation", field<&reply::PcLocation::requested_at>("requested_at"),
                                    field<&reply::PcLocation::location>("location"));
template <>
constexpr auto kRecord<reply::Address> = json::record<reply::Address>(
    "Address", field<&reply::Address::point>("point"), field<&reply::Address::heading>("heading"),
    field<&reply::Address::address>("address"));
template <>
constexpr auto kRecord<reply::PlaceDescription> = json::record<reply::PlaceDescription>(
    "PlaceDescription", field<&reply::PlaceDescription::automatic>("automatic"),
    field<&reply::PlaceDescription::description>("description"),
    field<&reply::PlaceDescription::place_name>("place_name"));
template <>
constexpr auto kRecord<reply::DrivingRoute> =
    json::record<reply::DrivingRoute>("DrivingRoute", field<&reply::DrivingRoute::origin>("origin"),
                                      field<&reply::DrivingRoute::drive_generation>("drive_generation"),
                                      field<&reply::DrivingRoute::route>("route"),
                                      field<&reply::DrivingRoute::not_kept>("not_kept", Presence::defaulted));
template <>
constexpr auto kRecord<reply::Weather> = json::record<reply::Weather>(
    "Weather", field<&reply::Weather::explicit_>("explicit"), field<&reply::Weather::point>("point"),
    field<&reply::Weather::report>("report"));
template <>
constexpr auto kRecord<reply::TrafficFlow> = json::record<reply::TrafficFlow>(
    "TrafficFlow", field<&reply::TrafficFlow::point>("point"), field<&reply::TrafficFlow::heading>("heading"),
    field<&reply::TrafficFlow::drive_generation>("drive_generation"),
    field<&reply::TrafficFlow::flow>("flow"));
template <>
constexpr auto kRecord<reply::TrafficIncidents> = json::record<reply::TrafficIncidents>(
    "TrafficIncidents", field<&reply::TrafficIncidents::drive_generation>("drive_generation"),
    field<&reply::TrafficIncidents::incidents>("incidents"));
template <>
constexpr auto kRecord<reply::DriveAddress> =
    json::record<reply::DriveAddress>("DriveAddress", field<&reply::DriveAddress::point>("point"),
                                      field<&reply::DriveAddress::drive_generation>("drive_generation"),
                                      field<&reply::DriveAddress::address>("address"));
template <>
constexpr auto kRecord<reply::Street> = json::record<reply::Street>(
    "Street", field<&reply::Street::point>("point"),
    field<&reply::Street::area_generation>("area_generation"), field<&reply::Street::address>("address"));

// `read` reads one alternative's record: (reader, record table, value).
template <class Variant, std::size_t I = 0, class Read>
bool read_alternative(json::Reader& r, const Read& read, std::string_view name, Variant& out, bool& known) {
  // Ends the recursion. Past the last alternative variant_alternative_t would not compile, so that
  // code must sit in the discarded branch.
  if constexpr (I < std::variant_size_v<Variant>) {
    using T = std::variant_alternative_t<I, Variant>;
    // A mismatch consumes nothing from the reader, so the next alternative starts at the same
    // place in the text. The comparison is exact, including case.
    if (record_of<T>().name != name) return read_alternative<Variant, I + 1>(r, read, name, out, known);
    // Set before the record is read, so that the caller can tell a bad record under a valid tag
    // from a tag nobody has.
    known = true;
    // Read into a local first: `out` changes only once the whole record has been read.
    T value;
    if (!read(r, record_of<T>(), value)) return false;
    out = std::move(value);
    return true;
  } else {
    // No alternative has this tag. Nothing is reported here; `known` stays false and read_tagged
    // words the failure.
    return false;
  }
}

// The tags tell the alternatives apart.
template <class... T>
constexpr bool names_differ(const std::variant<T...>*) {
  // The pointer parameter serves only to deduce the variant's types; it is null in both calls and
  // never dereferenced.
  const std::string_view names[] = {record_of<T>().name...};
  for (std::size_t i = 0; i < sizeof...(T); ++i) {
    // Starting at i + 1 compares each pair once and no name with itself: three names give 0-1, 0-2
    // and 1-2.
    for (std::size_t j = i + 1; j < sizeof...(T); ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}
// Two equal tags would make the later alternative unreadable, since the search stops at the first
// match. Building the name array also demands a table for each alternative. Requests and replies
// are checked apart, so a request and a reply may share a tag.
static_assert(names_differ(static_cast<const WorkerRequest*>(nullptr)));
static_assert(names_differ(static_cast<const WorkerReply*>(nullptr)));

// Writes the record alone, without its tag; write_tagged adds the tag around it.
template <class T>
void write_object(json::Writer& w, const T& message) {
  json::write_record(w, record_of<T>(), message);
}

// The view refers to the static table, not to the message, so it stays valid after the message is
// gone.
template <class Variant>
std::string_view name_of(const Variant& message) {
  return std::visit([](const auto& m) { return record_of<std::decay_t<decltype(m)>>().name; }, message);
}

// Externally tagged: {"Name":{fields}}, exactly one variant.
template <class Variant, class Read>
Result<Variant> read_tagged(std::string_view json_text, const Read& read, std::string_view enum_name) {
  json::Reader r(json_text);
  // Gives, for example, "externally tagged enum WorkerRequest", shared by the failure texts below.
  const std::string expected = "externally tagged enum " + std::string(enum_name);
  if (!r.begin_object(expected)) return r.error();
  std::string_view key;
  json::Step s = r.next_member(key);
  if (s == json::Step::error) return r.error();
  // An empty object, {}, is well-formed JSON but names no message, so the failure has to be raised
  // here.
  if (s == json::Step::end) {
    r.fail("invalid type: map with no variant, expected " + expected);
    return r.error();
  }
  // A copy of the tag, so that it does not depend on the reader's view while the reader moves on
  // through the record.
  const std::string name(key);
  Variant out;
  bool known = false;
  if (!read_alternative(r, read, name, out, known)) {
    // Only an unmatched tag gets this text. If the tag was known, the error the reader met inside
    // the record is returned as it stands. The quoted tag is shortened to keep the message
    // bounded.
    if (!known) r.fail("unknown variant `" + shorten_text(name, kQuotedStringLimit) + "`");
    return r.error();
  }
  // One more step must find the end of the object. A second member is refused whatever its key,
  // even a repeat of the first tag.
  s = r.next_member(key);
  if (s == json::Step::item) {
    r.fail("invalid type: map with more than one variant, expected " + expected);
    return r.error();
  }
  // A fully read message is still dropped when the object does not close properly or finish()
  // fails.
  if (s == json::Step::error || !r.finish()) return r.error();
  return out;
}

// The counterpart of read_tagged: the outer braces and the tag are written here, the inner object
// by write_object. A SetGoogleMode request comes out as an object whose one key, "SetGoogleMode",
// holds an object with "google_mode".
template <class Variant>
std::string write_tagged(const Variant& message) {
  std::string out;
  json::Writer w(out);
  w.raw('{');
  w.key(name_of(message), true);
  std::visit([&w](const auto& m) { write_object(w, m); }, message);
  w.raw('}');
  return out;
}

}  // namespace

// Takes a variant of pointers, so the message is not copied; the pointer must be non-null and its
// target alive during the call. The output carries no tag, so a reader must learn the message type
// some other way.
void detail::write_request_object(json::Writer& w, RefTo<WorkerRequest>::Type request) {
  std::visit([&w](const auto* m) { write_object(w, *m); }, request);
}

void detail::write_reply_object(json::Writer& w, RefTo<WorkerReply>::Type reply) {
  std::visit([&w](const auto* m) { write_object(w, *m); }, reply);
}

// The same string that write_worker_request uses as the tag.
std::string_view request_name(const WorkerRequest& request) { return name_of(request); }

std::string_view reply_name(const WorkerReply& reply) { return name_of(reply); }

// Works for any reply without a switch: the member to ask differs by type and is looked up in the
// exchange list.
bool reply_succeeded(const WorkerReply& reply) {
  return std::visit(
      [](const auto& r) {
        // The lookup happens at compile time and requires the reply to belong to exactly one
        // exchange. OutcomeOf has already ensured that a non-void reply names a member with ok(),
        // so a new reply needs no change here.
        constexpr auto outcome = Exchanges::OfReply<std::decay_t<decltype(r)>>::outcome;
        return (r.*outcome).ok();
      },
      reply);
}

Result<WorkerRequest> read_worker_request(std::string_view json_text) {
  // Generic because the record type is known only once the tag has matched. Requests use
  // read_record, replies the stricter read_record_object, and this callable is the sole difference
  // in how the two are parsed.
  const auto read = [](json::Reader& r, const auto& rec, auto& out) {
    return json::read_record(r, rec, out);
  };
  return read_tagged<WorkerRequest>(json_text, read, "WorkerRequest");
}

Result<WorkerReply> read_worker_reply(std::string_view json_text) {
  // Replies never had the array form.
  const auto read = [](json::Reader& r, const auto& rec, auto& out) {
    return json::read_record_object(r, rec, out);
  };
  return read_tagged<WorkerReply>(json_text, read, "WorkerReply");
}

// Produces the form read_worker_request takes, tag included, unlike detail::write_request_object.
std::string write_worker_request(const WorkerRequest& request) { return write_tagged(request); }

std::string write_worker_reply(const WorkerReply& reply) { return write_tagged(reply); }

}  // namespace vl
