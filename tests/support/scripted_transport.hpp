#pragma once

// An HTTP transport that answers the exchanges in turn, with a connection
// failure once the answers run out, and keeps the exchanges.

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "data/http.hpp"

namespace vl::testing {

class ScriptedTransport final : public HttpTransport {
 public:
  HttpResult perform(const HttpExchange& exchange) override {
    std::lock_guard lock(mutex_);
    exchanges.push_back(exchange);
    if (answers.empty()) return HttpFailure{HttpFailureKind::Connection, 0, {}};
    HttpResult next = answers.front();
    answers.pop_front();
    return next;
  }
  void answer(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    answers.push_back(r);
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const HttpExchange& e : exchanges) out.push_back(e.url);
    return out;
  }

  std::deque<HttpResult> answers;
  std::vector<HttpExchange> exchanges;

 private:
  mutable std::mutex mutex_;
};

}  // namespace vl::testing
