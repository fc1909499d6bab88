#pragma once

// The data folder's save lock kept by another holder, a thread of its own,
// while the object lives; the saves meanwhile wait no time for it, so each
// finds it held past its wait without the test sleeping.

#include <chrono>
#include <future>
#include <thread>

#include "data/folder_lock.hpp"
#include "data/system.hpp"

namespace vl::testing {

class HeldSaveLock {
 public:
  HeldSaveLock() : wait_before_(save_lock_wait()) {
    set_save_lock_wait(std::chrono::milliseconds(0));
    std::promise<bool> taken;
    std::future<bool> answer = taken.get_future();
    // Let go on the thread that took it, as a lock of the system must be.
    holder_ = std::thread([&taken, done = done_.get_future()] {
      LockAttempt attempt = take_lock(data_folder_lock_path(kSaveLockFileName), std::chrono::milliseconds(0));
      taken.set_value(attempt.held != nullptr);
      done.wait();
    });
    taken_ = answer.get();
  }
  ~HeldSaveLock() {
    done_.set_value();
    holder_.join();
    set_save_lock_wait(wait_before_);
  }
  HeldSaveLock(const HeldSaveLock&) = delete;
  HeldSaveLock& operator=(const HeldSaveLock&) = delete;

  // False when the lock could not be taken: the test then proves nothing.
  bool taken() const { return taken_; }

 private:
  std::chrono::milliseconds wait_before_;
  std::promise<void> done_;
  std::thread holder_;
  bool taken_ = false;
};

}  // namespace vl::testing
