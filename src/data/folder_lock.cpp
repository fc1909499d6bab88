/*
 * Two named locks in the data folder. The copy lock is tried once without waiting and then kept in
 * a process-wide Claim until it is released; the save lock is taken for the length of one update
 * and waits up to a time that can be set. Both take their path from data_folder_lock_path.
 */
#include "data/folder_lock.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "data/atomic_write.hpp"
#include "data/system.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

std::atomic<std::chrono::milliseconds::rep> save_wait_ms{kSaveLockWait.count()};

struct Claim {
  std::mutex guard;
  // Owning the object is holding the lock; resetting it lets the lock go.
  std::unique_ptr<HeldLock> held;
};
Claim& claim() {
  static auto& c = *new Claim;
  return c;
}

}  // namespace

fs::path data_folder_lock_path(std::string_view lock_file_name) {
  fs::path dir = resolve_data_dir();
  if (dir.empty()) dir = ".";
  return dir / fs::path(std::u8string(lock_file_name.begin(), lock_file_name.end()));
}

// A repeated call finds the held lock and answers `ours` without taking it again, as the mutex
// lets one thread at a time through.
FolderClaim claim_data_folder() {
  Claim& c = claim();
  std::lock_guard lock(c.guard);
  if (c.held) return FolderClaim::ours;
  LockAttempt attempt = take_lock(data_folder_lock_path(kCopyLockFileName), std::chrono::milliseconds(0));
  if (attempt.held) {
    c.held = std::move(attempt.held);
    return FolderClaim::ours;
  }
  return attempt.held_elsewhere ? FolderClaim::another_copy : FolderClaim::not_claimable;
}

void release_data_folder() {
  Claim& c = claim();
  std::lock_guard lock(c.guard);
  c.held.reset();
}

bool show_copy_holding_data_folder() { return show_lock_holder(data_folder_lock_path(kCopyLockFileName)); }

std::chrono::milliseconds save_lock_wait() { return std::chrono::milliseconds(save_wait_ms.load()); }

void set_save_lock_wait(std::chrono::milliseconds wait) { save_wait_ms.store(wait.count()); }

Status with_save_lock(const std::function<Status()>& update) {
  LockAttempt attempt = take_lock(data_folder_lock_path(kSaveLockFileName), save_lock_wait());
  // Only a lock held elsewhere stops the update. `attempt` lives until the return, so the lock
  // covers the whole of `update`.
  if (!attempt.held && attempt.held_elsewhere) return make_error(attempt.error);
  return update();
}

}  // namespace vl
