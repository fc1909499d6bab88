#pragma once

// A local HTTP server on 127.0.0.1 standing in for every outside service in
// tests. It serves fixture files by path, answers scripted replies (status,
// body, delay) and records every request it receives.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // raw, with its query string
  std::string path;    // without the query string
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First header of that name, compared ignoring ASCII case; empty when absent.
  std::string header(const std::string& name) const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
  std::vector<std::pair<std::string, std::string>> headers{};  // extra reply headers (Location, ...)
};

inline ScriptedReply reply(int status, std::string body = {}, std::chrono::milliseconds delay = {}) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  r.delay = delay;
  return r;
}

class FakeServices {
 public:
  // Starts listening on a free port of 127.0.0.1; throws when it cannot.
  FakeServices();
  ~FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT"

  // Files below `folder` answer under `url_prefix`: "/tiles" + "/16/1/2.json".
  void serve_folder(const std::string& url_prefix, const std::filesystem::path& folder);
  // Every request to `path` (without query) gets this reply, until replaced.
  void script(const std::string& path, ScriptedReply reply);
  // One-shot replies for `path`, used in order before any script() reply.
  void script_once(const std::string& path, ScriptedReply reply);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear_requests();
  // Waits until at least `count` requests arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Called on the server's thread after each request is recorded.
  void on_request(std::function<void(const RecordedRequest&)> observer);

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::testing
