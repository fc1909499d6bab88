/*
 * Exercises the storage layer against real files, comparing exact bytes, names and error texts. A
 * typical test makes a DataDir, arranges files with spit, calls a vl function and reads the
 * outcome back with slurp or through the matching loader. DataDir does not create its folder, so
 * tests that need it beforehand make it themselves, and those that skip this also cover the
 * missing folder. Table-driven tests take a new DataDir for each case when the case changes the
 * folder itself, so one case's leftovers cannot decide the next. System errors are checked through
 * one helper that picks the expected code for the platform.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <system_error>
#include <thread>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "data/atomic_write.hpp"
#include "data/bookmarks.hpp"
#include "data/cached_areas.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "support/data_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vl::testing::DataDir;
using vl::testing::slurp;
using vl::testing::spit;

// Lists one level only, subfolders included, which is why the temporaries' folder appears in the
// expected sets. A set makes the comparison independent of directory order. The iterator throws if
// the folder does not exist.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// In the temporaries' own folder.
std::string temporary_name(const std::string& target) {
  // With process id 42, bookmarks.json gives the temporaries' folder followed by
  // /bookmarks.json.42.tmp. This must equal the name the writer picks, or the case that blocks
  // that name with a folder would block nothing.
  return std::string(vl::kTemporaryFolderName) + "/" + target + "." +
         std::to_string(vl::current_process_id()) + ".tmp";
}

// Accepts any code, for checks where only the kind of error matters.
bool has_os_error(const std::string& text) { return text.find(" (os error ") != std::string::npos; }

// A file-system error as the system words it: natively errno and its text,
// on Windows the Windows error code and the system's message for it.
struct OsError {
  int native;
  int windows;
};

// Checks the two ends of the text: it must begin with the system's message and finish with the
// code, as in "No such file or directory (os error 2)". Anything between them is not compared. The
// checks are EXPECTs, so the caller's loop goes on after a mismatch.
void expect_os_error(const std::string& text, OsError expected, const std::string& what) {
#ifdef _WIN32
  // The category has to match the code's origin: on Windows system_category words Windows error
  // codes, while generic_category words errno values.
  const int code = expected.windows;
  const std::string message = std::system_category().message(code);
#else
  const int code = expected.native;
  const std::string message = std::generic_category().message(code);
#endif
  const std::string tail = " (os error " + std::to_string(code) + ")";
  EXPECT_TRUE(text.ends_with(tail)) << what << ": " << text;
  // The system's own message (the C++ library drops its final full stop).
  EXPECT_EQ(text.substr(0, message.size()), message) << what << ": " << text;
}

// Goes through the variable's three states: set, empty and unset. The spaces around the first
// value show that nothing is trimmed, and an empty value still counts as set, so only removing the
// variable brings in the default folder.
TEST(DataFolder, TheVariableIsUsedUnchangedElseDataBesideTheExecutable) {
  vl::testing::set_env("VANTERLOOK_DATA", " some/where ");
  EXPECT_EQ(vl::resolve_data_dir(), fs::path(" some/where "));
#ifndef _WIN32  // the Windows C runtime cannot hold an empty variable
  vl::testing::set_env("VANTERLOOK_DATA", "");
  EXPECT_EQ(vl::resolve_data_dir(), fs::path(""));
#endif
  vl::testing::unset_env("VANTERLOOK_DATA");
  auto exe = vl::executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(vl::resolve_data_dir(), exe->parent_path() / "data");
}

#ifndef _WIN32  // the Windows C runtime cannot hold an empty variable
TEST(DataFolder, AnEmptyVariableMeansTheCurrentFolderWhichTheFinderDoesNotList) {
  DataDir dir;
  fs::create_directories(dir.path());
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so the old one is kept in a local and put
  // back before the last check.
  fs::current_path(dir.path());
  vl::testing::set_env("VANTERLOOK_DATA", "");
  vl::Area area;
  area.name = "here";
  area.radius = 800;
  EXPECT_TRUE(vl::save_area_cache("area_v9_0.00000_0.00000.json", area).ok());
  EXPECT_TRUE(vl::load_area_cache("area_v9_0.00000_0.00000.json").ok());
  // The point and the prefix both match the file just saved, so the empty result comes from the
  // folder not being listed and not from a mismatch in the search.
  EXPECT_FALSE(vl::find_cached_area({0, 0}, "area_v9_"));
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(dir / "area_v9_0.00000_0.00000.json"));
}
#endif

// The second write shows that an existing target is replaced. The temporaries' folder itself
// remains afterwards, but it must be empty.
TEST(DataFolder, AWriteCreatesTheFoldersAndLeavesOnlyTheTarget) {
  DataDir dir("nested/deeper/data");
  ASSERT_TRUE(vl::write_data_file("session.json", R"({"a":1})").ok());
  ASSERT_TRUE(vl::write_data_file("session.json", R"({"a":2})").ok());
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"session.json", vl::kTemporaryFolderName}));
  EXPECT_EQ(files_in(dir / vl::kTemporaryFolderName), std::set<std::string>{});
  EXPECT_EQ(slurp(dir / "session.json"), R"({"a":2})");
  // The target's name may hold a subfolder, which the write creates as well.
  ASSERT_TRUE(vl::write_data_file("searches/1.00_2.00.json", "{}").ok());
  EXPECT_EQ(slurp(dir / "searches/1.00_2.00.json"), "{}");
  EXPECT_EQ(files_in(dir / vl::kTemporaryFolderName), std::set<std::string>{});
}

// Each case breaks one thing before the write, then the error, the old content and the leftovers
// are checked in turn.
TEST(DataFolder, FailedWritesReportTheSystemErrorAndKeepTheOldFile) {
  struct Case {
    const char* name;
    std::function<void(const DataDir&)> arrange;
    // True only where the arranged folder itself occupies the temporary's name; a failed write
    // must not remove it. Elsewhere nothing may be left under that name.
    bool temporary_stays;
    OsError error;
  };
  const std::vector<Case> cases = {
      {"data folder is a regular file",
       [](const DataDir& d) { spit(d.path(), "not a folder"); },
       false,
       {ENOTDIR, 183}},  // ERROR_ALREADY_EXISTS
      {"data folder inside a regular file",
       [](const DataDir& d) {
         // The regular file takes the place of a parent folder, so the data folder can neither
         // exist nor be created. The variable is then pointed below that file.
         fs::remove_all(d.path());
         spit(d.path().parent_path() / "file", "not a folder");
         vl::testing::set_env("VANTERLOOK_DATA", (d.path().parent_path() / "file" / "data").string().c_str());
       },
       false,
       {ENOTDIR, 3}},  // ERROR_PATH_NOT_FOUND
      {"temporary name is taken by a folder",
       [](const DataDir& d) {
         // Creating this path also creates the data folder, which the old bookmarks file then goes
         // into.
         fs::create_directories(d / temporary_name("bookmarks.json"));
         spit(d / "bookmarks.json", "[old]");
       },
       true,
       {EISDIR, 5}},  // ERROR_ACCESS_DENIED
      {"target is a folder",
       [](const DataDir& d) { fs::create_directories(d / "bookmarks.json" / "inside"); },
       false,
       {EISDIR, 5}},
  };
  for (const Case& c : cases) {
    DataDir dir;
    c.arrange(dir);
    auto written = vl::write_data_file("bookmarks.json", "[]");
    ASSERT_FALSE(written.ok()) << c.name;
    expect_os_error(written.error(), c.error, c.name);
    // Holds only for the case that put an old file there; in the others the target is a folder or
    // cannot exist.
    if (fs::is_regular_file(dir / "bookmarks.json")) {
      EXPECT_EQ(slurp(dir / "bookmarks.json"), "[old]") << c.name;
    }
    // Skips the two cases in which the data folder is not a folder at all.
    if (fs::is_directory(dir.path())) {
      EXPECT_EQ(fs::exists(dir / temporary_name("bookmarks.json")), c.temporary_stays) << c.name;
    }
  }
}

// The map check trusts what a listing says of each file's size and time, and
// compares the time with the clock: the platform's own listing and the
// portable one must both tell a file just written from one weeks old.
TEST(DataFolder, AListingGivesTheFilesOfAPrefixWithTheirSizesAndTimes) {
  DataDir dir;
  // Its name matches the prefix, but a folder must not be listed as a file.
  fs::create_directories(dir / "area_v9_folder.json");
  spit(dir / "area_v9_new.json", std::string(10, 'x'));
  spit(dir / "area_v9_old.json", "abc");
  spit(dir / "bookmarks.json", "[]");
  const auto now = fs::file_time_type::clock::now();
  const auto weeks_ago = now - std::chrono::hours(24 * 21);
  fs::last_write_time(dir / "area_v9_old.json", weeks_ago);
  std::vector<std::string> in_order;
  // Records the order in which the directory is iterated, because both listings are expected to
  // keep that order and not to sort.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("area_") && !e.is_directory()) in_order.push_back(name);
  }
  const vl::SystemServices& platform = vl::system_services();
  // A copy without list_files makes vl::list_files take the portable way; all other services stay
  // the same.
  vl::SystemServices portable = platform;
  portable.list_files = nullptr;
  // The cast gives both pointers the same const type, without which the braced list has no single
  // element type to deduce.
  for (const vl::SystemServices* services : {&platform, static_cast<const vl::SystemServices*>(&portable)}) {
    const char* which = services == &platform ? "the platform's listing" : "the portable listing";
    vl::install_system_services(*services);
    const auto listing = vl::list_files(dir.path(), "area_");
    // Comes before the ASSERT below, which returns from the test on failure and would skip this
    // call.
    vl::install_system_services(platform);
    ASSERT_TRUE(listing) << which;
    EXPECT_TRUE(listing->complete) << which;
    std::vector<std::string> names;
    for (const vl::ListedFile& f : listing->files) {
      names.push_back(f.name);
      EXPECT_TRUE(f.known) << which << ": " << f.name;
      const bool old = f.name == "area_v9_old.json";
      EXPECT_EQ(f.size, old ? 3u : 10u) << which << ": " << f.name;
      // The difference can have either sign, since the file was written slightly before now was
      // read and file systems round times. One minute absorbs that and is still far from 21 days.
      const auto off = f.written - (old ? weeks_ago : now);
      EXPECT_LT(std::chrono::abs(off), std::chrono::minutes(1)) << which << ": " << f.name;
    }
    EXPECT_EQ(names, in_order) << which;
    // A missing folder gives no listing at all, which differs from a listing with no files.
    EXPECT_FALSE(vl::list_files(dir / "missing", "area_")) << which;
  }
}

// Eight threads write the same target five times each. The temporary's name carries the process id
// but nothing of the thread, so all 40 writes share one temporary name and depend on the writer to
// keep them apart.
TEST(DataFolder, WritesOfOneTargetFromSeveralThreadsNeverInterleave) {
  DataDir dir;
  std::vector<std::string> payloads;
  // Each payload is one letter repeated, 300002 bytes with its quotes, so a mixture of two writes
  // could not equal any of them.
  for (char c = 'a'; c < 'a' + 8; ++c) payloads.push_back("\"" + std::string(300000, c) + "\"");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (const std::string& p : payloads) {
    // Capturing p by reference is sound because payloads is not changed after this and outlives
    // the joined threads.
    threads.emplace_back([&failures, &p] {
      for (int i = 0; i < 5; ++i) {
        if (!vl::write_data_file("area_v9_1.00000_2.00000.json", p).ok()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Which thread finishes last is not fixed, so any one whole payload is accepted.
  std::string result = slurp(dir / "area_v9_1.00000_2.00000.json");
  EXPECT_NE(std::find(payloads.begin(), payloads.end(), result), payloads.end()) << "a mixed file";
}

TEST(Bookmarks, SaveAndLoadKeepOrderAndTheCompactForm) {
  DataDir dir;
  ASSERT_TRUE(vl::save_bookmarks({}).ok());
  EXPECT_EQ(slurp(dir / "bookmarks.json"), "[]");
  const std::vector<vl::Bookmark> places = {{"Home", {47.6, -122.33}}, {"Caf\xc3\xa9 \"Z\"", {-0.5, 0.25}}};
  ASSERT_TRUE(vl::save_bookmarks(places).ok());
  // The two bytes of the accented letter stand in an ordinary literal because a raw one would keep
  // the backslashes as text. They are expected unescaped in the file, while the quotes inside the
  // name are escaped.
  EXPECT_EQ(slurp(dir / "bookmarks.json"), R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}},)"
                                           R"({"name":"Caf)"
                                           "\xc3\xa9"
                                           R"( \"Z\"","point":{"lat":-0.5,"lon":0.25}}])");
  auto loaded = vl::load_bookmarks();
  ASSERT_TRUE(loaded.places.ok()) << loaded.places.error();
  EXPECT_EQ(*loaded.places, places);
}

// Both kinds fail to load, but missing is true only without a file. White space after the list is
// accepted; any other text there is a parse error that tells its line and column.
TEST(Bookmarks, LoadingTellsAMissingFileFromADamagedOne) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    bool ok;
    bool missing;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"white space after the list", "[] \n\r\t ", true, false, ""},
      {"text after the list", "[] x", false, false, " at line 1 column "},
      {"no file", std::nullopt, false, true, " (os error "},
      {"not UTF-8", "[\"\xff\"]", false, false, "stream did not contain valid UTF-8"},
      {"not a list", R"({"name":"Home"})", false, false, " at line 1 column "},
  };
  for (const Case& c : cases) {
    DataDir dir;
    fs::create_directories(dir.path());
    if (c.content) spit(dir / "bookmarks.json", *c.content);
    auto loaded = vl::load_bookmarks();
    EXPECT_EQ(loaded.places.ok(), c.ok) << c.name;
    EXPECT_EQ(loaded.missing, c.missing) << c.name;
    if (!c.ok) {
      EXPECT_NE(loaded.places.error().find(c.error_part), std::string::npos) << loaded.places.error();
    }
  }
}

TEST(Bookmarks, ReadFailuresReportTheSystemError) {
  struct Case {
    const char* name;
    std::function<void(const DataDir&)> arrange;
    bool missing;
    OsError error;
  };
  // Windows tells a missing file (2) from a missing folder (3), where errno has ENOENT for both.
  // Either one counts as missing, but a folder in the file's place does not.
  const std::vector<Case> cases = {
      {"no file",
       [](const DataDir& d) { fs::create_directories(d.path()); },
       true,
       {ENOENT, 2}},                                                 // ERROR_FILE_NOT_FOUND
      {"no data folder", [](const DataDir&) {}, true, {ENOENT, 3}},  // ERROR_PATH_NOT_FOUND
      {"a folder in its place",
       [](const DataDir& d) { fs::create_directories(d / "bookmarks.json"); },
       false,
       {EISDIR, 5}},  // ERROR_ACCESS_DENIED
  };
  for (const Case& c : cases) {
    DataDir dir;
    c.arrange(dir);
    auto loaded = vl::load_bookmarks();
    ASSERT_FALSE(loaded.places.ok()) << c.name;
    EXPECT_EQ(loaded.missing, c.missing) << c.name;
    expect_os_error(loaded.places.error(), c.error, c.name);
  }
}

TEST(Bookmarks, AddingNeverOverwritesADamagedFile) {
  DataDir dir;
  // No file exists yet, so this also shows that adding treats a missing file as an empty list.
  ASSERT_TRUE(vl::add_bookmark({"First", {1, 2}}).ok());
  ASSERT_TRUE(vl::add_bookmark({"Second", {3, 4}}).ok());
  auto loaded = vl::load_bookmarks();
  ASSERT_TRUE(loaded.places.ok());
  EXPECT_EQ(loaded.places->size(), 2u);

  // The list stops after a comma and never closes, so it cannot be parsed. The add must fail and
  // leave these exact bytes, including the readable first entry.
  spit(dir / "bookmarks.json", R"([{"name":"Kept","point":{"lat":1,"lon":2}},)");
  auto added = vl::add_bookmark({"New", {5, 6}});
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(slurp(dir / "bookmarks.json"), R"([{"name":"Kept","point":{"lat":1,"lon":2}},)");
}

TEST(Preferences, AreOneCompactRecord) {
  DataDir dir;
  ASSERT_TRUE(vl::save_preferences(true).ok());
  EXPECT_EQ(slurp(dir / "preferences.json"), R"({"start_at_pc_location":true})");
  ASSERT_TRUE(vl::save_preferences(false).ok());
  EXPECT_EQ(slurp(dir / "preferences.json"), R"({"start_at_pc_location":false})");
}

TEST(JsonCache, MembersAreWrittenInKeyOrderAtEveryDepth) {
  DataDir dir;
  // The members are given out of order at both levels, b before a and z before y, so the sorted
  // output cannot come from keeping the input order.
  auto value = vl::json::parse(R"({"b":[{"z":1,"y":null}],"a":{"d":"x","c":2.5}})");
  ASSERT_TRUE(value.ok());
  ASSERT_TRUE(vl::save_json_cache("wikidata_Q1.json", *value).ok());
  EXPECT_EQ(slurp(dir / "wikidata_Q1.json"), R"({"a":{"c":2.5,"d":"x"},"b":[{"y":null,"z":1}]})");
  auto loaded = vl::load_json_cache("wikidata_Q1.json");
  ASSERT_TRUE(loaded.ok());
  // Loading and writing again gives the same bytes, so the stored form is stable.
  EXPECT_EQ(vl::json::to_string(*loaded), slurp(dir / "wikidata_Q1.json"));
  EXPECT_TRUE(has_os_error(vl::load_json_cache("wikidata_Q2.json").error()));
}

TEST(KeyFiles, AByteOrderMarkAndSurroundingSpaceAreNotPartOfTheKey) {
  DataDir dir;
  fs::create_directories(dir.path());
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::optional<std::string> key;
  };
  // A blank file yields an empty key, while a file that is absent or not UTF-8 yields no key;
  // callers can tell the two apart.
  const std::vector<Case> cases = {
      {"plain", "abc123\n", "abc123"},
      {"byte-order mark", "\xEF\xBB\xBF  abc123 \r\n", "abc123"},
      {"blank", " \n", ""},
      {"not UTF-8", "abc\xff", std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The case's name makes the file name, so cases sharing the folder do not read each other's
    // file.
    fs::path file = dir / (std::string(c.name) + ".txt");
    if (c.content) spit(file, *c.content);
    EXPECT_EQ(vl::read_key_file(file), c.key) << c.name;
  }
}

}  // namespace
