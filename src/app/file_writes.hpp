#pragma once

// Saves that would hold the keys: a whole map serialised and synced to the
// disk takes longer than a key may. The program hands them to a thread of
// their own, one after another in the order given; what follows a save (the
// sentence, the next file) runs on the user-interface thread from the tick.
// Without that thread, as in the tests and the script driver, a save runs
// at once and what follows it too.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace vl::ui {

struct AppState;

class FileWrites {
 public:
  using Work = std::function<Status()>;
  using Done = std::function<void(AppState&, const Status&)>;

  FileWrites();
  // Waits for the save in progress and those handed over; what follows them
  // is left undone, since the state it needs is going away.
  ~FileWrites();
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;

  void submit(Work work, Done done);
  // Runs what follows each finished save, in the order they were given.
  void deliver(AppState& state);
  // Waits until every save handed over is finished, then delivers.
  void finish(AppState& state);

 private:
  struct Finished {
    Done done;
    Status status;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Work, Done>> waiting_;
  std::vector<Finished> finished_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Runs `work` on the state's save thread, or at once when it has none;
// `done` follows on the user-interface thread with what `work` returned.
void write_off_the_keys(AppState& state, FileWrites::Work work, FileWrites::Done done);

// The tick's share: what follows each save finished since the last tick.
void deliver_file_writes(AppState& state);

// At exit: every save handed over is finished and followed.
void finish_file_writes(AppState& state);

}  // namespace vl::ui
