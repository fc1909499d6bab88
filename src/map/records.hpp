#pragma once

// The neighbourhood records and their one JSON form, plus the read-only
// records of an Overpass reply. Plain values with single owners.
//
// JSON form (json_record.hpp): writers append a compact object with every
// field in declaration order (an absent optional as null) and cannot fail;
// readers take a whole text, accept a record as an object or as an array of
// its fields, apply the defaults below and give the record or one error text
// ending in " at line {} column {}". Inside your own records use the
// read_value / write_value overloads, e.g. a json::field<&Session::area>("area").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"
#include "common/result.hpp"

namespace vl {

// Name of the built-in demo neighbourhood, by which it is recognised everywhere.
inline constexpr std::string_view kDemoAreaName = "Demo neighborhood (fictional)";

// One mapped way.
struct Road {
  std::string name;                    // street name, or the road class in words
  std::vector<std::uint64_t> nodes;    // node ids; a shared id is a corner
  std::vector<Point> points;           // geometry; points[i] is at nodes[i]
  std::string highway;                 // road class; default empty
  std::optional<double> maxspeed_kmh;  // mapped limit; default absent

  friend bool operator==(const Road&, const Road&) = default;
};

// One point of interest, crossing ("crossing") or address point ("address").
struct Place {
  std::string name;
  std::string kind;
  std::string street;  // empty for address points
  Point point;
  std::string group;        // category word; default empty (derived from kind)
  std::string wikipedia;    // default empty
  std::string wikidata;     // default empty
  std::string description;  // default empty

  friend bool operator==(const Place&, const Place&) = default;
};

// One neighbourhood.
struct Area {
  std::string name;
  std::uint8_t version = 0;  // 9 downloaded, 10 Google, 5 demo; default 0
  Point center;
  double radius = 0.0;  // metres
  std::vector<Road> roads;
  std::vector<Place> places;
  std::vector<Point> signalized_crossings;  // default empty
  std::string google_street;                // default empty

  friend bool operator==(const Area&, const Area&) = default;
};

// Result of a reverse address lookup; texts are empty when the lookup found none.
struct AddressContext {
  std::string house;
  std::string street;
  std::string city;
  std::string state;
  std::string country;
  std::optional<Point> address_point;  // absent when missing in the object form

  friend bool operator==(const AddressContext&, const AddressContext&) = default;
};

// Road speeds in km/h where no limit is mapped. The reader checks no range.
struct FallbackSpeeds {
  double built_up = 35.0;
  double suburban = 50.0;
  double rural = 70.0;
  double open_road = 95.0;

  friend bool operator==(const FallbackSpeeds&, const FallbackSpeeds&) = default;
};

// One element of an Overpass reply (read only). "type", "id" and other keys
// are skipped; a tag key given twice keeps the later value.
struct Element {
  std::map<std::string, std::string> tags;  // default empty
  std::optional<double> lat;                // absent when missing in the object form
  std::optional<double> lon;
  std::optional<Point> center;
  std::vector<std::uint64_t> nodes;  // default empty
  std::vector<Point> geometry;       // default empty

  friend bool operator==(const Element&, const Element&) = default;
};

// A whole Overpass reply (read only).
struct Response {
  std::vector<Element> elements;
  std::optional<std::string> remark;  // absent when missing in the object form

  friend bool operator==(const Response&, const Response&) = default;
};

// Whole texts.
void write_area(const Area& area, std::string& out);
void write_road(const Road& road, std::string& out);
void write_place(const Place& place, std::string& out);
void write_address_context(const AddressContext& address, std::string& out);
void write_fallback_speeds(const FallbackSpeeds& speeds, std::string& out);

Result<Area> read_area(std::string_view text);
Result<AddressContext> read_address_context(std::string_view text);
Result<FallbackSpeeds> read_fallback_speeds(std::string_view text);
Result<Response> read_response(std::string_view text);

// Inside enclosing records and lists (json::field, std::vector<Road>, ...).
[[nodiscard]] bool read_value(json::Reader& r, Area& out);
[[nodiscard]] bool read_value(json::Reader& r, Road& out);
[[nodiscard]] bool read_value(json::Reader& r, Place& out);
[[nodiscard]] bool read_value(json::Reader& r, AddressContext& out);
[[nodiscard]] bool read_value(json::Reader& r, FallbackSpeeds& out);
[[nodiscard]] bool read_value(json::Reader& r, Element& out);
[[nodiscard]] bool read_value(json::Reader& r, Response& out);
void write_value(json::Writer& w, const Area& v);
void write_value(json::Writer& w, const Road& v);
void write_value(json::Writer& w, const Place& v);
void write_value(json::Writer& w, const AddressContext& v);
void write_value(json::Writer& w, const FallbackSpeeds& v);
// Element and Response are only read by the program; their writers serve
// tests and tools.
void write_value(json::Writer& w, const Element& v);
void write_value(json::Writer& w, const Response& v);

}  // namespace vl
