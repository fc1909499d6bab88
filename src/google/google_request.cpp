/*
 * Sends Google requests and turns each kind of failure into one labelled sentence, then reads
 * typed values out of the replies. A caller builds a request, adds the key with
 * set_google_key_header where the service takes it as a header, and hands it to
 * send_google_request, which gives back parsed JSON only for a 2xx status. Geocoding replies then
 * go through check_geocode_status as well, because a refusal can arrive inside a successful HTTP
 * reply.
 */
#include "google/google_request.hpp"

#include <cmath>
#include <utility>

#include "common/failure_text.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "navigation/osrm_request.hpp"

namespace vl {

namespace {

std::string labelled(std::string_view label, std::string_view rest) {
  std::string text = "Google ";
  text += label;
  text += rest;
  return text;
}

}  // namespace

HttpRequest set_google_key_header(HttpRequest request, const std::string& key) {
  request.headers.push_back({"X-Goog-Api-Key", key, true});
  return request;
}

Result<json::Value> send_google_request(const HttpClient& client, HttpRequest request,
                                        std::string_view label) {
  // The status is judged below, where the error body can still supply the message.
  request.check_status = false;
  request.follow_redirects = false;
  HttpResult reply = client.send(request);
  if (!reply) {
    const HttpFailureKind kind = reply.failure().kind;
    // A reply whose body could not be read whole is worded like one that does not parse.
    if (kind == HttpFailureKind::Body || kind == HttpFailureKind::CutOff) {
      return make_error(labelled(label, " returned invalid JSON: " + reply.error()));
    }
    return make_error(labelled(label, " failed: " + reply.error()));
  }
  // Parsed before the status is looked at, since both outcomes need it: a success returns it, an
  // error status searches it for error.message. There a parse failure merely leaves the hint in
  // place.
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
  return make_error(failure_sentence(
      labelled(label, " failed (" + http_status_text(static_cast<std::uint16_t>(status)) + "): "), message));
}

Status check_geocode_status(const json::Value& reply) {
  // A missing status counts as an empty one and so does not pass.
  const std::string* found = google_string(&reply, "status");
  const std::string status = found ? *found : std::string();
  if (status == "OK" || status == "ZERO_RESULTS") return ok_status();
  const std::string* message = google_string(&reply, "error_message");
  // Both the status and the message are the server's words.
  return make_error(
      failure_sentence("Google Geocoding returned ", status + ": " + (message ? *message : kGeocodingHint)));
}

std::string geocode_refusal_sentence(const json::Value& reply) {
  const std::string* status = google_string(&reply, "status");
  if (status == nullptr || status->empty()) return "Google Geocoding refused the address lookup.";
  return failure_sentence("Google Geocoding refused the address lookup: ", *status, ".");
}

std::optional<Point> read_google_location(const json::Value* object) {
  if (object == nullptr) return std::nullopt;
  const json::Value* lat = object->find("latitude");
  const json::Value* lon = object->find("longitude");
  if (lat == nullptr || lon == nullptr) return std::nullopt;
  std::optional<double> la = lat->to_double();
  std::optional<double> lo = lon->to_double();
  if (!la || !lo) return std::nullopt;
  // NaN compares false with any limit, so it needs the isfinite test. Latitude 85.0 still passes,
  // 85.1 gives none.
  if (!std::isfinite(*la) || std::fabs(*la) > 85.0 || !std::isfinite(*lo) || std::fabs(*lo) > 180.0) {
    return std::nullopt;
  }
  return Point{*la, *lo};
}

std::string google_json_body(json::Value body) {
  json::sort_members(body);
  return json::to_string(body);
}

// The pointer borrows from the object, so the reply must outlive it.
const std::string* google_string(const json::Value* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const json::Value* member = object->find(key);
  return member ? member->as_string() : nullptr;
}

std::optional<std::string> google_text(const json::Value* object, std::string_view key) {
  const std::string* text = google_string(object, key);
  if (text == nullptr) return std::nullopt;
  return without_control_characters(*text);
}

}  // namespace vl
