// The worker's own services answer searches and address lookups.

#include <gtest/gtest.h>

#include "search/photon.hpp"
#include "search/search_support.hpp"
#include "support/data_dir.hpp"
#include "support/service_host.hpp"
#include "worker/worker.hpp"

namespace {

using vl::testing::DataDir;
using vl::testing::ServiceHost;
using vl::testing::TestContext;

// The host is scripted for /reverse alone while the variable names an /api/ address, so a lookup
// can succeed only when the reverse address is derived from the search address. The scripted
// coordinates run longitude first, as in GeoJSON, while vl::Point takes latitude first.
TEST(WorkerSearch, TheProgramsServicesSearchAndLookUpAddresses) {
  vl::testing::ScriptedReply house;
  house.body =
      R"({"features":[{"geometry":{"coordinates":[-122.33,47.6]},"properties":{"housenumber":"12","street":"Pike St"}}]})";
  auto host = ServiceHost::start({{"/reverse", house}});
  vl::testing::set_env(vl::kPhotonUrlVariable, host->base_url() + "/api/");
  DataDir data;
  TestContext t;
  const vl::WorkerServices services = vl::default_worker_services();

  // The search text is itself a coordinate pair and must come back as that one point. It costs no
  // request: the single one counted at the end belongs to the first lookup.
  auto searched =
      vl::perform_worker_request(t.context, services, vl::request::SearchPlaces{"47.6, -122.33", {1, 2}});
  ASSERT_TRUE(searched);
  auto* results = std::get_if<vl::reply::SearchResults>(&*searched);
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(results->results.ok()) << results->results.error();
  ASSERT_EQ(results->results->size(), 1u);
  EXPECT_EQ((*results->results)[0].point, (vl::Point{47.6, -122.33}));

  for (const vl::WorkerRequest& request :
       {vl::WorkerRequest{vl::request::LookUpAddress{{47.6, -122.33}, 90}},
        vl::WorkerRequest{vl::request::LookUpDriveAddress{{47.6, -122.33}, 4}},
        vl::WorkerRequest{vl::request::LookUpStreet{{47.6, -122.33}, 5}}}) {
    auto replied = vl::perform_worker_request(t.context, services, request);
    ASSERT_TRUE(replied);
    const vl::Result<vl::AddressContext>* address = std::visit(
        [](const auto& r) -> const vl::Result<vl::AddressContext>* {
          // Each alternative of the reply variant is tested at compile time for an address member.
          // A reply of another kind gives nullptr and fails the assertion below instead of
          // breaking the build.
          if constexpr (requires { r.address; }) {
            return &r.address;
          } else {
            return nullptr;
          }
        },
        *replied);
    ASSERT_NE(address, nullptr);
    ASSERT_TRUE(address->ok()) << address->error();
    EXPECT_EQ((*address)->house, "12");
    EXPECT_EQ((*address)->street, "Pike St");
  }
  EXPECT_EQ(host->requests().size(), 1u) << "the second and third lookups were not served from the file";
}

}  // namespace
