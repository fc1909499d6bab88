// The HTTP transport of the native build: libcurl, one easy handle per
// exchange taken from a pool, so connections are reused across requests.

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "common/ascii.hpp"
#include "platform/native/http_curl.hpp"

namespace vl::native {

namespace {

using Clock = std::chrono::steady_clock;

// One exchange's state, kept on perform's stack. The callbacks reach it through a void pointer and
// run on the thread inside curl_easy_perform, so it needs no lock.
struct Transfer {
  HttpResponse response;
  bool any_reply = false;  // a status line arrived
  bool headers_done = false;
  bool timed_out = false;
  Clock::time_point started;
  Clock::time_point body_started;
  std::chrono::milliseconds timeout{0};
};

// The body may come in many pieces. Returning anything but the full byte count would make curl
// abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->response.body.append(data, size * count);
  return size * count;
}

// curl hands over one whole header line per call, with no closing zero. "Content-Type: text/html"
// with its line end is stored as the name "Content-Type" and the value "text/html"; a line without
// a colon is dropped.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line (after "100 Continue" for example) starts the headers afresh.
    t->response.headers.clear();
    t->headers_done = false;
    t->any_reply = true;
  } else if (line.empty()) {
    t->headers_done = true;
    t->body_started = Clock::now();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

// Aborts the transfer once the wait for the headers, or then the reading of
// the body, has taken longer than the time-out.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  auto now = Clock::now();
  // Each phase has the full time-out to itself: with 5000 ms, 4 s for the headers and then 4 s for
  // the body is accepted, though 8 s went by.
  auto since = t->headers_done ? t->body_started : t->started;
  if (now - since > t->timeout) {
    // Returning 1 makes curl report an abort by callback, so only this flag lets failure_for
    // recognise a time-out.
    t->timed_out = true;
    return 1;
  }
  return 0;
}

HttpFailure failure_for(CURLcode code, const Transfer& t) {
  if (t.timed_out || code == CURLE_OPERATION_TIMEDOUT) return {HttpFailureKind::Timeout, 0, {}};
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return {HttpFailureKind::InvalidAddress, 0, {}};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {HttpFailureKind::Connection, 0, "the service's host name could not be resolved"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
      return {HttpFailureKind::Tls, 0, {}};
    case CURLE_GOT_NOTHING:
      return {HttpFailureKind::Closed, 0, {}};
    case CURLE_PARTIAL_FILE:
      return {HttpFailureKind::CutOff, 0, {}};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      // The connection was made and then ended by the other side.
      return {t.any_reply ? HttpFailureKind::CutOff : HttpFailureKind::Closed, 0, {}};
    default:
      break;
  }
  // Other codes are sorted by how far the reply came: with complete headers it is the body that
  // failed, before that the connection.
  if (t.headers_done) return {HttpFailureKind::Body, 0, {}};
  return {HttpFailureKind::Connection, 0, {}};
}

// Threads may call perform at the same time: each has a handle to itself while it runs, and the
// mutex guards only the idle list.
class CurlTransport final : public HttpTransport {
 public:
  // Only idle handles are freed, so no perform may still be running.
  ~CurlTransport() override {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  HttpResult perform(const HttpExchange& exchange) override {
    CURL* h = take();
    if (h == nullptr)
      return HttpFailure{HttpFailureKind::Connection, 0, "the HTTP library could not start a request"};
    Transfer t;
    t.timeout = exchange.timeout;
    t.started = Clock::now();

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : exchange.headers) {
      if (ascii_iequals(name, "User-Agent")) {
        curl_easy_setopt(h, CURLOPT_USERAGENT, value.c_str());
        continue;
      }
      // curl takes "Name:" with nothing behind it as an order to leave the header out; "Name;"
      // sends it with an empty value. The list copies the line.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headers = curl_slist_append(headers, line.c_str());
    }
    // curl would wait for "100 Continue" before larger bodies.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(h, CURLOPT_URL, exchange.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect goes back to the caller as an ordinary response with its 3xx status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (exchange.method == HttpMethod::Post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // The explicit size lets the body hold zero bytes. curl does not copy it, so exchange.body
      // must stay unchanged until the transfer ends.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, exchange.body.data());
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // A time-out of 30000 ms gives connecting 30000 ms and the whole exchange 61000 ms, so the
    // limit for both phases lies beyond their sum.
    long ms = static_cast<long>(exchange.timeout.count());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // The progress check ends each phase; this only bounds both together.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 2 * ms + 1000);

    CURLcode code = curl_easy_perform(h);
    long status = 0;
    // The status is read before give_back, because another thread may take the handle right after.
    // The header list is freed only now, since curl uses it during the transfer.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    give_back(h);
    if (code != CURLE_OK) return failure_for(code, t);
    t.response.status = static_cast<int>(status);
    return std::move(t.response);
  }

 private:
  CURL* take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    // A new handle is made outside the lock, so the pool grows to the highest number of exchanges
    // that ran at once.
    return curl_easy_init();
  }

  void give_back(CURL* h) {
    curl_easy_reset(h);  // keeps the handle's connections open for reuse
    std::lock_guard lock(mutex_);
    idle_.push_back(h);
  }

  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

}  // namespace

Result<std::shared_ptr<HttpTransport>> make_curl_transport(const HttpClientSettings&) {
  // The static runs the global start-up once, even with several callers, and its result is kept:
  // after a failure each later call fails too.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return make_error("The HTTP library could not be started.");
  CURL* probe = curl_easy_init();
  if (probe == nullptr) return make_error("The HTTP library could not be started.");
  curl_easy_cleanup(probe);
  return std::shared_ptr<HttpTransport>(std::make_shared<CurlTransport>());
}

}  // namespace vl::native
