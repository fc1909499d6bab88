// The store under a failing file system: a stand-in of the system services
// that fills the disk or refuses writes, and real misplaced files and folders.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/atomic_write.hpp"
#include "data/bookmarks.hpp"
#include "data/data_budget.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "data/write_failure.hpp"
#include "support/data_dir.hpp"
#include "support/held_file_clock.hpp"
#include "support/read_fault.hpp"

namespace {

namespace fs = std::filesystem;
using vl::testing::DataDir;
using vl::testing::ReadFault;
using vl::testing::slurp;
using vl::testing::spit;

// The system's words for each fault, as each platform gives them.
#ifdef _WIN32
constexpr char kDiskFull[] = "There is not enough space on the disk. (os error 112)";
constexpr char kReadOnly[] = "The media is write protected. (os error 19)";
constexpr char kDenied[] = "Access is denied. (os error 5)";
constexpr char kInUse[] =
    "The process cannot access the file because it is being used by another process. (os error 32)";
constexpr char kDiskError[] = "Data error (cyclic redundancy check). (os error 23)";
#else
constexpr char kDiskFull[] = "No space left on device (os error 28)";
constexpr char kReadOnly[] = "Read-only file system (os error 30)";
constexpr char kDenied[] = "Permission denied (os error 13)";
constexpr char kInUse[] = "Device or resource busy (os error 16)";
constexpr char kDiskError[] = "Input/output error (os error 5)";
#endif

struct Faults {
  std::optional<std::size_t> free_bytes{};  // a longer write stops there, the disk full
  const char* refuse = nullptr;             // every write and move fails with this text
  // The first `held_replaces` moves fail with this text, as while another
  // program holds the target open.
  const char* held = nullptr;
  int held_replaces = 0;
  int replaces = 0;  // moves tried
  // Another program makes a file under the name of each of the first
  // `taken_meanwhile` moves aside just before it is made.
  int taken_meanwhile = 0;
};

Faults faults;
const vl::SystemServices* real = nullptr;

vl::Status faulty_write(const fs::path& path, std::string_view bytes) {
  if (faults.refuse) return vl::make_error(faults.refuse);
  if (faults.free_bytes && bytes.size() > *faults.free_bytes) {
    // What a full disk leaves: the start of the file.
    (void)real->write_file_bytes(path, bytes.substr(0, *faults.free_bytes));
    return vl::make_error(kDiskFull);
  }
  return real->write_file_bytes(path, bytes);
}

vl::Status faulty_replace(const fs::path& from, const fs::path& to) {
  if (faults.refuse) return vl::make_error(faults.refuse);
  if (faults.held && faults.replaces++ < faults.held_replaces) return vl::make_error(faults.held);
  return real->replace_file(from, to);
}

vl::Status faulty_move_aside(const fs::path& from, const fs::path& to, bool* taken) {
  if (faults.refuse) return vl::make_error(faults.refuse);
  if (faults.taken_meanwhile > 0) {
    --faults.taken_meanwhile;
    spit(to, "theirs");
  }
  return real->move_without_replacing(from, to, taken);
}

// Installs the stand-in for the life of the object.
class FaultyFileSystem {
 public:
  explicit FaultyFileSystem(Faults f) {
    real = &vl::system_services();
    faults = f;
    services_ = *real;
    services_.write_file_bytes = faulty_write;
    services_.replace_file = faulty_replace;
    services_.move_without_replacing = faulty_move_aside;
    vl::install_system_services(services_);
  }
  ~FaultyFileSystem() { vl::install_system_services(*real); }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

 private:
  vl::SystemServices services_;
};

// Every entry below the folder with its bytes ("/" for a folder).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).generic_string();
    out[name] = e.is_directory() ? "/" : slurp(e.path());
  }
  return out;
}

const std::vector<vl::Bookmark> kPlaces = {{"Home", {47.6, -122.33}}, {"Park", {47.61, -122.34}}};

// One writer of the store: what it writes, its file and how the user hears it named.
struct Writer {
  const char* thing;
  const char* file;
  std::function<vl::Status()> write;
};

std::vector<Writer> writers() {
  vl::Area area;
  area.name = "Here";
  area.radius = 800;
  return {
      {"The bookmark", "bookmarks.json", [] { return vl::save_bookmarks(kPlaces); }},
      {"The start-location preference", "preferences.json", [] { return vl::save_preferences(true); }},
      {"The session", "session.json", [] { return vl::write_data_file("session.json", R"({"a":1})"); }},
      {"The map", "area_v9_1.00000_2.00000.json",
       [area] { return vl::save_area_cache("area_v9_1.00000_2.00000.json", area); }},
      {"The description", "wikidata_Q1.json",
       [] { return vl::save_json_cache("wikidata_Q1.json", vl::json::Value(std::string("x"))); }},
  };
}

TEST(StoreFaults, EveryFailedWriteKeepsTheOldBytesRemovesItsTemporaryAndSaysWhy) {
  struct Case {
    const char* name;
    Faults faults;
    std::function<void(const DataDir&, const char* file)> arrange;
    std::string words;
  };
  const auto old_file = [](const DataDir& d, const char* file) {
    fs::create_directories(d.path());
    spit(d / file, "old bytes");
  };
  const std::vector<Case> cases = {
      {"the disk fills during the write", {.free_bytes = 2}, old_file, "the disk is full"},
      {"the disk is already full", {.free_bytes = 0}, old_file, "the disk is full"},
      {"a read-only disk", {.refuse = kReadOnly}, old_file, "the disk is read-only"},
      {"a folder that may not be written",
       {.refuse = kDenied},
       old_file,
       "the data folder may not be written to"},
      {"a file where the data folder should be",
       {},
       [](const DataDir& d, const char*) { spit(d.path(), "old bytes"); },
       "a file stands where the data folder should be"},
      {"the data folder below a file",
       {},
       [](const DataDir& d, const char*) {
         spit(d.root() / "file", "old bytes");
         vl::testing::set_env("VANTERLOOK_DATA", (d.root() / "file" / "data").string());
       },
       "a file stands where the data folder should be"},
      {"a folder where the file should be",
       {},
       [](const DataDir& d, const char* file) {
         fs::create_directories(d / file / "inside");
         spit(d / file / "inside" / "kept.txt", "old bytes");
       },
       "a folder stands where the file should be"},
  };
  for (const Writer& w : writers()) {
    for (const Case& c : cases) {
      const std::string what = std::string(w.file) + ", " + c.name;
      DataDir dir;
      c.arrange(dir, w.file);
      // As any folder written to before has it: only temporaries in it count.
      if (fs::is_directory(dir.path())) fs::create_directories(dir / vl::kTemporaryFolderName);
      const auto before = snapshot(dir.root());
      vl::Status written = [&] {
        FaultyFileSystem fs_stand_in(c.faults);
        return w.write();
      }();
      ASSERT_FALSE(written.ok()) << what;
      EXPECT_EQ(snapshot(dir.root()), before) << what << ": the bytes on disk changed or a temporary stayed";
      const std::string sentence = vl::not_saved_sentence(w.thing, w.file, written.error());
      EXPECT_EQ(sentence, std::string(w.thing) + " was not saved: " + c.words +
                              ". The system said: " + written.error() + ".")
          << what;
    }
  }
}

TEST(StoreFaults, ACacheThatCannotBeKeptIsSaidAsSuch) {
  DataDir dir;
  FaultyFileSystem stand_in({.free_bytes = 0});
  vl::Status written = vl::write_data_file("route_foot_1.json", "{}");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(vl::not_kept_sentence("The route", "route_foot_1.json", written.error()),
            std::string("The route is not kept for offline use: the disk is full. The system said: ") +
                kDiskFull + ".");
}

// A backup tool or a virus scanner holds the file for moments: the save is
// tried again for about a second of the retries' clock, and a file held
// longer is said to be in use, the old bytes kept and no temporary left.
TEST(StoreFaults, AHeldFileIsTriedAgainAndThenSaidToBeInUse) {
  using namespace std::chrono_literals;
  struct Case {
    const char* refusal;
    int held_replaces;
    bool saved;
  };
  const Case cases[] = {
      {kInUse, 3, true},
      {kDenied, 3, true},
      {kInUse, 1000000, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.refusal) + " " + std::to_string(c.held_replaces) + " times";
    DataDir dir;
    fs::create_directories(dir.path());
    spit(dir / "bookmarks.json", "old bytes");
    const vl::testing::HeldFileClock retries;
    vl::Status written = [&] {
      FaultyFileSystem stand_in({.held = c.refusal, .held_replaces = c.held_replaces});
      return vl::save_bookmarks(kPlaces);
    }();
    EXPECT_EQ(written.ok(), c.saved) << what;
    EXPECT_GT(faults.replaces, 1) << what;
    if (c.saved) {
      EXPECT_EQ(faults.replaces, c.held_replaces + 1) << what;
      EXPECT_LT(retries.clock.slept, vl::kHeldFileRetryFor) << what;
      EXPECT_NE(slurp(dir / "bookmarks.json"), "old bytes") << what;
      continue;
    }
    // Tried again until the second had passed, and not much longer.
    EXPECT_GE(retries.clock.slept, vl::kHeldFileRetryFor) << what;
    EXPECT_LT(retries.clock.slept, vl::kHeldFileRetryFor * 3 / 2) << what;
    // The temporaries' folder stays, empty.
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{{"bookmarks.json", "old bytes"}, {"temporary", "/"}}))
        << what;
    EXPECT_EQ(
        vl::not_saved_sentence("The bookmark", "bookmarks.json", written.error()),
        std::string("The bookmark was not saved: another program is using the file. The system said: ") +
            c.refusal + ".");
  }
}

// A list that could not be read is no sign of damage: held by another
// program, or refused by the system, it is left as it is by the reader, by
// B and by the budget's check, which then knows no bookmark's map and
// removes none. Only a list that reads but does not parse is kept aside,
// beside the copy kept before.
TEST(StoreFaults, OnlyAListThatReadsButDoesNotParseIsKeptAside) {
  struct Case {
    const char* name;
    const char* read_error;  // nothing: the file reads
    std::string list;
    const char* words;  // why B was refused
  };
  const std::string home = R"([{"name":"Home","point":{"lat":1,"lon":2}}])";
  const Case cases[] = {
      {"held", vl::testing::kHeldRead, home, "another program is using the file"},
      {"locked", vl::testing::kLockedRead, home, "another program is using the file"},
      {"denied", kDenied, home, "the data folder may not be written to"},
      {"a disk error", kDiskError, home, "the disk could not be written"},
      {"damaged", nullptr, R"([{"name":)", nullptr},
  };
  for (const Case& c : cases) {
    DataDir dir;
    fs::create_directories(dir / vl::kTemporaryFolderName);
    spit(dir / "bookmarks.json", c.list);
    spit(dir / "bookmarks.json.unreadable", "earlier damage");
    spit(dir / "area_v9_1.00000_2.00000.json", "{}");
    spit(dir / "area_v9_5.00000_5.00000.json", "{}");
    // The save lock's own file, where the system has one, stands as after any save.
    ASSERT_TRUE(vl::with_save_lock([] { return vl::ok_status(); }).ok());
    const auto before = snapshot(dir.path());
    if (c.read_error != nullptr) {
      ReadFault fault("bookmarks.json", c.read_error);
      const vl::BookmarksFile file = vl::load_bookmarks();
      ASSERT_FALSE(file.places.ok()) << c.name;
      EXPECT_EQ(file.places.error(), c.read_error) << c.name;
      EXPECT_FALSE(file.missing || file.kept_aside_at_next_save) << c.name;
      const auto added = vl::add_bookmark(kPlaces[1], vl::DamagedBookmarks::kept_aside);
      ASSERT_FALSE(added.ok()) << c.name;
      EXPECT_EQ(
          vl::not_saved_sentence("The bookmark", "bookmarks.json", added.error()),
          std::string("The bookmark was not saved: ") + c.words + ". The system said: " + c.read_error + ".")
          << c.name;
      // Nothing of this run, which never saw the list, replaces it.
      const vl::Status saved = vl::save_bookmarks(kPlaces);
      ASSERT_FALSE(saved.ok()) << c.name;
      EXPECT_EQ(vl::not_saved_sentence("The bookmark", "bookmarks.json", saved.error()),
                std::string("The bookmark was not saved: the file could not be read, so it is left as it is. "
                            "The system said: ") +
                    c.read_error + ".")
          << c.name;
      EXPECT_TRUE(vl::keep_data_folder_within(0).removed.empty()) << c.name;
      EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    }
    // Once it reads, B adds to it, or keeps the damaged one aside.
    const auto added = vl::add_bookmark(kPlaces[1], vl::DamagedBookmarks::kept_aside);
    ASSERT_TRUE(added.ok()) << c.name;
    EXPECT_EQ(added->earlier_list_kept_aside, c.read_error == nullptr) << c.name;
    EXPECT_EQ(slurp(dir / "bookmarks.json.unreadable"), "earlier damage") << c.name;
    if (c.read_error == nullptr) {
      EXPECT_EQ(slurp(dir / "bookmarks.json.2.unreadable"), c.list) << c.name;
      EXPECT_EQ(*vl::load_bookmarks().places, std::vector<vl::Bookmark>{kPlaces[1]});
    } else {
      EXPECT_FALSE(fs::exists(dir / "bookmarks.json.2.unreadable")) << c.name;
      EXPECT_EQ(*vl::load_bookmarks().places, (std::vector<vl::Bookmark>{{"Home", {1, 2}}, kPlaces[1]}));
    }
  }
}

TEST(StoreFaults, AnUnreadableUserFileIsKeptAsideBeforeItsNameIsWritten) {
  const std::vector<std::pair<const char*, std::string>> damages = {
      {"truncated", R"([{"name":"Home","point":{"lat":47.6,)"},
      {"binary", std::string("\x00\x01\x02\x89PNG", 8)},
      {"invalid UTF-8", "[{\"name\":\"Caf\xe9\",\"point\":{\"lat\":1,\"lon\":2}}]"},
      {"wrong types", R"([{"name":7,"point":{"lat":"north","lon":2}}])"},
      {"not a list", R"({"name":"Home"})"},
      {"NaN", R"([{"name":"Home","point":{"lat":NaN,"lon":2}}])"},
      {"a huge number", R"([{"name":"Home","point":{"lat":1e999,"lon":2}}])"},
  };
  for (const auto& [name, damage] : damages) {
    DataDir dir;
    fs::create_directories(dir.path());
    spit(dir / "bookmarks.json", damage);
    const vl::BookmarksFile file = vl::load_bookmarks();
    ASSERT_FALSE(file.places.ok()) << name;
    EXPECT_FALSE(file.missing) << name;
    EXPECT_EQ(slurp(dir / "bookmarks.json"), damage) << name << ": reading changed the file";
    ASSERT_TRUE(vl::save_bookmarks({kPlaces[0]}).ok()) << name;
    EXPECT_EQ(slurp(dir / "bookmarks.json.unreadable"), damage) << name;
    const vl::BookmarksFile now = vl::load_bookmarks();
    ASSERT_TRUE(now.places.ok()) << name;
    EXPECT_EQ(*now.places, std::vector<vl::Bookmark>{kPlaces[0]}) << name;
    // The next save of a file that reads well keeps no further copy.
    ASSERT_TRUE(vl::save_bookmarks(kPlaces).ok());
    EXPECT_EQ(slurp(dir / "bookmarks.json.unreadable"), damage) << name;
  }
}

// A second damaged list never replaces the first one kept aside: each is
// kept under the next free number, a name taken meanwhile passed by.
TEST(StoreFaults, EachDamagedFileIsKeptUnderANameOfItsOwnAndAMendedOneIsNot) {
  DataDir dir;
  fs::create_directories(dir / "bookmarks.json.2.unreadable" / "inside");
  // Look-alikes that no keep-aside makes.
  for (const char* other : {"bookmarks.json.02.unreadable", "bookmarks.json.x.unreadable",
                            "bookmarks.jsonl.unreadable", "bookmarks.json.unreadable.tmp"})
    spit(dir / other, "other");
  struct Step {
    const char* damage;
    int taken_meanwhile;
    const char* said_before;  // the name a sentence before the save gives
    const char* kept_as;
  };
  const Step steps[] = {
      {"first damage", 0, "bookmarks.json.unreadable", "bookmarks.json.unreadable"},
      {"second damage!", 1, "bookmarks.json.3.unreadable", "bookmarks.json.4.unreadable"},
      {"third", 0, "bookmarks.json.5.unreadable", "bookmarks.json.5.unreadable"},
  };
  for (const Step& step : steps) {
    spit(dir / "bookmarks.json", step.damage);
    ASSERT_TRUE(vl::load_bookmarks().kept_aside_at_next_save) << step.damage;
    EXPECT_EQ(vl::unreadable_name("bookmarks.json"), step.said_before);
    {
      FaultyFileSystem stand_in({.taken_meanwhile = step.taken_meanwhile});
      ASSERT_TRUE(vl::save_bookmarks({}).ok()) << step.damage;
    }
    EXPECT_EQ(vl::last_kept_aside_name("bookmarks.json"), step.kept_as);
    EXPECT_EQ(slurp(dir / step.kept_as), step.damage);
  }
  EXPECT_EQ(slurp(dir / "bookmarks.json.unreadable"), "first damage");
  EXPECT_EQ(slurp(dir / "bookmarks.json.3.unreadable"), "theirs");
  EXPECT_TRUE(fs::is_directory(dir / "bookmarks.json.2.unreadable" / "inside"));
  const std::vector<std::string> kept = {"bookmarks.json.unreadable", "bookmarks.json.3.unreadable",
                                         "bookmarks.json.4.unreadable", "bookmarks.json.5.unreadable"};
  EXPECT_EQ(vl::kept_aside_names("bookmarks.json"), kept);

  // Mended by the user after it was read: the mended file is the one replaced.
  spit(dir / "bookmarks.json", "fourth damage");
  (void)vl::load_bookmarks();
  spit(dir / "bookmarks.json", R"([{"name":"Home","point":{"lat":1,"lon":2}}])");
  ASSERT_TRUE(vl::save_bookmarks({}).ok());
  EXPECT_EQ(vl::kept_aside_names("bookmarks.json"), kept);
  EXPECT_EQ(slurp(dir / "bookmarks.json"), "[]");
}

TEST(StoreFaults, WhenTheUnreadableFileCannotBeMovedAsideNothingIsWritten) {
  DataDir dir;
  fs::create_directories(dir.path());
  spit(dir / "bookmarks.json", "damage");
  (void)vl::load_bookmarks();
  {
    FaultyFileSystem stand_in({.refuse = kDenied});
    EXPECT_FALSE(vl::save_bookmarks(kPlaces).ok());
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"bookmarks.json", "damage"}}));
  // Still marked: the next save keeps it.
  ASSERT_TRUE(vl::save_bookmarks(kPlaces).ok());
  EXPECT_EQ(slurp(dir / "bookmarks.json.unreadable"), "damage");
}

TEST(StoreFaults, ReadersAcceptALeadingByteOrderMark) {
  DataDir dir;
  fs::create_directories(dir.path());
  const std::string bom = "\xEF\xBB\xBF";
  spit(dir / "bookmarks.json", bom + R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}}])");
  const vl::BookmarksFile file = vl::load_bookmarks();
  ASSERT_TRUE(file.places.ok()) << file.places.error();
  EXPECT_EQ(file.places->size(), 1u);
  spit(dir / "wikidata_Q9.json", bom + R"({"a":1})");
  ASSERT_TRUE(vl::load_json_cache("wikidata_Q9.json").ok());
  spit(dir / "session.json", bom + "{}");
  EXPECT_EQ(vl::read_data_file("session.json").value(), "{}");
  // Only one mark is the editor's; a second is the file's own text.
  spit(dir / "bookmarks.json", bom + bom + "[]");
  EXPECT_FALSE(vl::load_bookmarks().places.ok());
}

TEST(StoreFaults, BookmarksOutsideTheValidRangeAreSkippedAndTheOthersKept) {
  DataDir dir;
  fs::create_directories(dir.path());
  spit(dir / "bookmarks.json", R"([{"name":"North of the map","point":{"lat":95,"lon":0}},)"
                               R"({"name":"Home","point":{"lat":47.6,"lon":-122.33}},)"
                               R"({"name":"Past the date line","point":{"lat":0,"lon":180.5}}])");
  const vl::BookmarksFile file = vl::load_bookmarks();
  ASSERT_TRUE(file.places.ok()) << file.places.error();
  EXPECT_EQ(*file.places, std::vector<vl::Bookmark>{kPlaces[0]});
  ASSERT_TRUE(vl::add_bookmark(kPlaces[1]).ok());
  EXPECT_EQ(*vl::load_bookmarks().places, kPlaces);
}

TEST(StoreFaults, StaleTemporariesOfTheStoreAreRemovedAtStartUp) {
  DataDir dir;
  const fs::path temporaries = dir / vl::kTemporaryFolderName;
  fs::create_directories(temporaries);
  const std::string own = "session.json." + std::to_string(vl::current_process_id()) + ".tmp";
  struct Entry {
    std::string name;
    bool old;
    bool removed;
  };
  const std::vector<Entry> entries = {
      {own, false, true},
      {"bookmarks.json.4242.tmp", true, true},
      {"area_v9_1.00000_2.00000.json.77.tmp", true, true},
      {"bookmarks.json.4243.tmp", false, false},  // another running copy's, maybe
      {"notes.tmp", true, false},
      {"bookmarks.json.12a.tmp", true, false},
      {"bookmarks.json.tmp", true, false},
      {"bookmarks.json", true, false},
  };
  for (const Entry& e : entries) {
    spit(temporaries / e.name, "x");
    if (e.old)
      fs::last_write_time(temporaries / e.name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  fs::create_directories(temporaries / "folder.json.4242.tmp");
  // Beside the files, where no write of this program leaves one, none is looked for.
  spit(dir / "bookmarks.json.4242.tmp", "x");
  fs::last_write_time(dir / "bookmarks.json.4242.tmp",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  vl::remove_stale_temporaries();
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(temporaries / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(temporaries / "folder.json.4242.tmp"));
  EXPECT_TRUE(fs::exists(dir / "bookmarks.json.4242.tmp"));
}

}  // namespace
