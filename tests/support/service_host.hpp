#pragma once

// The fake services as the HTTP tests meet them: in-process natively, and
// under Wine the native `fake-services` program, started by the test, so the
// Windows client talks to a real Unix server. Replies are scripted up front.

#include <memory>
#include <string>
#include <vector>

#include "support/fake_services.hpp"

namespace vl::testing {

struct Script {
  std::string path;
  ScriptedReply reply;
};

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  virtual std::string base_url() const = 0;  // "http://127.0.0.1:PORT"
  // The kit's fault server (support/fake_services_faults.hpp), started beside it.
  virtual std::string fault_url() const = 0;
  // Every request received so far, in arrival order.
  virtual std::vector<RecordedRequest> requests() const = 0;

  static std::unique_ptr<ServiceHost> start(const std::vector<Script>& scripts);
};

}  // namespace vl::testing
