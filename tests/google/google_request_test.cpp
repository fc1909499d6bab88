/*
 * Checks what the Google requests share: sending with one set of error sentences, the status check
 * of Geocoding replies, the reading of a position and the writing of a request body.
 * send_google_request is driven with one queued answer per failure case and a label that names the
 * operation in the message. The other helpers work on JSON values alone and need no client.
 */
#include "google/google_request.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "google_support.hpp"

namespace {

using vl::HttpFailure;
using vl::HttpFailureKind;
using vl::HttpResponse;
using vl::HttpResult;
using vl::testing::GoogleContext;
using vl::testing::json_reply;

constexpr char kHint[] = "Check the API key, enabled APIs, billing, and quota.";

TEST(GoogleRequests, EveryWayARequestFailsEndsAsOneSentenceWithTheLabel) {
  // The body is an HTML page and not an error object, so the message has to end in the general
  // hint.
  HttpResponse redirect{302, {{"Location", "https://elsewhere.test/x"}}, "<html>moved</html>"};
  struct Case {
    const char* name;
    HttpResult answer;
    std::string text;
  };
  // Failures without a complete reply split in two: an unreadable or cut-off body is worded as
  // invalid JSON, the others as failed. With an error status, error.message is used if it is a
  // string, and the hint otherwise. A 204 passes the status test and then fails in the parser. The
  // parser's part of the text is computed here, so new wording there needs no change in these
  // rows. A message of 1000 characters is cut to 260 plus an ellipsis.
  const std::vector<Case> cases = {
      {"no connection", HttpFailure{HttpFailureKind::Connection, 0, {}},
       "Google route failed: could not connect to the service"},
      {"time-out", HttpFailure{HttpFailureKind::Timeout, 0, {}},
       "Google route failed: the request timed out"},
      {"tls", HttpFailure{HttpFailureKind::Tls, 0, {}},
       "Google route failed: the secure connection to the service failed"},
      {"body unreadable", HttpFailure{HttpFailureKind::Body, 0, {}},
       "Google route returned invalid JSON: the reply could not be read"},
      {"reply cut off", HttpFailure{HttpFailureKind::CutOff, 0, {}},
       "Google route returned invalid JSON: the service closed the connection before the reply was complete"},
      {"closed unanswered", HttpFailure{HttpFailureKind::Closed, 0, {}},
       "Google route failed: the service closed the connection without answering"},
      {"403 with a message", json_reply(R"({"error":{"code":403,"message":"API key not valid."}})", 403),
       "Google route failed (403 Forbidden): API key not valid."},
      {"403 with a colour code",
       json_reply(R"({"error":{"code":403,"message":"\u001b[1mAPI key\u001b[0m not valid."}})", 403),
       "Google route failed (403 Forbidden):  [1mAPI key [0m not valid."},
      {"404 without a message", json_reply(R"({"error":{"code":404}})", 404),
       std::string("Google route failed (404 Not Found): ") + kHint},
      {"message of another kind", json_reply(R"({"error":{"message":7}})", 400),
       std::string("Google route failed (400 Bad Request): ") + kHint},
      {"error not an object", json_reply(R"({"error":"denied"})", 401),
       std::string("Google route failed (401 Unauthorized): ") + kHint},
      {"unknown status", json_reply(R"({"error":{"message":"odd"}})", 599),
       "Google route failed (599 <unknown status code>): odd"},
      {"500 with an HTML page", json_reply("<html><body>Server Error</body></html>", 500),
       std::string("Google route failed (500 Internal Server Error): ") + kHint},
      {"503 with an empty body", json_reply("", 503),
       std::string("Google route failed (503 Service Unavailable): ") + kHint},
      {"a redirect", redirect, std::string("Google route failed (302 Found): ") + kHint},
      {"200 with invalid JSON", json_reply("{\"routes\":", 200),
       "Google route returned invalid JSON: " + vl::json::parse("{\"routes\":").error()},
      {"204 with an empty body", json_reply("", 204),
       "Google route returned invalid JSON: " + vl::json::parse("").error()},
      {"a long message", json_reply(R"({"error":{"message":")" + std::string(1000, 'x') + R"("}})", 400),
       "Google route failed (400 Bad Request): " + std::string(260, 'x') + "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    GoogleContext g;
    g.then(c.answer);
    vl::HttpRequest request;
    request.url = "https://routes.test/x";
    auto result = vl::send_google_request(*g.context.client, request, vl::kRouteLabel);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.text) << c.name;
    // A count of one rules out a second try as well as a followed redirect.
    EXPECT_EQ(g.sent().size(), 1u) << c.name << ": a redirect is never followed";
  }
}

TEST(GoogleRequests, ASuccessGivesTheParsedBodyAndEachLabelNamesItsOperation) {
  GoogleContext g;
  g.then_json(R"({"places":[]})");
  vl::HttpRequest request;
  request.url = "https://places.test/x";
  auto value = vl::send_google_request(*g.context.client, request, vl::kNeighborhoodLookupLabel);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(vl::json::to_string(*value), R"({"places":[]})");

  for (const char* label : {vl::kNeighborhoodLookupLabel, vl::kPlaceSearchLabel, vl::kAddressLookupLabel,
                            vl::kAddressSearchLabel, vl::kRouteLabel}) {
    // With no reply queued the client reports a failed connection, which is enough to see the
    // label in the sentence.
    GoogleContext failing;
    auto result = vl::send_google_request(*failing.context.client, request, label);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Google " + std::string(label) + " failed: could not connect to the service");
  }
}

TEST(GoogleRequests, OnlyOkAndZeroResultsPassTheGeocodingCheck) {
  // The status must match exactly, so a lower-case ok is refused. ZERO_RESULTS passes because
  // finding nothing is an answer and not a failure. A missing or numeric status reads as empty and
  // leaves the gap before the colon; a missing or null error_message brings the advice about the
  // API. Control characters turn into spaces, hence "DENIED :".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"status":"OK","results":[]})", ""},
      {R"({"status":"ZERO_RESULTS","results":[]})", ""},
      {R"({"status":"REQUEST_DENIED","error_message":"The provided API key is invalid."})",
       "Google Geocoding returned REQUEST_DENIED: The provided API key is invalid."},
      {R"({"status":"OVER_QUERY_LIMIT"})",
       "Google Geocoding returned OVER_QUERY_LIMIT: check that Geocoding API is enabled for this key"},
      {R"({"status":"ok"})",
       "Google Geocoding returned ok: check that Geocoding API is enabled for this key"},
      {R"({"results":[]})", "Google Geocoding returned : check that Geocoding API is enabled for this key"},
      {R"({"status":1,"error_message":"x"})", "Google Geocoding returned : x"},
      {R"({"status":"DENIED\n","error_message":"Key\r\nrefused\u0085\u001b[0m"})",
       "Google Geocoding returned DENIED : Key refused [0m"},
      {R"({"status":"DENIED","error_message":null})",
       "Google Geocoding returned DENIED: check that Geocoding API is enabled for this key"},
      {R"(["OK"])", "Google Geocoding returned : check that Geocoding API is enabled for this key"},
  };
  for (const auto& [reply, text] : cases) {
    auto status = vl::check_geocode_status(vl::json::parse(reply).value());
    // An empty expected text stands for success.
    EXPECT_EQ(status.ok() ? std::string() : status.error(), text) << reply;
  }
}

TEST(GoogleRequests, APositionNeedsTwoNumbersWithinTheMapBounds) {
  struct Case {
    const char* object;
    std::optional<vl::Point> point;
  };
  // The bounds are 85 degrees of latitude and 180 of longitude, both inclusive. Whole numbers are
  // read as floating values, but a number in quotes is not a number.
  const Case cases[] = {
      {R"({"latitude":47.6,"longitude":-122.33})", vl::Point{47.6, -122.33}},
      {R"({"latitude":47,"longitude":-122})", vl::Point{47.0, -122.0}},
      {R"({"latitude":85.0,"longitude":180})", vl::Point{85.0, 180.0}},
      {R"({"latitude":-85,"longitude":-180.0})", vl::Point{-85.0, -180.0}},
      {R"({"latitude":85.000001,"longitude":0})", std::nullopt},
      {R"({"latitude":0,"longitude":180.0000001})", std::nullopt},
      {R"({"latitude":"47.6","longitude":8})", std::nullopt},
      {R"({"latitude":47.6})", std::nullopt},
      {R"({"latitude":null,"longitude":0})", std::nullopt},
      {R"([47.6,8])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto value = vl::json::parse(c.object);
    ASSERT_TRUE(value.ok()) << c.object;
    EXPECT_EQ(vl::read_google_location(&*value), c.point) << c.object;
  }
  // A null pointer gives no position, so a caller need not test for one first.
  EXPECT_EQ(vl::read_google_location(nullptr), std::nullopt);
}

TEST(GoogleRequests, BodiesHaveTheirMembersInAscendingByteOrderAtEveryDepth) {
  // The members are given out of order at both depths, and one object sits inside an array, so a
  // sort of the top level alone would fail. The fixed order is what lets the other tests compare
  // whole bodies as literal text.
  vl::json::Value body = vl::json::Object{
      {"b", vl::json::Array{vl::json::Object{{"z", 1}, {"a", 2}}}},
      {"a", vl::json::Object{{"y", true}, {"B", 1.0}}},
  };
  EXPECT_EQ(vl::google_json_body(body), R"({"a":{"B":1.0,"y":true},"b":[{"a":2,"z":1}]})");
}

}  // namespace
