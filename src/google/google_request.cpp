#include "google/google_request.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/format.hpp"

namespace vl {

namespace {

struct Reason {
  int code;
  const char* phrase;
};

constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string labelled(std::string_view label, std::string_view rest) {
  std::string text = "Google ";
  text += label;
  text += rest;
  return text;
}

void sort_members(json::Value& value) {
  if (json::Object* object = value.as_object()) {
    std::stable_sort(object->begin(), object->end(),
                     [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
    for (json::Member& member : *object) sort_members(member.value);
  } else if (json::Array* array = value.as_array()) {
    for (json::Value& element : *array) sort_members(element);
  }
}

}  // namespace

HttpRequest set_google_key_header(HttpRequest request, const std::string& key) {
  request.headers.push_back({"X-Goog-Api-Key", key, true});
  return request;
}

std::string http_status_text(int status) {
  const std::string text = format_int(status);
  for (const Reason& r : kReasons) {
    if (r.code == status) return text + " " + r.phrase;
  }
  return text + " <unknown status code>";
}

Result<json::Value> send_google_request(const HttpClient& client, HttpRequest request,
                                        std::string_view label) {
  request.check_status = false;
  request.follow_redirects = false;
  HttpResult reply = client.send(request);
  if (!reply) {
    const HttpFailureKind kind = reply.failure().kind;
    if (kind == HttpFailureKind::Body || kind == HttpFailureKind::CutOff) {
      return make_error(labelled(label, " returned invalid JSON: " + reply.error()));
    }
    return make_error(labelled(label, " failed: " + reply.error()));
  }
  Result<json::Value> body = json::parse(reply->body);
  const int status = reply->status;
  if (status >= 200 && status <= 299) {
    if (!body) return make_error(labelled(label, " returned invalid JSON: " + body.error()));
    return body;
  }
  // A status that is not a success is the news, whatever came with it: an
  // HTML error page or a redirect says nothing a listener could use.
  std::string message = kGoogleStatusHint;
  if (body) {
    const json::Value* error = body->find("error");
    if (const std::string* text = google_string(error, "message")) message = *text;
  }
  return make_error(labelled(label, " failed (" + http_status_text(status) + "): " + message));
}

Status check_geocode_status(const json::Value& reply) {
  const std::string* found = google_string(&reply, "status");
  const std::string status = found ? *found : std::string();
  if (status == "OK" || status == "ZERO_RESULTS") return ok_status();
  const std::string* message = google_string(&reply, "error_message");
  return make_error("Google Geocoding returned " + status + ": " + (message ? *message : kGeocodingHint));
}

std::optional<Point> read_google_location(const json::Value* object) {
  if (object == nullptr) return std::nullopt;
  const json::Value* lat = object->find("latitude");
  const json::Value* lon = object->find("longitude");
  if (lat == nullptr || lon == nullptr) return std::nullopt;
  std::optional<double> la = lat->to_double();
  std::optional<double> lo = lon->to_double();
  if (!la || !lo) return std::nullopt;
  if (!std::isfinite(*la) || std::fabs(*la) > 85.0 || !std::isfinite(*lo) || std::fabs(*lo) > 180.0) {
    return std::nullopt;
  }
  return Point{*la, *lo};
}

std::string google_json_body(json::Value body) {
  sort_members(body);
  return json::to_string(body);
}

const std::string* google_string(const json::Value* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const json::Value* member = object->find(key);
  return member ? member->as_string() : nullptr;
}

}  // namespace vl
