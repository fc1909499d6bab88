// The HTTP transport of the Windows program: WinHTTP in asynchronous mode,
// each exchange waited for by its calling thread against its own deadline.
// One session handle serves every thread and pools the connections.

#include <windows.h>
#include <winhttp.h>
#include <winsock2.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.hpp"
#include "platform/win32/http_winhttp.hpp"

namespace vl::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// Converts in two passes: the first call, given no buffer, returns the count of UTF-16 units
// needed and the second fills a string of that size. The length is passed explicitly, so the view
// needs no terminator and none is counted. Empty text returns early, because the API treats a zero
// length as an error.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The reverse of widen, with the same two passes: "é" is one UTF-16 unit and comes out as two
// bytes.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Sole owner of one WinHTTP handle, closed once on scope exit, so every early return in perform
// releases what it opened. Copying is disabled because two owners would close the same handle
// twice. Closing a request that still has a step pending cancels that step.
class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// Where an exchange stands when a call fails: the same error code means a
// different thing before and after the reply began.
enum class Phase { Sending, Receiving, Reading };

// Turns a WinHTTP or socket error into the failure kind that the caller sees. The phase matters
// for a lost connection and for codes not listed: ERROR_WINHTTP_CONNECTION_ERROR gives Closed
// while sending or receiving but CutOff while reading, and an unlisted code gives Connection in
// the first two phases and Body in the last.
HttpFailure failure_for(DWORD error, Phase phase) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine reports for a receive time-out
      return {HttpFailureKind::Timeout, 0, {}};
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return {HttpFailureKind::InvalidAddress, 0, {}};
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return {HttpFailureKind::Connection, 0, "the service's host name could not be resolved"};
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return {HttpFailureKind::Tls, 0, {}};
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return {HttpFailureKind::Connection, 0, {}};
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      // The connection was made, then ended by the other side.
      return {phase == Phase::Reading ? HttpFailureKind::CutOff : HttpFailureKind::Closed, 0, {}};
    default:
      break;
  }
  if (phase == Phase::Reading) return {HttpFailureKind::Body, 0, {}};
  return {HttpFailureKind::Connection, 0, {}};
}

// "Name: value" lines of the raw header block, the status line skipped.
std::vector<std::pair<std::string, std::string>> parse_headers(const std::string& raw) {
  std::vector<std::pair<std::string, std::string>> out;
  // The search starts at the line break that ends the status line. For "HTTP/1.1 200 OK", "A: b"
  // and a blank line, start is 15, so the first header begins at 17 and ends at 21. The blank line
  // has no colon and adds nothing, and the loop stops once no text follows a break.
  size_t start = raw.find("\r\n");
  while (start != std::string::npos && start + 2 < raw.size()) {
    size_t begin = start + 2;
    size_t end = raw.find("\r\n", begin);
    std::string_view line(raw.data() + begin, (end == std::string::npos ? raw.size() : end) - begin);
    if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      out.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    start = end;
  }
  return out;
}

// A body shorter than its Content-Length: the connection ended early, which
// WinHTTP can report as an ordinary end of the data.
bool cut_off(const HttpResponse& response) {
  // With a transfer coding the end of the body is marked by the coding itself, so a Content-Length
  // says nothing about it.
  if (!response.header("Transfer-Encoding").empty()) return false;
  const std::string length = response.header("Content-Length");
  if (length.empty()) return false;
  std::uint64_t expected = 0;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), expected);
  // A length that is not wholly a decimal number, such as "12a", or that overflows 64 bits cannot
  // be compared, so the body counts as complete. With a valid 1000 and 600 bytes received, the
  // result is true.
  if (ec != std::errc() || end != length.data() + length.size()) return false;
  return response.body.size() < expected;
}

// The state one asynchronous exchange shares with WinHTTP's callback. The
// callback's own reference lives until WinHTTP closes the request handle,
// so a step that ends after the deadline still finds it (and its buffers).
struct Pending {
  // An auto-reset event, initially unsignalled: one successful wait consumes the signal, so each
  // completion releases one wait.
  Pending() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Pending() {
    if (event != nullptr) CloseHandle(event);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  HANDLE event;
  DWORD completed = 0;  // the last completion's status
  DWORD error = 0;      // of a WINHTTP_CALLBACK_STATUS_REQUEST_ERROR
  DWORD length = 0;     // bytes available or read
  // WinHTTP reads the body from this copy while the send is under way, so it must not be changed
  // or freed before the send completes.
  std::string request_body;
  // Reads land here and not in a local of perform, so a read that finishes after perform has given
  // up still writes to live memory.
  std::vector<char> buffer = std::vector<char>(64 * 1024);
};

using PendingRef = std::shared_ptr<Pending>;

// Runs on whichever thread WinHTTP chooses, with the heap-allocated shared pointer from perform as
// its context. It records the outcome of a step and then wakes the thread waiting in finish_step.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* ref = reinterpret_cast<PendingRef*>(context);
  if (ref == nullptr) return;
  // This is the last notification for a handle, so the reference can be dropped here. If perform
  // has already returned, this frees the Pending as well.
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete ref;
    return;
  }
  Pending& pending = **ref;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      pending.length = 0;
      break;
    // The two counts arrive differently: the available size is a DWORD behind info, while for a
    // finished read info is the buffer and the length parameter holds the byte count.
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      pending.length = info != nullptr ? *static_cast<const DWORD*>(info) : 0;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      pending.length = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      pending.error = info != nullptr ? static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError : 0;
      break;
    // Other notifications are not the end of a step and must not wake the waiter.
    default:
      return;
  }
  // The results are written before the event is set, so the waiting thread reads finished values
  // once its wait returns.
  pending.completed = status;
  SetEvent(pending.event);
}

// Threads may call perform at the same time: the members are only read after construction, and the
// connection, request and Pending belong to a single call.
class WinHttpTransport final : public HttpTransport {
 public:
  WinHttpTransport(HINTERNET session, std::string user_agent)
      : session_(session), user_agent_(std::move(user_agent)) {}

  // Runs one exchange from start to finish on the calling thread: parse the address, open the
  // request, attach the callback, send, receive the headers, then read the body. Each asynchronous
  // call is followed by finish_step, and the first failure ends the exchange. An HTTP error status
  // such as 404 is not a failure here; it is returned as a response.
  HttpResult perform(const HttpExchange& exchange) override {
    const auto started = Clock::now();
    std::wstring url = widen(exchange.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into url itself instead of
    // copying. The parts are therefore not null-terminated and must be copied out by length while
    // url is alive.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
      return HttpFailure{HttpFailureKind::InvalidAddress, 0, {}};
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra part starts at the "?" or "#". A fragment is never sent to a server, so "?q=1#top"
    // adds only "?q=1" to the target.
    if (parts.lpszExtraInfo != nullptr) {
      std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
      target += extra.substr(0, extra.find(L'#'));
    }
    if (target.empty()) target = L"/";
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    // Opens no network connection yet; that happens when the request is sent. Being declared
    // before request, this handle is closed after it.
    Handle connection(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return failure_for(GetLastError(), Phase::Sending);
    const wchar_t* verb = exchange.method == HttpMethod::Post ? L"POST" : L"GET";
    // The escape flags keep WinHTTP from rewriting the path and query, so they are sent as the
    // caller encoded them.
    DWORD flags =
        WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY | (secure ? WINHTTP_FLAG_SECURE : 0);
    Handle request(WinHttpOpenRequest(connection.get(), verb, target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) return failure_for(GetLastError(), Phase::Sending);

    auto pending = std::make_shared<Pending>();
    if (pending->event == nullptr) return failure_for(GetLastError(), Phase::Sending);
    // The callback takes a plain integer as context, so a shared pointer is placed on the heap for
    // it. This second reference lets the Pending outlive this call.
    auto* context = new PendingRef(pending);
    if (WinHttpSetStatusCallback(request.get(), on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      delete context;
      return failure_for(GetLastError(), Phase::Sending);
    }
    auto context_value = reinterpret_cast<DWORD_PTR>(context);
    // Set before any step starts, so that even a request closed without being sent delivers its
    // closing notification with this context and frees it.
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context_value,
                          sizeof(context_value))) {
      DWORD error = GetLastError();
      // The callback is removed before the context is deleted, so closing the request cannot reach
      // freed memory.
      WinHttpSetStatusCallback(request.get(), nullptr, 0, 0);
      delete context;
      return failure_for(error, Phase::Sending);
    }
    // From here the callback owns `context` and frees it when the request handle closes.

    // Redirects are the core's to follow, under its rules.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable));
    int ms = static_cast<int>(exchange.timeout.count());
    // The same limit is applied separately to name resolution, connecting, sending and receiving,
    // so together they could take longer than the exchange allows. The deadlines below bound the
    // total.
    WinHttpSetTimeouts(request.get(), ms, ms, ms, ms);
    DWORD response_ms = static_cast<DWORD>(ms);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms,
                     sizeof(response_ms));

    std::wstring headers;
    for (const auto& [name, value] : exchange.headers) {
      if (ascii_iequals(name, "User-Agent")) {
        // The session carries the user agent; a different one per request replaces it.
        if (value == user_agent_) continue;
      }
      headers += widen(name) + L": " + widen(value) + L"\r\n";
    }
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return failure_for(GetLastError(), Phase::Sending);
    }

    // WinHTTP's own time-outs restart with every piece that arrives; these
    // deadlines do not. Passing one closes the request (the handle's
    // destructor), which ends whatever step is still pending.
    const auto reply_deadline = started + exchange.timeout;
    pending->request_body = exchange.body;
    // The body goes out in one piece, so its size is passed both as the data given now and as the
    // total length.
    auto body_size = static_cast<DWORD>(pending->request_body.size());
    void* body = body_size > 0 ? pending->request_body.data() : WINHTTP_NO_REQUEST_DATA;
    // The event is reset before each asynchronous call and never after it: the completion may
    // arrive before the call returns, and a later reset would erase it and leave the wait to time
    // out.
    ResetEvent(pending->event);
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size,
                            context_value)) {
      return failure_for(GetLastError(), Phase::Sending);
    }
    if (auto failed = finish_step(*pending, reply_deadline, Phase::Sending)) return *failed;
    ResetEvent(pending->event);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failure_for(GetLastError(), Phase::Receiving);
    if (auto failed = finish_step(*pending, reply_deadline, Phase::Receiving)) return *failed;

    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return failure_for(GetLastError(), Phase::Receiving);
    }
    response.status = static_cast<int>(status);
    DWORD raw_size = 0;
    // This first query is meant to fail: it only stores the needed size, in bytes, in raw_size.
    // The second fills the buffer and leaves the size without the terminator, which the resize
    // then drops. If either query does not deliver, the response keeps its status and has no
    // headers.
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                        &raw_size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && raw_size > 0) {
      std::wstring raw(raw_size / sizeof(wchar_t), L'\0');
      if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                              raw.data(), &raw_size, WINHTTP_NO_HEADER_INDEX)) {
        raw.resize(raw_size / sizeof(wchar_t));
        response.headers = parse_headers(narrow(raw));
      }
    }

    // The body gets a fresh allowance from the arrival of the headers. With a timeout of 30
    // seconds an exchange can therefore last close to 60: up to 30 until the reply and 30 more for
    // its body.
    const auto body_deadline = Clock::now() + exchange.timeout;
    for (;;) {
      ResetEvent(pending->event);
      // In asynchronous mode the count arrives through the callback, so the output pointer is null
      // here and in the read below. A count of zero marks the end of the body.
      if (!WinHttpQueryDataAvailable(request.get(), nullptr))
        return failure_for(GetLastError(), Phase::Reading);
      if (auto failed = finish_step(*pending, body_deadline, Phase::Reading)) return *failed;
      if (pending->length == 0) break;
      // Never asks for more than the buffer holds: with 100000 bytes available, 65536 are
      // requested and the rest is left for later passes.
      auto wanted = static_cast<DWORD>(std::min<size_t>(pending->length, pending->buffer.size()));
      ResetEvent(pending->event);
      if (!WinHttpReadData(request.get(), pending->buffer.data(), wanted, nullptr)) {
        return failure_for(GetLastError(), Phase::Reading);
      }
      if (auto failed = finish_step(*pending, body_deadline, Phase::Reading)) return *failed;
      if (pending->length == 0) break;
      response.body.append(pending->buffer.data(), pending->length);
    }
    if (cut_off(response)) return HttpFailure{HttpFailureKind::CutOff, 0, {}};
    return response;
  }

 private:
  // Waits until the pending step ends or the deadline passes; the failure,
  // or nothing when the step succeeded.
  static std::optional<HttpFailure> finish_step(Pending& pending, Clock::time_point deadline, Phase phase) {
    // Rounding up keeps a remainder such as 0.4 ms from becoming a wait of zero. Once the deadline
    // has passed the wait is zero, which still accepts a step that has already completed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    DWORD wait_ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    if (WaitForSingleObject(pending.event, wait_ms) != WAIT_OBJECT_0) {
      return HttpFailure{HttpFailureKind::Timeout, 0, {}};
    }
    if (pending.completed == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return failure_for(pending.error, phase);
    return std::nullopt;
  }

  Handle session_;
  std::string user_agent_;
};

}  // namespace

// Opens the shared session and hands it to the transport, which closes it when the last reference
// goes. The asynchronous flag is set here because request handles inherit the mode from their
// session, and the whole of perform depends on it.
Result<std::shared_ptr<HttpTransport>> make_winhttp_transport(const HttpClientSettings& settings) {
  std::wstring agent = widen(settings.user_agent);
  HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) {
    return make_error("The HTTP client could not be started (WinHTTP error " +
                      std::to_string(GetLastError()) + ").");
  }
  return std::shared_ptr<HttpTransport>(std::make_shared<WinHttpTransport>(session, settings.user_agent));
}

}  // namespace vl::win32
