// The Google requests as they leave through the platform's HTTP layer
// (libcurl natively, WinHTTP under Wine), against the fake services.

#include <gtest/gtest.h>

#include "google/google_geocoding.hpp"
#include "google/google_places.hpp"
#include "google/google_routes.hpp"
#include "google_support.hpp"
#include "support/service_host.hpp"

namespace {

using vl::testing::kTestGoogleKey;
using vl::testing::RecordedRequest;
using vl::testing::reply;
using vl::testing::ScriptedReply;
using vl::testing::ServiceHost;

// Ends the error text when a reply brings no message of its own, as the HTML pages and the empty
// body below do.
constexpr char kHint[] = "Check the API key, enabled APIs, billing, and quota.";

// Pairs the real HTTP client with a fake host. All three Google services get the same base URL, so
// one ServiceHost sees every request and tells the services apart by path. The key is in the
// process environment from construction to destruction, and destroying one context takes it from
// any other still alive.
struct WireContext {
  vl::WorkerContext context;
  explicit WireContext(const std::string& base) {
    auto built = vl::build_http_client();
    // The fatal ASSERT macros cannot be used in a constructor, so a failed build is recorded here
    // and the client stays as it was.
    EXPECT_TRUE(built.ok());
    if (built) context.client = built.value();
    context.google_mode = true;
    context.google_hosts = {base, base, base};
    vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", kTestGoogleKey);
  }
  ~WireContext() { vl::testing::unset_env("VANTERLOOK_GOOGLE_KEY"); }
};

// Error texts may reach the user, so they must hold neither the key nor any piece of the request
// URL: host, scheme or the latlng parameter.
void expect_no_secret(const std::string& text) {
  EXPECT_EQ(text.find(kTestGoogleKey), std::string::npos) << text;
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
  EXPECT_EQ(text.find("://"), std::string::npos) << text;
  EXPECT_EQ(text.find("latlng"), std::string::npos) << text;
}

TEST(GoogleOnTheWire, TheKeyTravelsInThePlacesHeaderAndTheGeocodingQueryOnly) {
  auto host = ServiceHost::start({
      {"/v1/places:searchNearby", reply(200, R"({"places":[]})")},
      {"/maps/api/geocode/json", reply(200, R"({"status":"ZERO_RESULTS","results":[]})")},
  });
  WireContext w(host->base_url());
  // One neighborhood lookup makes two requests, first the nearby places and then the address of
  // the point. ZERO_RESULTS for the address does not make the lookup fail.
  auto area = vl::fetch_google_neighborhood(w.context, {"Here", {47.6, -122.33}});
  ASSERT_TRUE(area.ok()) << area.error();

  const std::vector<RecordedRequest> seen = host->requests();
  ASSERT_EQ(seen.size(), 2u);
  const RecordedRequest& places = seen[0];
  EXPECT_EQ(places.method, "POST");
  EXPECT_EQ(places.target, "/v1/places:searchNearby");
  EXPECT_EQ(places.header("X-Goog-Api-Key"), kTestGoogleKey);
  EXPECT_EQ(places.header("X-Goog-FieldMask"),
            "places.id,places.displayName,places.formattedAddress,places.location,places.primaryType");
  EXPECT_EQ(places.header("Content-Type"), "application/json");
  EXPECT_EQ(
      places.body,
      R"({"locationRestriction":{"circle":{"center":{"latitude":47.6,"longitude":-122.33},"radius":2000.0}},)"
      R"("maxResultCount":20,"rankPreference":"DISTANCE"})");

  const RecordedRequest& geocoding = seen[1];
  EXPECT_EQ(geocoding.method, "GET");
  // Coordinates are sent with seven decimals, and the comma between them is encoded as %2C.
  // Geocoding takes the key in the query, so neither Places header may appear.
  EXPECT_EQ(geocoding.target,
            std::string("/maps/api/geocode/json?latlng=47.6000000%2C-122.3300000&key=") + kTestGoogleKey);
  EXPECT_EQ(geocoding.header("X-Goog-Api-Key"), "");
  EXPECT_EQ(geocoding.header("X-Goog-FieldMask"), "");
  for (const RecordedRequest& r : seen) {
    // Looks through every recorded header of both requests, so a copy of the key under another
    // name would show.
    for (const auto& [name, value] : r.headers) {
      if (name != "X-Goog-Api-Key") {
        EXPECT_EQ(value.find(kTestGoogleKey), std::string::npos) << name;
      }
    }
  }
}

TEST(GoogleOnTheWire, ARedirectIsNeverFollowedAndIsReportedWithItsStatus) {
  // The target of the redirect would answer with a valid reply, so following it would change the
  // outcome as well as leave a request here. It must be started first because its URL goes into
  // the Location header.
  auto elsewhere = ServiceHost::start({{"/landing", reply(200, R"({"routes":[]})")}});
  ScriptedReply away = reply(302, "<html>moved</html>");
  away.headers.emplace_back("Location", elsewhere->base_url() + "/landing");
  ScriptedReply here = reply(307, "");
  // A relative Location stays on the same host, the case where following might seem harmless.
  here.headers.emplace_back("Location", "/directions/v2:computeRoutes");
  auto host = ServiceHost::start({{"/directions/v2:computeRoutes", away}, {"/maps/api/geocode/json", here}});
  WireContext w(host->base_url());

  auto route = vl::request_google_route(w.context, {47.6, -122.33}, {"Market", {47.61, -122.34}}, true,
                                        vl::RoutePreference::Fastest);
  ASSERT_FALSE(route.ok());
  EXPECT_EQ(route.error(), std::string("Google route failed (302 Found): ") + kHint);
  auto address = vl::google_reverse_geocode(w.context, 47.6, -122.33);
  ASSERT_FALSE(address.ok());
  EXPECT_EQ(address.error(), std::string("Google address lookup failed (307 Temporary Redirect): ") + kHint);

  // One request for each of the two calls; a followed redirect would add a third.
  EXPECT_EQ(host->requests().size(), 2u) << "not even a redirect to the same host is followed";
  EXPECT_TRUE(elsewhere->requests().empty()) << "the key went to another host";
}

TEST(GoogleOnTheWire, AServerErrorPageGivesTheStatusAndNoFailureNamesTheKeyOrTheAddress) {
  auto host =
      ServiceHost::start({{"/v1/places:searchNearby", reply(502, "<html><h1>Bad Gateway</h1></html>")}});
  {
    // Each context has a block of its own, so its destructor removes the key before the next
    // constructor sets it.
    WireContext w(host->base_url());
    auto area = vl::fetch_google_neighborhood(w.context, {"Here", {47.6, -122.33}});
    ASSERT_FALSE(area.ok());
    EXPECT_EQ(area.error(), std::string("Google neighborhood lookup failed (502 Bad Gateway): ") + kHint);
  }
  {
    // Nothing is expected to listen on port 1 of the loopback address, so connecting fails without
    // any service being involved.
    WireContext w("http://127.0.0.1:1");
    auto address = vl::google_reverse_geocode(w.context, 47.6, -122.33);
    ASSERT_FALSE(address.ok());
    EXPECT_EQ(address.error(), "Google address lookup failed: could not connect to the service");
    expect_no_secret(address.error());
  }
  {
    WireContext w(host->base_url());
    // Set after the context is built, as its constructor would overwrite it. The line break in the
    // value would begin a second header on the wire, so the request has to be refused before it is
    // sent.
    vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", std::string(kTestGoogleKey) + "\r\nX-Injected: 1 ");
    // The host already holds the request of the first block, so the count is compared with this
    // one rather than with zero.
    const size_t before = host->requests().size();
    auto route = vl::request_google_route(w.context, {47.6, -122.33}, {"Market", {47.61, -122.34}}, false,
                                          vl::RoutePreference::Fastest);
    ASSERT_FALSE(route.ok());
    EXPECT_EQ(
        route.error(),
        "Google route failed: the request could not be built: a header value holds a control character");
    expect_no_secret(route.error());
    EXPECT_EQ(host->requests().size(), before) << "nothing was sent";
  }
}

}  // namespace
