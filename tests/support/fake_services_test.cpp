/*
 * Checks the fake services over real HTTP on 127.0.0.1. Each test starts its own server, sets up a
 * folder or scripted replies, then compares what a client receives with what the server recorded.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "support/fake_services.hpp"

namespace {

using vl::testing::FakeServices;
using vl::testing::ScriptedReply;

TEST(FakeServices, ServesFolderFilesAndRecordsTheRawTarget) {
  auto dir = std::filesystem::temp_directory_path() / "vl_fake_services_test";
  std::filesystem::create_directories(dir / "16");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // requested.
  std::ofstream(dir / "16" / "1.json") << R"({"tile":1})";

  FakeServices services;
  services.serve_folder("/tiles", dir);
  httplib::Client client("127.0.0.1", services.port());
  auto res = client.Get("/tiles/16/1.json?x=a%20b", {{"User-Agent", "probe"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"tile":1})");
  auto missing = client.Get("/tiles/16/2.json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto seen = services.requests();
  // The request answered with 404 is recorded too.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/tiles/16/1.json?x=a%20b");
  EXPECT_EQ(seen[0].path, "/tiles/16/1.json");
  // Sent as "User-Agent": the lookup must ignore case.
  EXPECT_EQ(seen[0].header("user-agent"), "probe");
  std::filesystem::remove_all(dir);
}

TEST(FakeServices, OneShotRepliesComeBeforeTheStandingScript) {
  FakeServices services;
  // The standing reply is set first, so the order of the calls alone would not put "busy" in
  // front.
  services.script("/api", ScriptedReply{200, "standing"});
  services.script_once("/api", ScriptedReply{503, "busy"});
  httplib::Client client("127.0.0.1", services.port());
  auto first = client.Post("/api", "q=1", "application/x-www-form-urlencoded");
  auto second = client.Get("/api");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 503);
  EXPECT_EQ(first->body, "busy");
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, "standing");
  EXPECT_EQ(services.requests_to("/api").front().body, "q=1");
}

TEST(FakeServices, ScriptedDelayOutlastsAShortClientTimeout) {
  FakeServices services;
  services.script("/slow", ScriptedReply{200, "late", "text/plain", std::chrono::milliseconds(1500)});
  httplib::Client client("127.0.0.1", services.port());
  // 200000 microseconds, 0.2 s against the reply's 1.5 s.
  client.set_read_timeout(0, 200000);
  auto res = client.Get("/slow");
  EXPECT_FALSE(res);
  // The request counts although its client gave up.
  EXPECT_TRUE(services.wait_for_requests(1, std::chrono::seconds(5)));
}

}  // namespace
