/*
 * Prepares a car route request between two points: the address, the JSON body and the name of the
 * cache file for the answer. The route preference enters both the body and the file name, so
 * answers for different preferences are not mixed up. Numbers and members are written in a fixed
 * form, so equal input gives equal text.
 */
#include "data/valhalla.hpp"

#include <algorithm>
#include <utility>

#include "common/format.hpp"
#include "common/json.hpp"
#include "data/system.hpp"

namespace vl {

namespace {

constexpr char kDefaultValhallaUrl[] = "https://valhalla1.openstreetmap.de/route";

json::Value location(const Point& p) { return json::Object{{"lat", p.lat}, {"lon", p.lon}}; }

// Members in ascending byte order at every depth, whatever order they were
// built in.
void sort_members(json::Value& value) {
  if (json::Object* object = value.as_object()) {
    std::stable_sort(object->begin(), object->end(),
                     [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
    for (json::Member& member : *object) sort_members(member.value);
  } else if (json::Array* array = value.as_array()) {
    for (json::Value& element : *array) sort_members(element);
  }
}

}  // namespace

std::string_view valhalla_cache_word(RoutePreference preference) {
  // The word is part of the cache file name, so changing it would leave stored routes unfound. Any
  // preference other than AvoidMotorways takes the second word.
  return preference == RoutePreference::AvoidMotorways ? "no_motorways" : "local";
}

std::string_view valhalla_preference_wording(RoutePreference preference) {
  return preference == RoutePreference::AvoidMotorways ? "Avoid motorways" : "Prefer smaller roads";
}

std::string valhalla_cache_name(RoutePreference preference, const Point& origin, const Point& destination) {
  std::string name = "route_car_v2_";
  name += valhalla_cache_word(preference);
  // Order matters: the return trip has its own file, as one-way streets can make it another route.
  // An origin of 52.5, 13.4 with the "local" word begins
  // "route_car_v2_local_52.500000_13.400000_".
  for (double v : {origin.lat, origin.lon, destination.lat, destination.lon}) {
    name += '_';
    name += format_fixed(v, 6);
  }
  name += ".json";
  return name;
}

std::string valhalla_body(RoutePreference preference, const Point& origin, const Point& destination) {
  // One option is sent, never both: the first rules motorways out, while the second only gives
  // them the lowest preference.
  json::Member option = preference == RoutePreference::AvoidMotorways ? json::Member{"exclude_highways", true}
                                                                      : json::Member{"use_highways", 0};
  json::Value body = json::Object{
      {"locations", json::Array{location(origin), location(destination)}},
      {"costing", "auto"},
      {"costing_options", json::Object{{"auto", json::Object{std::move(option)}}}},
      {"format", "osrm"},
      {"shape_format", "geojson"},
  };
  // Sorting puts "costing" first and "locations" after "format", whatever order the list above
  // has. The two locations keep their places, origin before destination, because array elements
  // are not reordered.
  sort_members(body);
  return json::to_string(body);
}

std::string valhalla_url() {
  // The environment is asked on each call, and its value is used as the full address, with no path
  // added.
  if (auto value = environment_text(kValhallaUrlVariable)) return *value;
  return kDefaultValhallaUrl;
}

}  // namespace vl
