#pragma once

// A location service that answers as it is told, for the tests and the
// script driver: a failed start, or an access answer and a position.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "screens/pc_location.hpp"

namespace vl::testing {

class ScriptedPcLocation : public ui::PcLocationService {
 public:
  std::optional<std::string> start_error;  // the start fails with this text
  Result<bool> access = true;
  Result<Point> position = Point{};

  Result<std::unique_ptr<ui::PendingPcLocation>> request_access() override {
    if (start_error) return make_error(*start_error);
    ++unfinished_;
    return std::unique_ptr<ui::PendingPcLocation>(std::make_unique<Pending>(*this));
  }

  // Until every request started has sent its reply; false when one has not
  // within the time a stuck thread is given.
  [[nodiscard]] bool wait_for_replies() const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (unfinished_ > 0) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int threads_entered() const { return entered_; }

 private:
  class Pending : public ui::PendingPcLocation {
   public:
    explicit Pending(ScriptedPcLocation& owner)
        : owner_(owner), access_(owner.access), position_(owner.position) {}
    // The thread drops its inputs after it has sent its reply.
    ~Pending() override { --owner_.unfinished_; }
    void enter_thread() override { ++owner_.entered_; }
    Result<bool> wait_for_access() override { return access_; }
    Result<Point> take_position() override { return position_; }

   private:
    ScriptedPcLocation& owner_;
    Result<bool> access_;
    Result<Point> position_;
  };

  std::atomic<int> unfinished_{0};
  std::atomic<int> entered_{0};
};

}  // namespace vl::testing
