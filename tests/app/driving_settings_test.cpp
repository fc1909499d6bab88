/*
 * Pins down how the driving settings become JSON text, how text is read back, and how the file in
 * the data folder is loaded and saved. The tests rest on one rule: a missing key takes its
 * default, while any fault in the text discards everything and gives the full defaults. Most
 * compare whole DrivingSettings objects, so a change to any compared field shows up. The last two
 * work on a real folder set up by the DataFolder helper.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/driving_settings.hpp"
#include "support/data_folder.hpp"

namespace {

using vl::RoutePreference;
using vl::ui::DrivingSettings;

// Compared character for character, so key order, the absence of spaces and the form of the
// numbers all count: speeds keep a decimal as in 35.0, while whole-number settings have none.
constexpr char kDefaultFile[] =
    R"({"route_preference":"Fastest","signal_wait_seconds":0,"live_traffic":true,)"
    R"("fallback":{"built_up":35.0,"suburban":50.0,"rural":70.0,"open_road":95.0},)"
    R"("google_mode":false,"ev_audio":true,"ev_volume":70})";

// Builds an expected value from the defaults plus one change, so a case states only what differs.
// It takes a plain function pointer, which means the lambdas passed in cannot capture anything.
DrivingSettings with(void (*change)(DrivingSettings&)) {
  DrivingSettings s;
  change(s);
  return s;
}

TEST(DrivingSettings, DefaultsAreWrittenAsTheExactCompactFile) {
  EXPECT_EQ(vl::ui::write_driving_settings(DrivingSettings{}), kDefaultFile);
  EXPECT_EQ(vl::ui::driving_settings_from_text(kDefaultFile), DrivingSettings{});
}

TEST(DrivingSettings, NonDefaultSettingsReadBackAsWritten) {
  DrivingSettings s;
  s.route_preference = RoutePreference::PreferLocal;
  s.signal_wait_seconds = 30;
  s.live_traffic = false;
  // Filled by position: built_up, suburban, rural, open_road. The values include both range ends,
  // 10 and 130, and a fraction that must survive writing and reading exactly.
  s.fallback = {10.0, 47.25, 130.0, 99.5};
  s.google_mode = true;
  s.ev_audio = false;
  s.ev_volume = 100;
  const std::string text = vl::ui::write_driving_settings(s);
  EXPECT_EQ(text, R"({"route_preference":"PreferLocal","signal_wait_seconds":30,"live_traffic":false,)"
                  R"("fallback":{"built_up":10.0,"suburban":47.25,"rural":130.0,"open_road":99.5},)"
                  R"("google_mode":true,"ev_audio":false,"ev_volume":100})");
  EXPECT_EQ(vl::ui::driving_settings_from_text(text), s);
}

TEST(DrivingSettings, ValidFilesReadWithEveryMissingKeyAsItsDefault) {
  struct Case {
    const char* text;
    DrivingSettings expected;
  };
  // Besides missing keys, the cases cover other accepted spellings: a whole number for a speed (80
  // reads as 80.0), a preference as an object with a null value, unknown keys even with nested
  // content, and white space around the object.
  const Case cases[] = {
      {"{}", {}},
      {R"({"ev_volume":40})", with([](DrivingSettings& s) { s.ev_volume = 40; })},
      {R"({"fallback":{"rural":80}})", with([](DrivingSettings& s) { s.fallback.rural = 80.0; })},
      {R"({"route_preference":{"AvoidMotorways":null}})",
       with([](DrivingSettings& s) { s.route_preference = RoutePreference::AvoidMotorways; })},
      {R"({"colour":"red","signal_wait_seconds":12,"extra":{"deep":[1,2]}})",
       with([](DrivingSettings& s) { s.signal_wait_seconds = 12; })},
      // The array form may stop early.
      {R"(["AvoidMotorways",5])", with([](DrivingSettings& s) {
         // In the array form the position takes the place of the key: the first element is the
         // preference, the second the signal wait, and the five settings not reached keep their
         // defaults.
         s.route_preference = RoutePreference::AvoidMotorways;
         s.signal_wait_seconds = 5;
       })},
      {"[]", {}},
      {" \r\n\t{\"google_mode\":true} \n", with([](DrivingSettings& s) { s.google_mode = true; })},
      // Range ends included.
      {R"({"signal_wait_seconds":30,"ev_volume":100,"fallback":[10,130,10,130]})",
       with([](DrivingSettings& s) {
         s.signal_wait_seconds = 30;
         s.ev_volume = 100;
         // The inner array is positional too, so 10 and 130 alternate to try both range ends on
         // the four speeds.
         s.fallback = {10.0, 130.0, 10.0, 130.0};
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::ui::driving_settings_from_text(c.text), c.expected) << c.text;
  }
}

// Some faults are near misses: 30.0 is in range but not written as a whole number, a repeated key
// fails even with equal values, and 256 would become 0 if it were cut to eight bits before the
// range check.
TEST(DrivingSettings, AnyFaultOrBrokenRangeResetsAllSevenSettings) {
  // Each case sets Google mode and the cabin sound beside the fault, so a
  // partial reset would show.
  const char* faults[] = {
      R"("signal_wait_seconds":31)",
      R"("ev_volume":101)",
      R"("fallback":{"built_up":9.5})",
      R"("fallback":{"open_road":130.5})",
      R"("fallback":{"suburban":null})",
      R"("signal_wait_seconds":30.0)",
      R"("ev_volume":256)",
      R"("ev_volume":-1)",
      R"("live_traffic":1)",
      R"("ev_volume":40,"ev_volume":40)",
      R"("route_preference":"avoidmotorways")",
      R"("route_preference":{"AvoidMotorways":null,"Fastest":null})",
      R"("route_preference":{"AvoidMotorways":1})",
      R"("route_preference":{})",
      R"("route_preference":null)",
  };
  for (const char* fault : faults) {
    // The first fault, for example, gives
    // {"google_mode":true,"ev_audio":false,"signal_wait_seconds":31}, which is faulty only in its
    // last value.
    const std::string file = std::string(R"({"google_mode":true,"ev_audio":false,)") + fault + "}";
    EXPECT_EQ(vl::ui::driving_settings_from_text(file), DrivingSettings{}) << file;
  }
  // These are faulty as whole texts: content after the end of the object, no JSON at all, or
  // nothing. The array differs from the accepted short one in that its fourth element is present
  // but null, where the fallback speeds belong.
  const char* whole_files[] = {
      R"({"google_mode":true} x)",
      R"({"google_mode":true}{})",
      R"(["AvoidMotorways",5,true,null])",
      "not json",
      "",
  };
  for (const char* file : whole_files) {
    EXPECT_EQ(vl::ui::driving_settings_from_text(file), DrivingSettings{}) << file;
  }
}

TEST(DrivingSettings, ReaderErrorsNameTheRecord) {
  // parse_driving_settings hands out the error that driving_settings_from_text replaces with
  // defaults, so the wording can be checked only through it.
  auto wrong = vl::ui::parse_driving_settings("true");
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("struct DrivingSettings"), std::string::npos) << wrong.error();
  auto twice = vl::ui::parse_driving_settings(R"({"ev_volume":40,"ev_volume":41})");
  ASSERT_FALSE(twice.ok());
  // rfind with start position 0 matches only at the beginning, so this is a prefix test; the
  // column number after it is left open.
  EXPECT_EQ(twice.error().rfind("duplicate field `ev_volume` at line 1 column", 0), 0u) << twice.error();
}

TEST(DrivingSettings, StartUpReadsTheDataFolderFileOrFallsBackToDefaults) {
  vl::ui::testing::DataFolder data("driving_settings_test");
  EXPECT_EQ(vl::ui::read_driving_settings(), DrivingSettings{}) << "no folder";
  // Creates the missing data folder as well, with a directory where the file should be, so the
  // name exists but cannot be read as a file.
  std::filesystem::create_directories(data.path() / "driving_settings.json");
  EXPECT_EQ(vl::ui::read_driving_settings(), DrivingSettings{}) << "a folder in place of the file";
  std::filesystem::remove_all(data.path());
  // The byte E9 opens a three-byte UTF-8 sequence, and the quote after it cannot continue one. The
  // valid volume of 40 beside it must not be taken over either.
  data.write("driving_settings.json", "{\"ev_volume\":40,\"route_preference\":\"Caf\xe9\"}");
  EXPECT_EQ(vl::ui::read_driving_settings(), DrivingSettings{}) << "not UTF-8";
  data.write("driving_settings.json", R"({"ev_volume":40})");
  EXPECT_EQ(vl::ui::read_driving_settings().ev_volume, 40);
}

TEST(DrivingSettings, SavingWritesTheFileOrGivesTheFailure) {
  vl::ui::testing::DataFolder data("driving_settings_save_test");
  DrivingSettings s;
  s.ev_volume = 55;
  ASSERT_TRUE(vl::ui::save_driving_settings(s).ok()) << "the folder is created first";
  // The stored file must be exactly the writer's text, with nothing added such as a final line
  // break.
  EXPECT_EQ(data.read("driving_settings.json"), vl::ui::write_driving_settings(s));
  EXPECT_EQ(vl::ui::read_driving_settings(), s);

  // The target is a folder: the replacement fails and the failure is told.
  std::filesystem::remove(data.path() / "driving_settings.json");
  // The directory inside keeps the target from being empty, so it cannot be cleared away by a
  // simple remove before the new file takes its place.
  std::filesystem::create_directories(data.path() / "driving_settings.json" / "inside");
  vl::Status failed = vl::ui::save_driving_settings(s);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(failed.error().empty());
}

}  // namespace
