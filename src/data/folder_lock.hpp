#pragma once

// Who may write the data folder: one copy of the program per folder, and
// the read-change-write saves of files that another program may write too
// (bookmarks, settings, the session) one at a time.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.hpp"

namespace vl {

// The locks' names in the data folder (natively files there; on Windows
// only the names of the locks).
inline constexpr char kCopyLockFileName[] = "vanterlook.lock";
inline constexpr char kSaveLockFileName[] = "saving.lock";

// A lock of the data folder: its name in the folder, spelt as every file of
// the folder is. The system keys the lock on the folder itself, not on the
// spelling (take_lock), so that every spelling of one folder names one lock.
std::filesystem::path data_folder_lock_path(std::string_view lock_file_name);

enum class FolderClaim {
  ours,           // this process holds the folder until it ends
  another_copy,   // another copy of the program holds it
  not_claimable,  // the system could not tell (no lock there): run as before
};
// Claims the data folder for this process without waiting; nothing in the
// folder is read or written first.
FolderClaim claim_data_folder();
// Lets the claim go (tests: a second copy of the same process).
void release_data_folder();
// Brings the window of the copy that holds the data folder to the front;
// false when none was found.
bool show_copy_holding_data_folder();

// Runs `update` (a read of a file, its change and its write) while this
// process holds the data folder's save lock, which another process or
// thread doing the same waits for. When the lock stays held for seconds the
// update is not run and the error says that another program is using the
// file; a lock the system cannot make (a folder that may not be written)
// runs it unlocked, and its write then fails with its own cause.
Status with_save_lock(const std::function<Status()>& update);

// How long a save waits for the lock while another holder has it: long
// enough for any save of another copy or program to finish. A test that
// holds the lock past the wait sets a shorter one.
inline constexpr std::chrono::milliseconds kSaveLockWait{5000};
std::chrono::milliseconds save_lock_wait();
void set_save_lock_wait(std::chrono::milliseconds wait);

}  // namespace vl
