// Valhalla driving routes: the request body, the cache file names and the
// endpoint, then whole requests against the fake route server.

#include <gtest/gtest.h>

#include "data/valhalla.hpp"
#include "support/environment.hpp"

namespace {

using vl::Point;
using vl::RoutePreference;

// The preference changes only the options under auto: a use_highways weight of 0 or an
// exclude_highways flag. Whole numbers keep their ".0", so -33.0 is not shortened to -33. The sum
// 0.1 + 0.2 is not the double nearest 0.3, so all its digits must appear.
TEST(ValhallaRequest, BodyHasSortedMembersAndShortestNumbersWithAPoint) {
  EXPECT_EQ(vl::valhalla_body(RoutePreference::PreferLocal, Point{52.5, 13.4}, Point{52.52, 13.41}),
            R"({"costing":"auto","costing_options":{"auto":{"use_highways":0}},"format":"osrm",)"
            R"("locations":[{"lat":52.5,"lon":13.4},{"lat":52.52,"lon":13.41}],"shape_format":"geojson"})");
  EXPECT_EQ(
      vl::valhalla_body(RoutePreference::AvoidMotorways, Point{-33.0, 151.0}, Point{-33.8688, 151.2093}),
      R"({"costing":"auto","costing_options":{"auto":{"exclude_highways":true}},"format":"osrm",)"
      R"("locations":[{"lat":-33.0,"lon":151.0},{"lat":-33.8688,"lon":151.2093}],)"
      R"("shape_format":"geojson"})");
  // The shortest form that reads back to the same double.
  EXPECT_NE(vl::valhalla_body(RoutePreference::PreferLocal, Point{0.1 + 0.2, 13.0}, Point{1.0, 2.0})
                .find(R"({"lat":0.30000000000000004,"lon":13.0})"),
            std::string::npos);
}

// The preference's word is part of the name, so the two kinds of route between the same points
// never share a cache file. Coordinates are padded to six decimals, as -0.1 becomes -0.100000.
TEST(ValhallaRequest, CacheNamesCarryTheWordAndSixDecimals) {
  const Point from{52.5, -0.1};
  const Point to{52.520008, 13.404954};
  EXPECT_EQ(vl::valhalla_cache_name(RoutePreference::PreferLocal, from, to),
            "route_car_v2_local_52.500000_-0.100000_52.520008_13.404954.json");
  EXPECT_EQ(vl::valhalla_cache_name(RoutePreference::AvoidMotorways, from, to),
            "route_car_v2_no_motorways_52.500000_-0.100000_52.520008_13.404954.json");
  EXPECT_EQ(vl::valhalla_preference_wording(RoutePreference::PreferLocal), "Prefer smaller roads");
  EXPECT_EQ(vl::valhalla_preference_wording(RoutePreference::AvoidMotorways), "Avoid motorways");
}

// The trailing slash survives, and an empty value is returned as it is; only an unset variable
// selects the built-in address.
TEST(ValhallaRequest, EndpointVariableIsUsedUnchanged) {
  vl::testing::set_env(vl::kValhallaUrlVariable, "http://127.0.0.1:9/route/");
  EXPECT_EQ(vl::valhalla_url(), "http://127.0.0.1:9/route/");
#ifndef _WIN32  // the Windows C runtime cannot hold an empty variable
  vl::testing::set_env(vl::kValhallaUrlVariable, "");
  EXPECT_EQ(vl::valhalla_url(), "");
#endif
  vl::testing::unset_env(vl::kValhallaUrlVariable);
  // Only the scheme and the ending are checked, so the host can change without touching this test.
  const std::string fallback = vl::valhalla_url();
  EXPECT_TRUE(fallback.starts_with("https://"));
  EXPECT_TRUE(fallback.ends_with("/route"));
}

}  // namespace
