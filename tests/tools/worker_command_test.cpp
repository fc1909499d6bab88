#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/data_dir.hpp"
#include "data/store.hpp"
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
  ASSERT_TRUE(vl::save_area_cache("area_v9_47.60000_-122.33000.json", area).ok());
  std::string stored;
  vl::write_area(area, stored);

  const ToolRun hit = run_tool(
      R"(worker '{"LoadNeighborhood":{"target":{"name":"Here","point":{"lat":47.6,"lon":-122.33}}}}')");
  EXPECT_EQ(hit.exit_code, 0);
  EXPECT_EQ(hit.out, R"({"NeighborhoodLoaded":{"area":{"Ok":)" + stored +
                         R"(},"point":{"lat":47.6,"lon":-122.33}}})"
                         "\n");

  const ToolRun miss =
      run_tool(R"(worker '{"LookUpStreet":{"point":{"lat":1,"lon":2},"area_generation":3}}')");
  EXPECT_EQ(miss.exit_code, 1);
  EXPECT_EQ(
      miss.out.rfind(R"({"Street":{"point":{"lat":1.0,"lon":2.0},"area_generation":3,"address":{"Err":")", 0),
      0u)
      << miss.out;

  EXPECT_EQ(run_tool(R"(worker '{"SetGoogleMode":{"google_mode":true}}')").out, "");
  EXPECT_EQ(run_tool(R"(worker '{"Unknown":{}}')").exit_code, 2);
}

TEST(WorkerCommand, TheDescriptionServicesComeFromItsTwoVariables) {
  vl::testing::DataDir dir;
  vl::testing::FakeServices services;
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

}  // namespace
