/*
 * Checks JSON records, where one constexpr table of fields drives both reading and writing of a
 * struct. Small read_value and write_value overloads tie each struct to its table, and
 * read_document and write_document work through them. The tests cover defaulted fields, outcomes
 * that hold either a value or an error, the exact wording and column of read errors, and the
 * printing of records by gtest.
 */
#include "common/json_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/point.hpp"
#include "common/result.hpp"

namespace {

namespace json = vl::json;
using json::field;
using json::Presence;

struct Sample {
  // The default that counts for leaving a field out is this initializer, so a speed of 50.0 is not
  // written but 0.0 is.
  double speed = 50.0;  // first, so that leaving it out tests the commas
  std::string name;
  std::vector<std::uint64_t> nodes;
  std::string note;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// Fields are written in the order of this table. A field without a Presence is required and is
// written even when empty, as name is. A defaulted one may be missing and is left out at its
// default; defaulted_written may be missing too but is still written.
constexpr auto kSample = json::record<Sample>(            //
    "Sample",                                             //
    field<&Sample::speed>("speed", Presence::defaulted),  //
    field<&Sample::name>("name"),                         //
    field<&Sample::nodes>("nodes", Presence::defaulted),  //
    field<&Sample::note>("note", Presence::defaulted_written));

// These overloads must stand in the namespace of their struct, where argument-dependent lookup
// finds them from the json templates.
bool read_value(json::Reader& r, Sample& out) { return json::read_record(r, kSample, out); }
void write_value(json::Writer& w, const Sample& v) { json::write_record(w, kSample, v); }

struct Answer {
  std::uint64_t id = 0;
  // Starts as an error so that an Answer can exist before its fields are read.
  vl::Result<vl::Point> where = vl::Error{};
};

constexpr auto kAnswer =
    json::record<Answer>("Answer", field<&Answer::id>("id"), field<&Answer::where>("where"));

bool read_value(json::Reader& r, Answer& out) { return json::read_record(r, kAnswer, out); }
void write_value(json::Writer& w, const Answer& v) { json::write_record(w, kAnswer, v); }

TEST(JsonRecord, LeavesOutDefaultedFieldsAtTheirDefaultAndReadsBothFormsBack) {
  struct Case {
    Sample value;
    std::string_view text;
  };
  const Case cases[] = {
      {{50.0, "a", {}, ""}, R"({"name":"a","note":""})"},
      {{0.0, "a", {}, ""}, R"({"speed":0.0,"name":"a","note":""})"},  // the record's default, not zero
      {{50.0, "a", {7}, "x"}, R"({"name":"a","nodes":[7],"note":"x"})"},
      {{12.5, "", {1, 2}, ""}, R"({"speed":12.5,"name":"","nodes":[1,2],"note":""})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::write_document(c.value), c.text);
    auto back = json::read_document<Sample>(c.text);
    ASSERT_TRUE(back.ok()) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.value) << c.text;
  }
  // A defaulted_written field may still be missing, as any defaulted one.
  auto missing = json::read_document<Sample>(R"({"name":"b"})");
  ASSERT_TRUE(missing.ok()) << missing.error();
  // The fields missing from the text hold the struct's own defaults, 50.0 for speed.
  EXPECT_EQ(*missing, (Sample{50.0, "b", {}, ""}));
}

TEST(JsonRecord, OutcomesAreOkOrErrObjectsOfOneVariant) {
  const Answer ok{3, vl::Point{1.5, -2.0}};
  const Answer err{4, vl::Error{"No fix."}};
  EXPECT_EQ(json::write_document(ok), R"({"id":3,"where":{"Ok":{"lat":1.5,"lon":-2.0}}})");
  EXPECT_EQ(json::write_document(err), R"({"id":4,"where":{"Err":"No fix."}})");
  for (const Answer& a : {ok, err}) {
    const std::string text = json::write_document(a);
    auto back = json::read_document<Answer>(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error();
    // Answer has no operator==, so the round trip is compared as text.
    EXPECT_EQ(json::write_document(*back), text);
  }
  struct Bad {
    std::string_view text, error;
  };
  // Columns count from 1 and give the last byte read when the error was found. In the first case
  // the key "Maybe" fills columns 18 to 24 and its colon is 25; with two variants the error comes
  // at the colon after the second key, column 32, before its value is read.
  const Bad bad[] = {
      {R"({"id":1,"where":{"Maybe":1}})",
       "unknown variant `Maybe`, expected `Ok` or `Err` at line 1 column 25"},
      {R"({"id":1,"where":{}})",
       "invalid type: map with no variant, expected an outcome Ok or Err at line 1 column 18"},
      {R"({"id":1,"where":{"Err":"a","Ok":{}}})",
       "invalid type: map with more than one variant, expected an outcome Ok or Err at line 1 column 32"},
      {R"({"id":1,"where":{"Err":5}})", "invalid type: integer `5`, expected a string at line 1 column 24"},
      {R"({"id":1,"where":"a"})",
       "invalid type: string \"a\", expected an outcome Ok or Err at line 1 column 19"},
      {R"({"id":1})", "missing field `where` at line 1 column 8"},
  };
  for (const Bad& b : bad) {
    auto r = json::read_document<Answer>(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(r.error(), b.error) << b.text;
  }
}

// Without a printer for these types gtest would show their raw bytes. An outcome prints in the
// same Ok or Err form as it is written.
TEST(JsonRecord, ARecordPrintsAsItsJsonInAFailedAssertion) {
  EXPECT_EQ(::testing::PrintToString(vl::Point{1.5, -2.0}), R"({"lat":1.5,"lon":-2.0})");
  EXPECT_EQ(::testing::PrintToString(vl::Result<vl::Point>(vl::Error{"No fix."})), R"({"Err":"No fix."})");
}

}  // namespace
