/*
 * Runs saves one at a time on a worker thread and keeps each result until deliver runs its
 * follow-up on the caller's thread. Work passes from the waiting queue to the finished list, both
 * guarded by one mutex; one condition variable wakes the worker and finish alike. When the state
 * has no worker, the save and its follow-up run at once.
 */
#include "app/file_writes.hpp"

#include <exception>

#include "app/app_state.hpp"

namespace vl::ui {

// The thread starts here, so thread_ must stay the last member: run() uses the mutex, the queue
// and the flags at once.
FileWrites::FileWrites() : thread_([this] { run(); }) {}

FileWrites::~FileWrites() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FileWrites::submit(Work work, Done done) {
  {
    std::lock_guard lock(mutex_);
    waiting_.emplace_back(std::move(work), std::move(done));
  }
  changed_.notify_all();
}

void FileWrites::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
    // Saves already handed over are still made: they hold the user's data.
    if (waiting_.empty()) return;
    auto [work, done] = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    Status status = make_error("The save could not be made.");
    try {
      status = work();
    } catch (const std::exception&) {
      // Out of memory while serialising: said as a failed save.
    }
    lock.lock();
    busy_ = false;
    finished_.push_back({std::move(done), std::move(status)});
    changed_.notify_all();
  }
}

void FileWrites::deliver(AppState& state) {
  std::vector<Finished> finished;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock and run without it, so a follow-up may itself submit a save.
    finished.swap(finished_);
  }
  for (Finished& f : finished) f.done(state, f.status);
}

void FileWrites::finish(AppState& state) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
  }
  deliver(state);
}

void write_off_the_keys(AppState& state, FileWrites::Work work, FileWrites::Done done) {
  if (state.file_writes) {
    state.file_writes->submit(std::move(work), std::move(done));
    return;
  }
  const Status status = work();
  done(state, status);
}

void deliver_file_writes(AppState& state) {
  if (state.file_writes) state.file_writes->deliver(state);
}

void finish_file_writes(AppState& state) {
  if (state.file_writes) state.file_writes->finish(state);
}

}  // namespace vl::ui
