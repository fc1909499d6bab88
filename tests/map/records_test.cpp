/*
 * Checks how the vl map records are read from JSON and written back, mostly with tables that pair
 * an input text with the compact text or error message it must give. The helper reread passes a
 * row through read_document and then write_document, so one string comparison covers parsing,
 * defaults, field order and number format. A record may come as an object or as an array of its
 * values in field order, and many tables mix the two. Messages are compared whole, including the
 * line and column where reading stopped, so changing an input text usually means recounting the
 * column expected beside it.
 */
#include "map/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/json_record.hpp"

namespace {

using vl::json::read_document;
using vl::json::write_document;

// The compact re-write of the record read from `text`, or "error: " and the message.
template <class T>
std::string reread(std::string_view text) {
  // A failed read is turned into text as well, so good and bad inputs can share one table and one
  // comparison. The record is taken out of r only when the read succeeded, and the message only
  // when it failed.
  auto r = read_document<T>(text);
  return r ? write_document(*r) : "error: " + r.error();
}

// One table row. Both members are views that own nothing, so the text behind them must outlive the
// table; the string literals used in these tests do.
struct Case {
  std::string_view text, result;
};

// What several different inputs must be written as. Defaulted fields are written out too, the
// center is an object even when it was read as an array, and coordinates and radius gain a
// fraction (800 becomes 800.0) while the integer version does not.
constexpr std::string_view kEmptyArea =
    R"({"name":"A","version":0,"center":{"lat":1.0,"lon":2.0},"radius":800.0,"roads":[],"places":[],)"
    R"("signalized_crossings":[],"google_street":""})";

// The number in "invalid length" is the position of the first value that is absent and has no
// default, not the count of values given. ["A"] therefore reports 2: version, at position 1, falls
// back to 0, and center, at position 2, cannot. Unknown keys such as "generator" are skipped with
// their nested value, and version must fit 0 to 255, so 256 fails.
TEST(AreaJson, AppliesDefaultsInBothForms) {
  const Case cases[] = {
      {R"({"name":"A","center":{"lat":1,"lon":2},"radius":800,"roads":[],"places":[]})", kEmptyArea},
      {R"(["A",0,[1,2],800,[],[]])", kEmptyArea},
      {R"({"places":[],"generator":{"any":[1,"x"]},"roads":[],"radius":800,"center":[1,2],"name":"A"})",
       kEmptyArea},
      {R"(["A",9,[1,2],800,[],[],[[3,4]],"High St"])",
       R"({"name":"A","version":9,"center":{"lat":1.0,"lon":2.0},"radius":800.0,"roads":[],"places":[],)"
       R"("signalized_crossings":[{"lat":3.0,"lon":4.0}],"google_street":"High St"})"},
      {R"(["A",0,[1,2],800,[]])",
       "error: invalid length 5, expected struct Area with 8 elements at line 1 column 20"},
      {R"(["A"])", "error: invalid length 2, expected struct Area with 8 elements at line 1 column 5"},
      {R"(["A",0,[1,2],800,[],[],[],"",1])", "error: trailing characters at line 1 column 30"},
      {R"({"name":"A","center":[1,2],"radius":800,"roads":[]})",
       "error: missing field `places` at line 1 column 51"},
      {R"({"name":"A","version":256})",
       "error: invalid value: integer `256`, expected an integer from 0 to 255 at line 1 column 25"},
      {R"({"name":"A","version":1.5})",
       "error: invalid type: floating point `1.5`, expected an integer from 0 to 255 at line 1 column 25"},
      {R"({"name":5})", "error: invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":"A","roads":{}})", "error: invalid type: map, expected a sequence at line 1 column 21"},
      {R"("A")", "error: invalid type: string \"A\", expected struct Area at line 1 column 3"},
      {R"({"name":"A","center":[1,2],"radius":800,"roads":[],"places":[]} x)",
       "error: trailing characters at line 1 column 65"},
      {"{\"name\":\"A\",\n \"center\":[1,2],\n \"radius\":null}",
       "error: invalid type: null, expected a number at line 3 column 14"},
  };
  // A failed expectation does not end the loop, so the remaining rows still run; the input is
  // printed because the line number alone would not tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(reread<vl::Area>(c.text), c.result) << c.text;
}

// An error message must stay short even when the offending value is a million characters long,
// whether it sits in an object field, inside an array field or in the array form of a record.
TEST(RecordJson, QuotesOnlyTheStartOfAHugeStringFoundInAField) {
  const std::string huge(1'000'000, 'x');
  // The quoted value is cut after 40 characters and ended with an ellipsis, written here as its
  // three UTF-8 bytes, inside the quotes.
  const std::string quote = "\"" + std::string(40, 'x') + "\xE2\x80\xA6\"";
  // The column is that of the closing quote of the huge string: 37 characters up to and including
  // its opening quote, then the string, then one more, which makes its size plus 38.
  const std::string column = std::to_string(huge.size() + 38);
  EXPECT_EQ(reread<vl::Area>(R"({"name":"A","center":[1,2],"radius":")" + huge + "\"}"),
            "error: invalid type: string " + quote + ", expected a number at line 1 column " + column);
  // Here 24 characters end with the opening quote, so the closing one is at the size plus 25. The
  // valid id 1 before it shows that a later element of the list is checked as well.
  EXPECT_EQ(reread<vl::Road>(R"({"name":"A","nodes":[1,")" + huge + "\"]}"),
            "error: invalid type: string " + quote +
                ", expected an unsigned 64-bit integer at line 1 column " + std::to_string(huge.size() + 25));
  EXPECT_EQ(reread<vl::FallbackSpeeds>("[\"" + huge + "\"]"), "error: invalid type: string " + quote +
                                                                  ", expected a number at line 1 column " +
                                                                  std::to_string(huge.size() + 3));
}

// Writes an area filled with awkward values, reads it back and writes it again. Comparing the
// records shows that nothing was lost, and comparing the two texts shows that writing is stable.
TEST(AreaJson, KeepsNodeIdsExactAndReadsBackEqual) {
  vl::Area area;
  // Holds a two-byte UTF-8 character, quotes and a line break, so both escaping and plain
  // non-ASCII text have to survive the round trip.
  area.name = "Caf\xC3\xA9 \"quarter\"\n";
  area.version = 9;
  area.center = {51.50735, -0.12776};
  area.radius = 800.25;
  // The second id is 2^64 - 1, the largest unsigned 64-bit value. A double cannot hold it, so this
  // fails if ids ever pass through floating point on the way in or out.
  area.roads.push_back({"High St",
                        {73873437548870000ull, 18446744073709551615ull},
                        {{51.5, -0.1}, {0.1, 1e-7}},
                        "primary",
                        48.0});
  // Thirds have no finite decimal form, so they come back equal only if enough digits are written.
  // This road also has an empty class and no speed limit.
  area.roads.push_back({"Lane", {1}, {{1.0 / 3.0, -2.0 / 3.0}}, "", std::nullopt});
  area.places.push_back({"Museum", "museum", "High St", {51.5, -0.12}, "Sights", "en:Museum", "Q1", "Old"});
  area.signalized_crossings.push_back({-85, 180});
  area.google_street = "x";
  std::string text;
  vl::write_area(area, text);
  EXPECT_NE(text.find("[73873437548870000,18446744073709551615]"), std::string::npos) << text;
  // An empty class and an absent limit are still written, as "" and null, rather than left out.
  EXPECT_NE(text.find(R"("highway":"","maxspeed_kmh":null)"), std::string::npos) << text;
  auto back = vl::read_area(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, area);
  std::string again;
  vl::write_area(*back, again);
  EXPECT_EQ(again, text);
}

// JSON has no NaN or infinity, so both are written as null. A required number does not accept
// null, so such an area can be written but not read again.
TEST(AreaJson, WritesNonFiniteNumbersAsNullThatDoNotReadBack) {
  vl::Area area;
  area.name = "A";
  area.center = {std::numeric_limits<double>::quiet_NaN(), 2.0};
  area.radius = std::numeric_limits<double>::infinity();
  std::string text;
  vl::write_area(area, text);
  EXPECT_EQ(text,
            R"({"name":"A","version":0,"center":{"lat":null,"lon":2.0},"radius":null,"roads":[],"places":[],)"
            R"("signalized_crossings":[],"google_street":""})");
  // Reading stops at the first of the two nulls, the latitude, whose last letter is at column 44;
  // the radius is never reached.
  EXPECT_EQ(vl::read_area(text).error(), "invalid type: null, expected a number at line 1 column 44");
}

// The first road is valid and the second has a negative node id. The error is that of the whole
// area, so a bad entry is not skipped and no partial area comes back.
TEST(AreaJson, FailsWholeOnOneBadEntry) {
  const std::string text =
      R"({"name":"A","center":[1,2],"radius":800,"roads":[["R",[1],[[1,2]]],["S",[-1],[]]],"places":[]})";
  EXPECT_EQ(vl::read_area(text).error(),
            "invalid value: integer `-1`, expected an unsigned 64-bit integer at line 1 column 75");
}

// The limit may be missing in the object form and in the array form alike, and null means the same
// as missing. Node ids must be written as integers: 1.0 is refused despite its whole value, and
// 18446744073709551616 is one more than 64 bits can hold.
TEST(RoadJson, ReadsMissingOrNullLimitAsAbsent) {
  const std::string_view plain = R"({"name":"R","nodes":[],"points":[],"highway":"","maxspeed_kmh":null})";
  const Case cases[] = {
      {R"({"name":"R","nodes":[],"points":[]})", plain},
      {R"({"name":"R","nodes":[],"points":[],"maxspeed_kmh":null})", plain},
      {R"(["R",[],[]])", plain},
      {R"(["R",[],[],"primary",30])",
       R"({"name":"R","nodes":[],"points":[],"highway":"primary","maxspeed_kmh":30.0})"},
      {R"({"name":"R","nodes":[1.0],"points":[]})",
       "error: invalid type: floating point `1.0`, expected an unsigned 64-bit integer at line 1 column 24"},
      {R"({"name":"R","nodes":[18446744073709551616],"points":[]})",
       "error: invalid value: integer `18446744073709551616`, expected an unsigned 64-bit integer at line 1 "
       "column 41"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread<vl::Road>(c.text), c.result) << c.text;
}

TEST(PlaceJson, ReportsDuplicateAndMissingFields) {
  const Case cases[] = {
      {R"({"name":"a","kind":"cafe","street":"","point":[1,2]})",
       R"({"name":"a","kind":"cafe","street":"","point":{"lat":1.0,"lon":2.0},"group":"","wikipedia":"",)"
       R"("wikidata":"","description":""})"},
      {R"({"name":"a","kind":"cafe","name":"b"})", "error: duplicate field `name` at line 1 column 32"},
      {"{\"name\":\"a\",\"kind\":\"k\",\"street\":\"\"\n}",
       "error: missing field `point` at line 2 column 1"},
      {R"({"kind":"k"})", "error: missing field `name` at line 1 column 12"},
      {R"({"name":"a","kind":"k","street":"","point":{"lat":1,"lat":2}})",
       "error: duplicate field `lat` at line 1 column 57"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread<vl::Place>(c.text), c.result) << c.text;
}

// The object form takes its keys in either order and skips unknown ones, while the array form is
// latitude first and needs exactly two numbers. Numbers in quotes and null are refused.
TEST(PointJson, TakesAnObjectOrExactlyTwoNumbers) {
  const Case cases[] = {
      {R"({"lon":2,"x":null,"lat":1.5})", R"({"lat":1.5,"lon":2.0})"},
      {"[-85,180]", R"({"lat":-85.0,"lon":180.0})"},
      {"[1]", "error: invalid length 1, expected struct Point with 2 elements at line 1 column 3"},
      {"[1,2,3]", "error: trailing characters at line 1 column 6"},
      {R"({"lat":1})", "error: missing field `lon` at line 1 column 9"},
      {R"({"lat":1,"lon":null})", "error: invalid type: null, expected a number at line 1 column 19"},
      {R"({"lat":"1","lon":2})", "error: invalid type: string \"1\", expected a number at line 1 column 10"},
      {"true", "error: invalid type: boolean `true`, expected struct Point at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread<vl::Point>(c.text), c.result) << c.text;
}

// Leaving the key out of an object gives null, but the array form needs its sixth value, even if
// that is null. Five values give "invalid length 5".
TEST(AddressContextJson, AddressPointIsOptionalOnlyInTheObjectForm) {
  const std::string_view none =
      R"({"house":"1","street":"S","city":"C","state":"","country":"X","address_point":null})";
  const Case cases[] = {
      {R"({"house":"1","street":"S","city":"C","state":"","country":"X"})", none},
      {R"(["1","S","C","","X",null])", none},
      {R"(["1","S","C","","X",[1,2]])",
       R"({"house":"1","street":"S","city":"C","state":"","country":"X","address_point":{"lat":1.0,"lon":2.0}})"},
      {R"(["1","S","C","","X"])",
       "error: invalid length 5, expected struct AddressContext with 6 elements at line 1 column 20"},
      {R"({"house":"1","street":"S","state":"","country":"X"})",
       "error: missing field `city` at line 1 column 51"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread<vl::AddressContext>(c.text), c.result) << c.text;
}

// Both {} and [] are complete inputs here. A short array fills fields from the front, so [40] sets
// only built_up, and a fifth number is an error at its own column.
TEST(FallbackSpeedsJson, DefaultsEveryField) {
  const Case cases[] = {
      {"{}", R"({"built_up":35.0,"suburban":50.0,"rural":70.0,"open_road":95.0})"},
      {"[]", R"({"built_up":35.0,"suburban":50.0,"rural":70.0,"open_road":95.0})"},
      {R"({"rural":60})", R"({"built_up":35.0,"suburban":50.0,"rural":60.0,"open_road":95.0})"},
      {"[40]", R"({"built_up":40.0,"suburban":50.0,"rural":70.0,"open_road":95.0})"},
      {"[1,2,3,4,5]", "error: trailing characters at line 1 column 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread<vl::FallbackSpeeds>(c.text), c.result) << c.text;
}

// Keys the record does not hold, such as "type" and "id", are dropped on reading. A repeated tag
// is no error, unlike a repeated record field: the last value wins and keeps the first one's
// place, so a, b, a gives a = 3 and then b. An empty array for an element reports length 1,
// because tags has a default and lat, the next value, may be absent only in the object form.
TEST(OverpassJson, ReadsElementsAndRemark) {
  const Case cases[] = {
      {R"({"elements":[{"type":"node","id":1}]})",
       R"({"elements":[{"tags":{},"lat":null,"lon":null,"center":null,"nodes":[],"geometry":[]}],"remark":null})"},
      {R"({"version":0.6,"generator":"x","elements":[],"remark":null})", R"({"elements":[],"remark":null})"},
      {R"({"elements":[],"remark":"runtime error"})", R"({"elements":[],"remark":"runtime error"})"},
      {R"({"elements":[{"tags":{"a":"1","b":"2","a":"3"},"lat":1.5,"lon":2,"center":[3,4],"nodes":[7],)"
       R"("geometry":[{"lat":1,"lon":2}]}]})",
       R"({"elements":[{"tags":{"a":"3","b":"2"},"lat":1.5,"lon":2.0,"center":{"lat":3.0,"lon":4.0},)"
       R"("nodes":[7],"geometry":[{"lat":1.0,"lon":2.0}]}],"remark":null})"},
      {R"({"elements":[[]]})",
       "error: invalid length 1, expected struct Element with 6 elements at line 1 column 15"},
      {R"({"elements":[{"tags":{"a":1}}]})",
       "error: invalid type: integer `1`, expected a string at line 1 column 27"},
      {R"({"elements":[{"tags":[]}]})", "error: invalid type: sequence, expected a map at line 1 column 22"},
      {R"({"remark":null})", "error: missing field `elements` at line 1 column 15"},
      {R"([[]])", "error: invalid length 1, expected struct Response with 2 elements at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread<vl::Response>(c.text), c.result) << c.text;
}

}  // namespace
