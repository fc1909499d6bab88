/*
 * Maps the routing preference to its stored name and its display label through one table, and
 * reads and writes its JSON form. Names are matched exactly and go into stored data, while labels
 * are only for showing, so a label can change without affecting what is read back.
 */
#include "navigation/route_preference.hpp"

#include <array>
#include <string>

#include "common/failure_text.hpp"

namespace vl {

namespace {

struct Variant {
  RoutePreference value;
  std::string_view name;
  std::string_view label;
};

constexpr std::array<Variant, 3> kVariants = {{
    {RoutePreference::Fastest, "Fastest", "Fastest"},
    {RoutePreference::PreferLocal, "PreferLocal", "Prefer smaller roads"},
    {RoutePreference::AvoidMotorways, "AvoidMotorways", "Avoid motorways"},
}};

constexpr std::string_view kExpected = "enum RoutePreference";

// Shortens the quoted name, so a very long input does not flood the error. The list of names is
// spelled out here and must follow the table.
bool fail_unknown(json::Reader& r, std::string_view name) {
  return r.fail("unknown variant `" + shorten_text(name, kQuotedStringLimit) +
                "`, expected one of `Fastest`, `PreferLocal`, `AvoidMotorways`");
}

}  // namespace

std::string_view route_preference_name(RoutePreference preference) {
  for (const Variant& v : kVariants) {
    if (v.value == preference) return v.name;
  }
  // Reached only by a value outside the table, such as one cast from a stray number.
  return "Fastest";
}

std::optional<RoutePreference> route_preference_from_name(std::string_view name) {
  for (const Variant& v : kVariants) {
    if (v.name == name) return v.value;
  }
  return std::nullopt;
}

std::string_view route_preference_label(RoutePreference preference) {
  for (const Variant& v : kVariants) {
    if (v.value == preference) return v.label;
  }
  return "Fastest";
}

bool read_value(json::Reader& r, RoutePreference& out) {
  // Null is refused before the value is read, so it gets the type error naming the enum.
  if (r.at_null()) return r.fail_invalid_type(kExpected);
  // Both forms are tiny: take the value whole, then look at it.
  json::Value value;
  if (!r.read_any(value)) return false;
  if (const std::string* name = value.as_string()) {
    auto found = route_preference_from_name(*name);
    if (!found) return fail_unknown(r, *name);
    out = *found;
    return true;
  }
  const json::Object* object = value.as_object();
  if (object == nullptr) {
    return r.fail("invalid type: `" + json::to_string(value) + "`, expected " + std::string(kExpected));
  }
  // {"Fastest":null} passes; an empty object or one with two keys stops here, which also makes
  // front() valid below.
  if (object->size() != 1) return r.fail("invalid type: map, expected a map with exactly one variant");
  const json::Member& member = object->front();
  auto found = route_preference_from_name(member.key);
  if (!found) return fail_unknown(r, member.key);
  if (!member.value.is_null()) return r.fail("invalid type: map, expected unit variant");
  out = *found;
  return true;
}

void write_value(json::Writer& w, RoutePreference v) { w.string(route_preference_name(v)); }

}  // namespace vl
