#pragma once

// What the place-search and reverse-lookup tests share: a worker context
// whose clock only moves when a pacing step sleeps, and a transport that
// records each exchange instead of sending it.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "support/manual_clock.hpp"

namespace vl::testing {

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

// A Photon feature at "[lon, lat]" with the given properties object.
inline std::string feature(const std::string& coordinates, const std::string& properties) {
  return R"({"type":"Feature","geometry":{"type":"Point","coordinates":)" + coordinates +
         R"(},"properties":)" + properties + "}";
}

inline std::string feature_collection(const std::vector<std::string>& features) {
  std::string out = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) out += (i ? "," : "") + features[i];
  return out + "]}";
}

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
    context.unix_seconds = [] { return std::int64_t{1'800'000'000}; };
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
