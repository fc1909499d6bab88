#pragma once

// The one HTTP client every outside request leaves through. The core part
// (this header) holds the rules: only http and https addresses, query and
// form encoding, redirects, the status check, failure descriptions that
// never name the address. A platform transport (libcurl natively, WinHTTP on
// Windows) performs single exchanges and follows no redirect itself.
//
// HttpClient is safe for concurrent use from several threads.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "data/url.hpp"

namespace vl {

inline constexpr char kUserAgent[] = "Vanterlook/0.2 (personal Windows OSM exploration)";
inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{75'000};

enum class HttpMethod { Get, Post };

struct HttpHeader {
  std::string name;
  std::string value;
  // The value is a service key: the request then never follows a redirect to
  // another host, and the value never appears in any text.
  bool secret = false;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  QueryPairs query;  // appended to `url`, form-encoded
  std::vector<HttpHeader> headers;
  std::string body;
  std::string content_type;                          // with a body; empty sends no Content-Type
  std::optional<std::chrono::milliseconds> timeout;  // else the client's 75 s
  bool check_status = false;                         // 400..599 become failures
  bool follow_redirects = true;                      // else a redirect reaches the caller as a reply

  void set_json_body(std::string json);
  void set_form_body(const QueryPairs& pairs);
  bool carries_key() const;
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // valid UTF-8: invalid sequences became U+FFFD

  // First header of that name, ignoring ASCII case; empty when absent.
  std::string header(std::string_view name) const;
};

enum class HttpFailureKind {
  InvalidAddress,  // not an http or https address
  Connection,      // no connection (name not found, refused, unreachable)
  Tls,             // the secure connection failed
  Timeout,
  Status,    // 400..599 under the status check
  Body,      // the reply body could not be read
  Redirect,  // a redirect that is not followed
  Closed,    // the connection was accepted, then closed before any reply
  CutOff,    // the connection closed in the middle of the reply
  Header,    // a header value holds a character no header can carry
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Connection;
  int status = 0;      // for Status
  std::string detail;  // a fixed phrase chosen by this code, never the address

  // "the request timed out", "the service answered with status 404", ...;
  // callers put it into a sentence that names the service.
  std::string description() const;
};

class HttpResult {
 public:
  HttpResult(HttpResponse response) : response_(std::move(response)) {}  // NOLINT: implicit by design
  HttpResult(HttpFailure failure) : failure_(std::move(failure)) {}      // NOLINT

  bool ok() const { return response_.has_value(); }
  explicit operator bool() const { return ok(); }
  const HttpResponse& value() const& { return *response_; }
  HttpResponse&& value() && { return std::move(*response_); }
  const HttpResponse* operator->() const { return &*response_; }
  const HttpFailure& failure() const { return *failure_; }
  std::string error() const { return failure_->description(); }

 private:
  std::optional<HttpResponse> response_;
  std::optional<HttpFailure> failure_;
};

// One exchange as the platform performs it: the full address with its query,
// every header (Content-Type included), no redirect following, no status check.
struct HttpExchange {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{kDefaultHttpTimeout};
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Thread-safe. The time-out limits the whole wait for the reply's headers,
  // and then again the whole reading of the body, counted from the start of
  // the read, however slowly the service sends them.
  virtual HttpResult perform(const HttpExchange& exchange) = 0;
};

struct HttpClientSettings {
  std::string user_agent = kUserAgent;
  std::chrono::milliseconds timeout = kDefaultHttpTimeout;
};

class HttpClient {
 public:
  HttpClient(std::shared_ptr<HttpTransport> transport, HttpClientSettings settings = {});

  // Sends the request and waits. Keyless requests follow up to 10 redirects
  // to any http or https address; a request that carries a key follows them
  // only within the same scheme, host and port. A header value may hold tab
  // and every character from space upward but DEL; any other control
  // character fails the request before anything is sent.
  HttpResult send(const HttpRequest& request) const;

  const HttpClientSettings& settings() const { return settings_; }

 private:
  std::shared_ptr<HttpTransport> transport_;
  HttpClientSettings settings_;
};

using HttpClientFactory = std::function<Result<std::shared_ptr<HttpClient>>()>;

// The program's client: the installed platform transport (system.hpp) with
// the user agent and the 75 s time-out.
Result<std::shared_ptr<HttpClient>> build_http_client();

}  // namespace vl
