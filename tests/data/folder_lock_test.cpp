// One copy of the program per data folder, and the read-change-write saves
// that two writers make at once.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/format.hpp"
#include "data/bookmarks.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "data/write_failure.hpp"
#include "support/data_dir.hpp"
#include "support/held_save_lock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vl::testing::DataDir;

// An attempt at the lock made while `spelling` names the data folder.
bool lock_may_be_taken(const char* lock_name, const std::string& spelling) {
  vl::testing::set_env("VANTERLOOK_DATA", spelling);
  return vl::take_lock(vl::data_folder_lock_path(lock_name), 0ms).held != nullptr;
}

// The system's own other names of the folder.
std::vector<std::string> other_spellings(const fs::path& folder) {
#ifdef _WIN32
  std::wstring short_name(MAX_PATH, L'\0');
  short_name.resize(GetShortPathNameW(folder.c_str(), short_name.data(), MAX_PATH));
  EXPECT_NE(fs::path(short_name), folder) << "no short name apart";
  const std::string whole = folder.string();
  return {fs::path(short_name).string(), "\\\\?\\" + whole, whole + ".", whole + " "};
#else
  const fs::path link = folder.parent_path() / "link";
  fs::create_directory_symlink(folder, link);
  return {link.string(), (link / ".").string()};
#endif
}

TEST(OneCopy, ASecondClaimOfTheFolderOrItsSaveLockIsRefusedHoweverTheFolderIsSpelt) {
  DataDir dir("a data folder");  // a long name, which has a short one apart
  fs::create_directories(dir.path());
  ASSERT_EQ(vl::claim_data_folder(), vl::FolderClaim::ours);
  const vl::LockAttempt saving = vl::take_lock(vl::data_folder_lock_path(vl::kSaveLockFileName), 0ms);
  ASSERT_TRUE(saving.held);
  const std::string data = dir.path().string();
  const std::string other = (dir.root() / "other").string();
  struct Case {
    std::string spelling;
    bool starts;
  };
  std::vector<Case> cases = {
      {data, false},
      {data + "/", false},
      {(dir.root() / "." / "a data folder").string(), false},
      {(dir.root() / "other" / ".." / "a data folder").string(), false},
      {other, true},  // another folder has no copy yet
  };
  for (const std::string& spelling : other_spellings(dir.path())) cases.push_back({spelling, false});
  for (const Case& c : cases) {
    EXPECT_EQ(lock_may_be_taken(vl::kCopyLockFileName, c.spelling), c.starts) << c.spelling;
    EXPECT_EQ(lock_may_be_taken(vl::kSaveLockFileName, c.spelling), c.starts) << c.spelling;
  }
  vl::testing::set_env("VANTERLOOK_DATA", data);
  // Gone with the first copy.
  vl::release_data_folder();
  EXPECT_TRUE(lock_may_be_taken(vl::kCopyLockFileName, data));
  EXPECT_EQ(vl::claim_data_folder(), vl::FolderClaim::ours);
  vl::release_data_folder();
}

#ifndef _WIN32
// The exit code of a child process that claims the folder as a fresh start
// would: 0 when it may start.
int claim_in_another_process() {
  const pid_t child = fork();
  if (child == 0) _exit(vl::take_lock(vl::data_folder_lock_path(vl::kCopyLockFileName), 0ms).held ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OneCopy, AnotherProcessMayNotClaimTheFolderUntilTheFirstLetsGo) {
  DataDir dir;
  ASSERT_EQ(vl::claim_data_folder(), vl::FolderClaim::ours);
  EXPECT_EQ(claim_in_another_process(), 1);
  vl::release_data_folder();
  EXPECT_EQ(claim_in_another_process(), 0);
}
#endif

// Names of every bookmark in the list on the disk.
std::set<std::string> saved_names() {
  const vl::BookmarksFile file = vl::load_bookmarks();
  std::set<std::string> names;
  if (file.places) {
    for (const vl::Bookmark& place : *file.places) names.insert(place.name);
  }
  return names;
}

void add_bookmarks(const std::string& writer, int count) {
  for (int i = 0; i < count; ++i) {
    const vl::Bookmark place{writer + " " + vl::format_int(i), {47.6 + i * 1e-4, -122.33}};
    ASSERT_TRUE(vl::add_bookmark(place).ok()) << place.name;
  }
}

TEST(SavesThatMeet, BookmarksAddedByTwoWritersAtOnceAreAllKept) {
  DataDir dir;
  constexpr int kEach = 200;
  std::thread first(add_bookmarks, "first", kEach);
  std::thread second(add_bookmarks, "second", kEach);
  first.join();
  second.join();
  const std::set<std::string> names = saved_names();
  EXPECT_EQ(names.size(), 2u * kEach);
  EXPECT_TRUE(names.contains("first 199") && names.contains("second 199"));
}

// Another holder keeps the save lock past the wait: nothing is read or
// written, the sentence says another program is using the file, and the
// same save goes ahead once the holder lets go.
TEST(SavesThatMeet, ASaveWhileAnotherHolderKeepsTheLockPastItsWaitIsRefusedAndSaid) {
  DataDir dir;
  add_bookmarks("before", 1);
  const std::string before = vl::testing::slurp(dir / vl::kBookmarksFileName);
  std::optional<vl::testing::HeldSaveLock> held(std::in_place);
  ASSERT_TRUE(held->taken());
  bool ran = false;
  EXPECT_FALSE(vl::with_save_lock([&] {
    ran = true;
    return vl::ok_status();
  }));
  EXPECT_FALSE(ran);
  const vl::Bookmark place{"during", {47.6, -122.33}};
  const auto refused = vl::add_bookmark(place);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(
      vl::not_saved_sentence("The bookmark", vl::kBookmarksFileName, refused.error())
          .starts_with("The bookmark was not saved: another program is using the file. The system said: "))
      << refused.error();
  EXPECT_EQ(vl::testing::slurp(dir / vl::kBookmarksFileName), before);
  held.reset();
  ASSERT_TRUE(vl::add_bookmark(place).ok());
  EXPECT_EQ(saved_names(), (std::set<std::string>{"before 0", "during"}));
}

#ifndef _WIN32
TEST(SavesThatMeet, BookmarksAddedByTwoProcessesAtOnceAreAllKept) {
  DataDir dir;
  constexpr int kEach = 200;
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < kEach; ++i) {
      if (!vl::add_bookmark({"child " + vl::format_int(i), {47.6, -122.33}}).ok()) _exit(1);
    }
    _exit(0);
  }
  add_bookmarks("parent", kEach);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::set<std::string> names = saved_names();
  EXPECT_EQ(names.size(), 2u * kEach);
}
#endif

}  // namespace
