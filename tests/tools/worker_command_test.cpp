/*
 * Passes JSON requests to the `worker` command and compares the printed replies, one line for
 * each. Stored areas and fake HTTP services supply the answers, and the tool is pointed at the
 * services through environment variables. Those variables must be set before `run_tool`, because
 * the child process takes its copy of the environment when it starts, and they are cleared
 * afterwards so that later tests in this process start without them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/store.hpp"
#include "support/data_dir.hpp"
#include "support/environment.hpp"
#include "support/fake_services.hpp"

#include "tools/tool_run.hpp"

namespace {

using vl::testing::run_tool;
using vl::testing::ToolRun;

TEST(WorkerCommand, PrintsTheReplyOfOneRequestInItsJsonForm) {
  vl::testing::DataDir dir;
  vl::Area area;
  area.name = "Stored";
  area.version = 9;
  area.center = {47.6, -122.33};
  area.radius = 800;
  // The name holds the version and the point with five decimals, so 47.6 becomes 47.60000. The
  // request below uses the same point and is therefore answered from this file.
  ASSERT_TRUE(vl::save_area_cache("area_v9_47.60000_-122.33000.json", area).ok());
  // The expected reply embeds the area as `write_area` prints it, which keeps this test
  // independent of the area's own format.
  std::string stored;
  vl::write_area(area, stored);

  // The single quotes are for the shell that `run_tool` starts: the JSON's double quotes reach the
  // tool unchanged.
  const ToolRun hit = run_tool(
      R"(worker '{"LoadNeighborhood":{"target":{"name":"Here","point":{"lat":47.6,"lon":-122.33}}}}')");
  EXPECT_EQ(hit.exit_code, 0);
  EXPECT_EQ(hit.out, R"({"NeighborhoodLoaded":{"area":{"Ok":)" + stored +
                         R"(},"point":{"lat":47.6,"lon":-122.33}}})"
                         "\n");

  const ToolRun miss =
      run_tool(R"(worker '{"LookUpStreet":{"point":{"lat":1,"lon":2},"area_generation":3}}')");
  EXPECT_EQ(miss.exit_code, 1);
  // `rfind` with position 0 tests for a prefix. The error text after it is left open, and the
  // whole numbers of the request come back as 1.0 and 2.0.
  EXPECT_EQ(
      miss.out.rfind(R"({"Street":{"point":{"lat":1.0,"lon":2.0},"area_generation":3,"address":{"Err":")", 0),
      0u)
      << miss.out;

  // A mode change has no reply, so nothing is printed.
  EXPECT_EQ(run_tool(R"(worker '{"SetGoogleMode":{"google_mode":true}}')").out, "");
  EXPECT_EQ(run_tool(R"(worker '{"Unknown":{}}')").exit_code, 2);
}

TEST(WorkerCommand, TheDescriptionServicesComeFromItsTwoVariables) {
  vl::testing::DataDir dir;
  vl::testing::FakeServices services;
  // The place's own tag names a German article. The Wikidata entry Q42 leads to the English title
  // instead, and that title is the path of the second lookup, which makes the two requests counted
  // at the end.
  services.script(
      "/w/api.php",
      vl::testing::reply(200, R"({"entities":{"Q42":{"sitelinks":{"enwiki":{"title":"Old Mill"}}}}})"));
  services.script(
      "/summary/Old Mill",
      vl::testing::reply(200, R"({"extract":"A mill.","content_urls":{"desktop":{"page":"p"}}})"));
  vl::testing::set_env("VANTERLOOK_WIKIPEDIA_URL", services.base_url() + "/summary/");
  vl::testing::set_env("VANTERLOOK_WIKIDATA_URL", services.base_url() + "/w/api.php");
  const ToolRun run = run_tool(
      R"(worker '{"DescribePlace":{"place":{"name":"Mill","kind":"museum","street":"","point":{"lat":1,"lon":2},)"
      R"("group":"Sights","wikipedia":"de:Muehle","wikidata":"Q42","description":""},"automatic":true}}')");
  vl::testing::set_env("VANTERLOOK_WIKIPEDIA_URL", nullptr);
  vl::testing::set_env("VANTERLOOK_WIKIDATA_URL", nullptr);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            R"({"PlaceDescription":{"automatic":true,"description":{"Ok":{"text":"A mill.","source":"p"}},)"
            R"("place_name":"Mill"}})"
            "\n");
  EXPECT_EQ(services.requests().size(), 2u);
}

TEST(WorkerCommand, InGoogleModeTheRequestsGoToTheGoogleHostsTheEnvironmentNames) {
  vl::testing::DataDir dir;
  vl::testing::FakeServices google;
  google.script("/v1/places:searchText",
                vl::testing::reply(200, R"({"places":[{"id":"a","displayName":{"text":"Cafe"},)"
                                        R"("location":{"latitude":47.6001,"longitude":-122.33}}]})"));
  google.script("/maps/api/geocode/json", vl::testing::reply(403, R"({"error":{"message":"denied"}})"));
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "tool-key");
  vl::testing::set_env("VANTERLOOK_GOOGLE_PLACES_URL", google.base_url());
  vl::testing::set_env("VANTERLOOK_GOOGLE_GEOCODING_URL", google.base_url());

  // Three arguments are three requests to one worker, handled in order, so the mode set by the
  // first holds for the other two. The search succeeds, yet one failed reply is enough for exit
  // code 1.
  const ToolRun run =
      run_tool(R"(worker '{"SetGoogleMode":{"google_mode":true}}' )"
               R"('{"SearchPlaces":{"query":"cafe in Seattle","bias":{"lat":47.6,"lon":-122.33}}}' )"
               R"('{"LookUpAddress":{"point":{"lat":47.6,"lon":-122.33},"heading":0}}')");
  EXPECT_EQ(run.exit_code, 1) << "the address lookup failed";
  EXPECT_EQ(run.out,
            R"({"SearchResults":{"results":{"Ok":[{"name":"Cafe","point":{"lat":47.6001,"lon":-122.33}}]}}})"
            "\n"
            R"({"Address":{"point":{"lat":47.6,"lon":-122.33},"heading":0.0,)"
            R"("address":{"Err":"Google address lookup failed (403 Forbidden): denied"}}})"
            "\n");
  const auto searches = google.requests_to("/v1/places:searchText");
  ASSERT_EQ(searches.size(), 1u);
  // The key travels in a header for the place search but in the query string for geocoding, where
  // the comma is percent-encoded and the coordinates have seven decimals.
  EXPECT_EQ(searches[0].header("X-Goog-Api-Key"), "tool-key");
  const auto lookups = google.requests_to("/maps/api/geocode/json");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].target, "/maps/api/geocode/json?latlng=47.6000000%2C-122.3300000&key=tool-key");
  for (const char* name :
       {"VANTERLOOK_GOOGLE_KEY", "VANTERLOOK_GOOGLE_PLACES_URL", "VANTERLOOK_GOOGLE_GEOCODING_URL"})
    vl::testing::unset_env(name);
}

}  // namespace
