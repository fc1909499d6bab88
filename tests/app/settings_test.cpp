/*
 * Checks the path of the driving settings from a struct to compact JSON and back, first as text
 * and then through driving_settings.json in a data folder. The text tests pin the exact output,
 * the defaults for missing or faulty keys, and the wording of the notice and of the reader's
 * errors. The file tests each make a DataFolder before they read or save, then look at the bytes
 * left on the disk. The last ones rewrite the file between a load and a save, so the order load,
 * outside write, change, save is what they test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_rows.hpp"
#include "app/settings.hpp"
#include "support/data_folder.hpp"

namespace {

using vl::RoutePreference;
using vl::ui::Settings;

// The literals join into one string that is compared character for character, so key order, the
// absence of spaces and the form of the numbers (35.0, but 70 for the volume) are all part of what
// is held.
constexpr char kDefaultFile[] =
    R"({"route_preference":"Fastest","signal_wait_seconds":0,"live_traffic":true,)"
    R"("fallback":{"built_up":35.0,"suburban":50.0,"rural":70.0,"open_road":95.0},)"
    R"("google_mode":false,"ev_audio":true,"ev_volume":70,"data_budget_mb":1024})";

// Takes a plain function pointer, so only lambdas without captures fit; this lets a table entry
// state its expected settings as the defaults plus one change.
Settings with(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

TEST(Settings, DefaultsAreWrittenAsTheExactCompactFile) {
  EXPECT_EQ(vl::ui::write_settings(Settings{}), kDefaultFile);
  EXPECT_EQ(vl::ui::settings_from_text(kDefaultFile), Settings{});
}

TEST(Settings, NonDefaultSettingsReadBackAsWritten) {
  Settings s;
  s.route_preference = RoutePreference::PreferLocal;
  s.signal_wait_seconds = 30;
  s.live_traffic = false;
  // Four different speeds, so that two swapped fields would show; 47.25 also needs more than one
  // decimal to survive the round trip.
  s.fallback = {10.0, 47.25, 130.0, 99.5};
  s.google_mode = true;
  s.ev_audio = false;
  s.ev_volume = 100;
  s.data_budget_mb = 5120;
  const std::string text = vl::ui::write_settings(s);
  EXPECT_EQ(text, R"({"route_preference":"PreferLocal","signal_wait_seconds":30,"live_traffic":false,)"
                  R"("fallback":{"built_up":10.0,"suburban":47.25,"rural":130.0,"open_road":99.5},)"
                  R"("google_mode":true,"ev_audio":false,"ev_volume":100,"data_budget_mb":5120})");
  EXPECT_EQ(vl::ui::settings_from_text(text), s);
}

TEST(Settings, ValidFilesReadWithEveryMissingKeyAsItsDefault) {
  struct Case {
    const char* text;
    Settings expected;
  };
  const Case cases[] = {
      {"{}", {}},
      {R"({"ev_volume":40})", with([](Settings& s) { s.ev_volume = 40; })},
      {R"({"fallback":{"rural":80}})", with([](Settings& s) { s.fallback.rural = 80.0; })},
      {R"({"route_preference":{"AvoidMotorways":null}})",
       with([](Settings& s) { s.route_preference = RoutePreference::AvoidMotorways; })},
      {R"({"colour":"red","signal_wait_seconds":12,"extra":{"deep":[1,2]}})",
       with([](Settings& s) { s.signal_wait_seconds = 12; })},
      // The array form may stop early.
      {R"(["AvoidMotorways",5])", with([](Settings& s) {
         // Elements of the array form go by position: the first is the route preference, the
         // second the signal wait. Whatever follows the last one given stays at its default.
         s.route_preference = RoutePreference::AvoidMotorways;
         s.signal_wait_seconds = 5;
       })},
      {"[]", {}},
      {" \r\n\t{\"google_mode\":true} \n", with([](Settings& s) { s.google_mode = true; })},
      // Range ends included.
      {R"({"signal_wait_seconds":30,"ev_volume":100,"fallback":[10,130,10,130]})", with([](Settings& s) {
         // The nested fallback array is positional too, in the order built-up, suburban, rural,
         // open road; whole numbers are accepted for these speeds.
         s.signal_wait_seconds = 30;
         s.ev_volume = 100;
         s.fallback = {10.0, 130.0, 10.0, 130.0};
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::ui::settings_from_text(c.text), c.expected) << c.text;
  }
}

TEST(Settings, AFaultyKeyTakesItsDefaultAndTheOthersAreKept) {
  // Each case sets Google mode and the cabin sound beside the fault, so a
  // reset of more than the faulty key would show.
  struct Case {
    // A bare key and value, or the same key twice, without braces, since it is spliced into an
    // object below.
    const char* fault;
    // The wording that the notice shows to the user, not the JSON key.
    const char* defaulted;
  };
  // The limits are missed by a little: 31 against 30, 101 against 100, 9.5 against 10. Form counts
  // as well as value: 30.0 is refused for a whole number, and a repeated key is a fault even when
  // both values agree. One bad speed resets all four.
  const Case faults[] = {
      {R"("signal_wait_seconds":31)", "signal wait"},
      {R"("ev_volume":101)", "cabin sound volume"},
      {R"("fallback":{"built_up":9.5})", "fallback speeds"},
      {R"("fallback":{"open_road":130.5})", "fallback speeds"},
      {R"("fallback":{"suburban":null})", "fallback speeds"},
      {R"("signal_wait_seconds":30.0)", "signal wait"},
      {R"("ev_volume":256)", "cabin sound volume"},
      {R"("ev_volume":-1)", "cabin sound volume"},
      {R"("live_traffic":1)", "live traffic"},
      {R"("ev_volume":40,"ev_volume":40)", "cabin sound volume"},
      {R"("route_preference":"avoidmotorways")", "route preference"},
      {R"("route_preference":{"AvoidMotorways":null,"Fastest":null})", "route preference"},
      {R"("route_preference":{"AvoidMotorways":1})", "route preference"},
      {R"("route_preference":{})", "route preference"},
      {R"("route_preference":null)", "route preference"},
  };
  const Settings kept = with([](Settings& s) {
    s.google_mode = true;
    s.ev_audio = false;
  });
  for (const Case& c : faults) {
    // For the first case this gives
    // {"google_mode":true,"ev_audio":false,"signal_wait_seconds":31}.
    const std::string file = std::string(R"({"google_mode":true,"ev_audio":false,)") + c.fault + "}";
    const vl::ui::SettingsRead read = vl::ui::read_settings_text(file);
    EXPECT_EQ(read.settings, kept) << file;
    EXPECT_FALSE(read.unreadable) << file;
    // Compares the whole list, so a key given twice must still be reported just once.
    EXPECT_EQ(read.defaulted, std::vector<std::string>{c.defaulted}) << file;
  }
  // Here nothing is kept. Text after the closing brace spoils the whole file, and so does a bad
  // element in the array form: the null stands in fourth place, where the fallback speeds belong,
  // and the good elements before it are lost too.
  const char* whole_files[] = {
      R"({"google_mode":true} x)",
      R"({"google_mode":true}{})",
      R"(["AvoidMotorways",5,true,null])",
      "not json",
      "",
  };
  for (const char* file : whole_files) {
    const vl::ui::SettingsRead read = vl::ui::read_settings_text(file);
    EXPECT_EQ(read.settings, Settings{}) << file;
    EXPECT_TRUE(read.unreadable) << file;
  }
}

TEST(Settings, TheNoticeNamesWhatTookItsDefault) {
  vl::ui::SettingsRead read;
  EXPECT_EQ(vl::ui::settings_notice(read), "");
  // Three names show both separators, the comma and the final "and".
  read.defaulted = {"signal wait", "fallback speeds", "cabin sound volume"};
  EXPECT_EQ(
      vl::ui::settings_notice(read),
      "Some driving settings could not be read, so the default applies for signal wait, fallback speeds "
      "and cabin sound volume; the others are kept. It is kept as driving_settings.json.unreadable when "
      "the options are next saved.");
  // The list of names is still filled, so this also shows that the unreadable text wins over it.
  read.unreadable = true;
  EXPECT_EQ(vl::ui::settings_notice(read),
            "Your driving settings could not be read, so the defaults apply. It is kept as "
            "driving_settings.json.unreadable when the options are next saved.");
}

TEST(Settings, AFileThatDidNotReadWholeIsKeptAsideAtTheNextSave) {
  const char* files[] = {
      R"({"ev_volume":40,"signal_wait_seconds":99})",
      "\xEF\xBB\xBF{\"ev_volume\":40,\"signal_wait_seconds\":99}",
      "not json at all",
  };
  for (const char* text : files) {
    vl::ui::testing::DataFolder data("driving_settings_aside_test");
    data.write("driving_settings.json", text);
    // The first two files give a volume of 40 and the default wait, the third gives plain
    // defaults.
    Settings s = vl::ui::read_settings();
    EXPECT_EQ(data.read("driving_settings.json"), text) << "reading changes nothing";
    s.live_traffic = false;
    ASSERT_TRUE(vl::ui::save_settings(s).ok());
    // The copy must equal the original byte for byte, byte-order mark included.
    EXPECT_EQ(data.read("driving_settings.json.unreadable"), text);
    EXPECT_EQ(vl::ui::read_settings(), s) << text;
  }
  // With a byte-order mark the good keys are still read.
  vl::ui::testing::DataFolder data("driving_settings_bom_test");
  data.write("driving_settings.json", "\xEF\xBB\xBF{\"ev_volume\":40,\"signal_wait_seconds\":99}");
  EXPECT_EQ(vl::ui::read_settings().ev_volume, 40);
}

TEST(Settings, ReaderErrorsNameTheRecord) {
  // Valid JSON, but neither an object nor an array. Unlike read_settings_text, parse_settings
  // gives an error instead of falling back to defaults.
  auto wrong = vl::ui::parse_settings("true");
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("struct DrivingSettings"), std::string::npos) << wrong.error();
  auto twice = vl::ui::parse_settings(R"({"ev_volume":40,"ev_volume":41})");
  ASSERT_FALSE(twice.ok());
  // rfind from position 0 finds only a match at the very start, so this tests a prefix and leaves
  // the column number open.
  EXPECT_EQ(twice.error().rfind("duplicate field `ev_volume` at line 1 column", 0), 0u) << twice.error();
}

TEST(Settings, StartUpReadsTheDataFolderFileOrFallsBackToDefaults) {
  vl::ui::testing::DataFolder data("driving_settings_test");
  EXPECT_EQ(vl::ui::read_settings(), Settings{}) << "no folder";
  std::filesystem::create_directories(data.path() / "driving_settings.json");
  EXPECT_EQ(vl::ui::read_settings(), Settings{}) << "a folder in place of the file";
  // The folder standing at the file's path has to go before a file can be written there.
  std::filesystem::remove_all(data.path());
  // A lone E9 byte before the closing quote is not valid UTF-8. The good volume of 40 is dropped
  // with it, so the fault costs the whole file and not one key.
  data.write("driving_settings.json", "{\"ev_volume\":40,\"route_preference\":\"Caf\xe9\"}");
  EXPECT_EQ(vl::ui::read_settings(), Settings{}) << "not UTF-8";
  data.write("driving_settings.json", R"({"ev_volume":40})");
  EXPECT_EQ(vl::ui::read_settings().ev_volume, 40);
}

TEST(Settings, SavingWritesTheFileOrGivesTheFailure) {
  vl::ui::testing::DataFolder data("driving_settings_save_test");
  Settings s;
  s.ev_volume = 55;
  ASSERT_TRUE(vl::ui::save_settings(s).ok()) << "the folder is created first";
  EXPECT_EQ(data.read("driving_settings.json"), vl::ui::write_settings(s));
  EXPECT_EQ(vl::ui::read_settings(), s);

  // The target is a folder: the replacement fails and the failure is told.
  std::filesystem::remove(data.path() / "driving_settings.json");
  // The inner folder keeps the target from being empty, so it cannot simply be deleted to make
  // room for the file.
  std::filesystem::create_directories(data.path() / "driving_settings.json" / "inside");
  vl::Status failed = vl::ui::save_settings(s);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(failed.error().empty());
}

// Another program (a copy on another machine sharing the folder, a sync
// tool) changed the file after start-up: a save writes only the keys this
// run changed, on top of the file as it is now.
TEST(Settings, ASaveWritesOnlyWhatChangedOnTopOfTheFileOnTheDisk) {
  vl::ui::testing::DataFolder data("driving_settings_merge_test");
  Settings first;
  first.signal_wait_seconds = 5;
  data.write("driving_settings.json", vl::ui::write_settings(first));
  // Must come before the other program's write, so that the save can tell what this run changed
  // from what it merely loaded.
  Settings ours = vl::ui::load_settings().settings;
  ASSERT_EQ(ours, first);

  // From here live_traffic is false on the disk but still true in ours; a save of the whole struct
  // would undo it.
  Settings theirs = first;
  theirs.live_traffic = false;
  theirs.ev_volume = 20;
  data.write("driving_settings.json", vl::ui::write_settings(theirs));

  ours.ev_volume = 90;  // both changed it: the later save's
  ours.route_preference = RoutePreference::PreferLocal;
  ASSERT_TRUE(vl::ui::save_settings(ours).ok());
  Settings expected = theirs;
  expected.ev_volume = 90;
  expected.route_preference = RoutePreference::PreferLocal;
  EXPECT_EQ(vl::ui::settings_from_text(data.read("driving_settings.json")), expected);

  // The next save still keeps their key, which this run never changed.
  ours.signal_wait_seconds = 10;
  // ours still holds the old live_traffic, so the first save must not have made that stale value
  // count as a change.
  ASSERT_TRUE(vl::ui::save_settings(ours).ok());
  expected.signal_wait_seconds = 10;
  EXPECT_EQ(vl::ui::settings_from_text(data.read("driving_settings.json")), expected);
}

// A setting as the options change it: one step of the first row that
// changes the field of that key; none when no row does.
std::optional<Settings> changed_in_options(std::string_view key) {
  for (const vl::ui::OptionRow& row : vl::ui::option_row_table()) {
    // Several rows may share a key; the first one decides.
    if (row.key != key) continue;
    Settings s;
    row.step(s, +1);
    return s;
  }
  return std::nullopt;
}

// Every field of the table, so that one added there is held here too: this
// run's change of it, and its return to the default that the file read at
// start-up did not hold, are saved over another program's change of every
// other field.
TEST(Settings, EachFieldThisRunChangesIsSavedOverTheOtherFieldsOnTheDisk) {
  const Settings defaults;
  const auto fields = vl::ui::settings_fields();
  for (const vl::ui::SettingField& f : fields) {
    const std::string key(f.field.key);
    const std::optional<Settings> changed = changed_in_options(key);
    ASSERT_TRUE(changed) << key << ": no option row changes it, so no run could";
    // A step that left the default in place would let the checks below pass without testing
    // anything.
    ASSERT_FALSE(f.field.same(*changed, defaults)) << key;
    Settings theirs;
    // theirs differs from the defaults in every field but this one, so any field wrongly
    // overwritten by the save shows up.
    for (const vl::ui::SettingField& other : fields) {
      if (other.field.key != f.field.key)
        other.field.copy(theirs, changed_in_options(other.field.key).value());
    }
    Settings expected = theirs;
    f.field.copy(expected, *changed);

    vl::ui::testing::DataFolder data("driving_settings_field_merge_test");
    data.write("driving_settings.json", vl::ui::write_settings(defaults));
    Settings ours = vl::ui::load_settings().settings;
    data.write("driving_settings.json", vl::ui::write_settings(theirs));
    f.field.copy(ours, *changed);
    ASSERT_TRUE(vl::ui::save_settings(ours).ok());
    EXPECT_EQ(vl::ui::settings_from_text(data.read("driving_settings.json")), expected) << key;

    // Second round: the file read at start-up holds the changed value and this run sets the
    // default again. A save that looked for differences from the defaults, not from the loaded
    // file, would miss this change.
    data.write("driving_settings.json", vl::ui::write_settings(*changed));
    ours = vl::ui::load_settings().settings;
    ASSERT_EQ(ours, *changed) << key;
    data.write("driving_settings.json", vl::ui::write_settings(expected));
    f.field.copy(ours, defaults);
    ASSERT_TRUE(vl::ui::save_settings(ours).ok());
    // theirs never changed this field, so it already holds the default that the save must bring
    // back.
    EXPECT_EQ(vl::ui::settings_from_text(data.read("driving_settings.json")), theirs)
        << key << " back to its default";
  }
}

}  // namespace
