#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/data_dir.hpp"
#include "data/store.hpp"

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

}  // namespace
