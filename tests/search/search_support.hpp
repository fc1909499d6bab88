#pragma once

// What the place-search and reverse-lookup tests share: a worker context
// whose clock only moves when a pacing step sleeps, and a transport that
// records each exchange instead of sending it.

#include <memory>
#include <mutex>
#include <vector>

#include "data/http.hpp"
#include "data/worker_context.hpp"

namespace vl::testing {

class ManualClock final : public MonotonicClock {
 public:
  time_point now() override { return now_; }
  void sleep_for(duration d) override {
    slept += d;
    now_ += d;
  }
  duration slept{0};

 private:
  time_point now_{std::chrono::hours(1)};
};

class RecordingTransport final : public HttpTransport {
 public:
  explicit RecordingTransport(HttpResult answer = HttpFailure{HttpFailureKind::Connection, 0, {}})
      : answer_(std::move(answer)) {}
  HttpResult perform(const HttpExchange& exchange) override {
    std::lock_guard lock(mutex_);
    exchanges_.push_back(exchange);
    return answer_;
  }
  std::vector<HttpExchange> exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
  }

 private:
  HttpResult answer_;
  mutable std::mutex mutex_;
  std::vector<HttpExchange> exchanges_;
};

// A context on the real platform client (for the fake services) or on a
// recording transport, paced by its own manual clock.
struct TestContext {
  ManualClock clock;
  WorkerContext context;
  std::shared_ptr<RecordingTransport> recorder;

  explicit TestContext(bool google_mode = false) {
    auto built = build_http_client();
    if (built) context.client = built.value();
    context.clock = &clock;
    context.google_mode = google_mode;
  }
  static std::unique_ptr<TestContext> recording(bool google_mode = false,
                                                HttpResult answer = HttpFailure{
                                                    HttpFailureKind::Connection, 0, {}}) {
    auto t = std::make_unique<TestContext>(google_mode);
    t->recorder = std::make_shared<RecordingTransport>(std::move(answer));
    t->context.client = std::make_shared<HttpClient>(t->recorder);
    return t;
  }
};

}  // namespace vl::testing
