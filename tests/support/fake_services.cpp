/*
 * Runs an HTTP server on a background thread and answers GET, POST, PUT and DELETE through one
 * handler. The handler records the request, picks an answer, wakes waiting tests, calls the
 * observer and only then replies. A queued one-shot reply wins over a standing script, a script
 * over a file from a served folder, and 404 is the last resort. One mutex guards the records and
 * tables, because tests change them while server threads read them.
 */
#include "support/fake_services.hpp"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace vl::testing {

namespace {

bool iequals(const std::string& a, const std::string& b) {
  // The cast matters because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string content_type_for(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".html") return "text/html";
  return "text/plain";
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return {};
}

struct FakeServices::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Filled in by the socket options callback during binding, and used there only outside Windows.
  socket_t listener = INVALID_SOCKET;

  // Mutable so that const readers such as requests() can lock it.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<RecordedRequest> recorded;
  std::map<std::string, ScriptedReply> scripts;
  std::map<std::string, std::deque<ScriptedReply>> once;
  std::vector<std::pair<std::string, std::filesystem::path>> folders;
  std::function<void(const RecordedRequest&)> observer;

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;

    // The answer is copied out under the lock and sent after releasing it, so a delayed reply does
    // not hold up parallel requests.
    std::optional<ScriptedReply> reply;
    std::optional<std::filesystem::path> file;
    {
      std::lock_guard lock(mutex);
      recorded.push_back(r);
      auto o = once.find(req.path);
      // A used-up queue stays in the map, so it must also be checked for being empty before
      // falling back to the standing script.
      if (o != once.end() && !o->second.empty()) {
        reply = o->second.front();
        o->second.pop_front();
      } else if (auto s = scripts.find(req.path); s != scripts.end()) {
        reply = s->second;
      } else {
        for (const auto& [prefix, folder] : folders) {
          if (req.path.rfind(prefix, 0) != 0) continue;
          std::string rest = req.path.substr(prefix.size());
          if (rest.find("..") != std::string::npos) continue;
          // Removes the leading slash from the rest, as in "/16/1/2.json" after "/tiles". Joining
          // an absolute path would discard the folder.
          std::filesystem::path candidate = folder / std::filesystem::path(rest).relative_path();
          if (std::filesystem::is_regular_file(candidate)) {
            file = candidate;
            break;
          }
        }
      }
    }
    // Waiters wake once the request is recorded, which can be well before a delayed reply is sent.
    arrived.notify_all();
    std::function<void(const RecordedRequest&)> notify;
    {
      // The observer is copied and called without the lock, so it may itself call requests() or
      // script() without a deadlock.
      std::lock_guard lock(mutex);
      notify = observer;
    }
    if (notify) notify(r);

    if (reply) {
      if (reply->delay.count() > 0) std::this_thread::sleep_for(reply->delay);
      res.status = reply->status;
      for (const auto& [name, value] : reply->headers) res.set_header(name, value);
      res.set_content(reply->body, reply->content_type);
    } else if (file) {
      std::ifstream in(*file, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      res.status = 200;
      res.set_content(ss.str(), content_type_for(*file));
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
    }
  }
};

FakeServices::FakeServices() : impl_(std::make_unique<Impl>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  // Enough workers that a dozen parallel delayed requests (a batch of map
  // tiles) are served at once rather than queued behind the default eight.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Headers and body leave in separate writes; without this, delayed
  // acknowledgements add some 40 ms to every reply.
  impl_->server.set_tcp_nodelay(true);
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
  impl_->server.Delete(".*", handler);
#ifndef _WIN32
  // The library listens with a backlog of 5: a dozen connections opened at
  // once lose their SYNs and retry a second later. Listening again on the
  // bound socket raises the backlog.
  impl_->server.set_socket_options([this](socket_t sock) {
    // Setting a callback replaces the library's default one, so its options are applied here by
    // hand.
    httplib::default_socket_options(sock);
    impl_->listener = sock;
  });
#endif
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
#ifndef _WIN32
  if (impl_->port > 0 && impl_->listener != INVALID_SOCKET) ::listen(impl_->listener, 128);
#endif
  // Thrown before the thread starts, so no running thread is left behind.
  if (impl_->port <= 0) throw std::runtime_error("fake services: could not bind to 127.0.0.1");
  // The port is already bound here; the loop below then waits until the server reports that it is
  // running.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServices::~FakeServices() { stop(); }

void FakeServices::stop() {
  impl_->server.stop();
  // The check allows a test to stop the server early and the destructor to call this again.
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeServices::port() const { return impl_->port; }

std::string FakeServices::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeServices::serve_folder(const std::string& url_prefix, const std::filesystem::path& folder) {
  std::lock_guard lock(impl_->mutex);
  impl_->folders.emplace_back(url_prefix, folder);
}

void FakeServices::script(const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[path] = std::move(reply);
}

void FakeServices::script_once(const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->once[path].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeServices::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::vector<RecordedRequest> FakeServices::requests_to(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->recorded) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void FakeServices::on_request(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

void FakeServices::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

bool FakeServices::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // The condition is tested before waiting, so requests that came earlier count too. The count
  // runs from the start or the last clear_requests().
  return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->recorded.size() >= count; });
}

}  // namespace vl::testing
