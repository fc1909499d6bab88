#pragma once

// What the platform gives the program for one position fix of the PC itself
// (the Windows Runtime's location service; a stand-in in tests).

#include <memory>

#include "common/point.hpp"
#include "common/result.hpp"

namespace vl::ui {

// An access request on its way. Its calls after the start run on the
// PC-location thread, in this order; each failure is the system's error text.
class PendingPcLocation {
 public:
  virtual ~PendingPcLocation() = default;
  // Prepares the thread for the service; a failure is ignored.
  virtual void enter_thread() = 0;
  // Waits as long as it takes for the answer: whether access is allowed.
  virtual Result<bool> wait_for_access() = 0;
  // One position, waited for as long as it takes.
  virtual Result<Point> take_position() = 0;
};

class PcLocationService {
 public:
  virtual ~PcLocationService() = default;
  // Starts asking for access without waiting for the answer.
  virtual Result<std::unique_ptr<PendingPcLocation>> request_access() = 0;
};

}  // namespace vl::ui
