/*
 * Turns a request into one or more exchanges and judges the replies. HttpClient::send checks the
 * address and header values first, builds an HttpExchange, then loops: the transport performs it,
 * and a redirect that may be followed rewrites the exchange for the next round, while any other
 * reply ends the loop. Failures come back as an HttpFailure, whose description turns the kind into
 * a phrase. The client holds no state that changes between requests.
 */
#include "data/http.hpp"

#include "common/ascii.hpp"
#include "common/format.hpp"
#include "common/utf8.hpp"
#include "data/system.hpp"
#include "data/url.hpp"

namespace vl {

namespace {

constexpr int kMaxRedirects = 10;

// Other 3xx answers, 304 among them, are not followed and reach the caller as plain replies.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpFailure failure(HttpFailureKind kind, std::string detail = {}) {
  return HttpFailure{kind, 0, std::move(detail)};
}

// A line break in a value would end the header and start another.
bool valid_header_value(std::string_view value) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20; the cast
    // lets UTF-8 text through.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

void HttpRequest::set_json_body(std::string json) {
  body = std::move(json);
  content_type = "application/json";
}

void HttpRequest::set_form_body(const QueryPairs& pairs) {
  body = form_encode(pairs);
  content_type = "application/x-www-form-urlencoded";
}

bool HttpRequest::carries_key() const {
  for (const HttpHeader& h : headers) {
    if (h.secret) return true;
  }
  return false;
}

// Returns a copy, so the result stays valid after the response is moved from.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return value;
  }
  return {};
}

std::string HttpFailure::description() const {
  switch (kind) {
    case HttpFailureKind::InvalidAddress:
      return "the service address is not an http or https address";
    case HttpFailureKind::Connection:
      return detail.empty() ? "could not connect to the service" : detail;
    case HttpFailureKind::Tls:
      return "the secure connection to the service failed";
    case HttpFailureKind::Timeout:
      return "the request timed out";
    case HttpFailureKind::Status:
      return "the service answered with status " + format_int(status);
    case HttpFailureKind::Body:
      return "the reply could not be read";
    case HttpFailureKind::Redirect:
      return detail.empty() ? "the service redirected the request, which was not followed" : detail;
    case HttpFailureKind::Closed:
      return "the service closed the connection without answering";
    case HttpFailureKind::CutOff:
      return "the service closed the connection before the reply was complete";
    case HttpFailureKind::Header:
      return "the request could not be built: a header value holds a control character";
  }
  // Reached only by a value outside the enumerators.
  return "the request failed";
}

HttpClient::HttpClient(std::shared_ptr<HttpTransport> transport, HttpClientSettings settings)
    : transport_(std::move(transport)), settings_(std::move(settings)) {}

HttpResult HttpClient::send(const HttpRequest& request) const {
  // Joined before parsing, so that the checked address is the very one sent.
  std::string url = append_query(request.url, request.query);
  auto parts = parse_http_url(url);
  if (!parts) return failure(HttpFailureKind::InvalidAddress);
  for (const HttpHeader& h : request.headers) {
    if (!valid_header_value(h.value)) return failure(HttpFailureKind::Header);
  }

  HttpExchange exchange;
  exchange.method = request.method;
  exchange.url = url;
  exchange.timeout = request.timeout.value_or(settings_.timeout);
  exchange.body = request.body;
  exchange.headers.emplace_back("User-Agent", settings_.user_agent);
  for (const HttpHeader& h : request.headers) exchange.headers.emplace_back(h.name, h.value);
  // A POST names its content type even with an empty body; a GET does so only when it has one.
  if (!request.body.empty() || request.method == HttpMethod::Post) {
    if (!request.content_type.empty()) exchange.headers.emplace_back("Content-Type", request.content_type);
  }
  // Read from the request because the exchange's headers are plain pairs without the `secret`
  // mark.
  const bool keyed = request.carries_key();

  for (int hop = 0;; ++hop) {
    HttpResult result = transport_->perform(exchange);
    if (!result.ok()) return result;
    const HttpResponse& response = result.value();
    std::string location = response.header("Location");
    // A redirect without a Location has nowhere to lead and counts as a final reply. With
    // follow_redirects off, a 302 is returned with its status and headers, and the status check
    // below passes it.
    if (!request.follow_redirects || !is_redirect(response.status) || location.empty()) {
      if (request.check_status && response.status >= 400 && response.status <= 599) {
        return HttpFailure{HttpFailureKind::Status, response.status, {}};
      }
      // Moving the result out empties what `response` refers to, so `response` must not be read
      // from here on.
      HttpResponse whole = std::move(result).value();
      whole.body = to_valid_utf8(std::move(whole.body));
      return whole;
    }
    // `hop` is the number of redirects already followed: ten are followed, and an eleventh, met at
    // hop 10, fails.
    if (hop >= kMaxRedirects)
      return failure(HttpFailureKind::Redirect, "the service redirected too many times");
    // A relative Location such as "/b" is resolved against the address that sent it, not against
    // the first one.
    auto next = resolve_url(*parts, location);
    auto next_parts = next ? parse_http_url(*next) : std::nullopt;
    if (!next_parts) {
      return failure(HttpFailureKind::Redirect,
                     "the service redirected to an address that is not http or https");
    }
    // Compared with the previous hop, which is enough: each earlier hop passed the same test, so
    // the chain is still at the first origin.
    if (keyed && !same_origin(*parts, *next_parts)) {
      return failure(HttpFailureKind::Redirect,
                     "the service redirected to another host, which a request with a key never follows");
    }
    // As browsers do: 303 always, and 301 or 302 after a POST, continue as a GET without a body.
    bool to_get = response.status == 303 ||
                  ((response.status == 301 || response.status == 302) && exchange.method == HttpMethod::Post);
    // 307 and 308 keep the method and body, so a POST is sent again whole. On a change to GET the
    // headers that describe the body go with it; the others, User-Agent included, stay.
    if (to_get) {
      exchange.method = HttpMethod::Get;
      exchange.body.clear();
      std::erase_if(exchange.headers, [](const auto& h) {
        return ascii_iequals(h.first, "Content-Type") || ascii_iequals(h.first, "Content-Length");
      });
    }
    // These two move together: `url` is what is sent next, `parts` the base for the next Location
    // and the origin test.
    exchange.url = *next;
    parts = next_parts;
  }
}

// The same settings go to the transport and the client, so both work with one user agent and
// time-out. A transport that cannot be made passes its error on.
Result<std::shared_ptr<HttpClient>> build_http_client() {
  HttpClientSettings settings;
  auto transport = system_services().http_transport(settings);
  if (!transport) return make_error(transport.error());
  return std::make_shared<HttpClient>(std::move(transport).value(), settings);
}

}  // namespace vl
