#pragma once

// What the Google tests share: a worker context in Google mode whose client
// answers from a queue of scripted results and records every exchange, the
// test key in VANTERLOOK_GOOGLE_KEY, and small builders of reply texts.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "support/environment.hpp"

namespace vl::testing {

inline constexpr char kTestGoogleKey[] = "SENTINEL-GOOGLE-KEY-7d2e";

inline GoogleHosts test_google_hosts() {
  return {"https://places.test", "https://geocoding.test", "https://routes.test"};
}

// Answers each exchange with the next scripted result, then with the last
// one again; records every exchange as the platform would perform it.
class QueueTransport final : public HttpTransport {
 public:
  HttpResult perform(const HttpExchange& exchange) override {
    std::lock_guard lock(mutex_);
    exchanges_.push_back(exchange);
    if (answers_.size() > 1) {
      HttpResult next = answers_.front();
      answers_.pop_front();
      return next;
    }
    if (answers_.empty()) return HttpFailure{HttpFailureKind::Connection, 0, {}};
    return answers_.front();
  }
  void push(HttpResult answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  std::vector<HttpExchange> exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<HttpResult> answers_;
  std::vector<HttpExchange> exchanges_;
};

inline HttpResult json_reply(std::string body, int status = 200) {
  return HttpResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

struct GoogleContext {
  std::shared_ptr<QueueTransport> transport = std::make_shared<QueueTransport>();
  WorkerContext context;

  GoogleContext() {
    context.client = std::make_shared<HttpClient>(transport);
    context.google_mode = true;
    context.google_hosts = test_google_hosts();
    set_env("VANTERLOOK_GOOGLE_KEY", kTestGoogleKey);
  }
  ~GoogleContext() { unset_env("VANTERLOOK_GOOGLE_KEY"); }
  GoogleContext& then(HttpResult answer) {
    transport->push(std::move(answer));
    return *this;
  }
  GoogleContext& then_json(std::string body, int status = 200) {
    return then(json_reply(std::move(body), status));
  }
  std::vector<HttpExchange> sent() const { return transport->exchanges(); }
};

// The value of the first header of that name, exactly; empty when absent.
inline std::string header_of(const HttpExchange& e, const std::string& name) {
  for (const auto& [key, value] : e.headers) {
    if (key == name) return value;
  }
  return {};
}

// One place of a Places reply.
inline std::string google_place(const std::string& id, const std::string& name, double lat, double lon,
                                const std::string& type = "", const std::string& address = "") {
  std::string out = "{";
  if (!id.empty()) out += R"("id":")" + id + R"(",)";
  out += R"("displayName":{"text":")" + name + R"("},"location":{"latitude":)" + format_shortest(lat) +
         R"(,"longitude":)" + format_shortest(lon) + "}";
  if (!type.empty()) out += R"(,"primaryType":")" + type + '"';
  if (!address.empty()) out += R"(,"formattedAddress":")" + address + '"';
  return out + "}";
}

inline std::string places_reply(const std::vector<std::string>& places) {
  std::string out = R"({"places":[)";
  for (std::size_t i = 0; i < places.size(); ++i) out += (i ? "," : "") + places[i];
  return out + "]}";
}

}  // namespace vl::testing
