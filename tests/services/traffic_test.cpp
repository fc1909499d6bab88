// Live traffic: the key's sources, the two requests against the fake
// services (in-process natively, the fake-services program under Wine), and
// the readers of both replies, damaged ones included.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/traffic.hpp"
#include "support/data_dir.hpp"
#include "support/environment.hpp"
#include "support/manual_clock.hpp"
#include "support/service_host.hpp"

namespace {

using namespace std::chrono_literals;
using vl::Point;
using vl::TrafficFlowSegment;
using vl::TrafficIncident;
using vl::testing::DataDir;
using vl::testing::ManualClock;
using vl::testing::reply;
using vl::testing::ServiceHost;
using vl::testing::set_env;
using vl::testing::slurp;
using vl::testing::spit;
namespace fs = std::filesystem;

// Made only of characters that stand unencoded in a query, so the tests can look for it in a
// request's target just as it is written here.
constexpr char kKey[] = "k3y-Secret_42";

// VL_TEST_FIXTURES must be set before the tests run: getenv returns null for a missing variable,
// and a std::string cannot be built from that.
std::string fixture(const char* name) {
  std::string folder = std::getenv("VL_TEST_FIXTURES");
#ifdef _WIN32
  folder = "Z:" + folder;  // Wine maps the Unix root to drive Z:
#endif
  return slurp(fs::path(folder) / name);
}

// About 5 MB of JSON array: valid, huge, and nothing either reader wants.
std::string huge_array() {
  // Each element holds the very members the two readers look for, but the outermost value is an
  // array. A reader must therefore report missing data, not broken JSON, and must not search
  // inside the elements.
  std::string body = "[";
  while (body.size() < 5'000'000) body += R"({"incidents":[],"flowSegmentData":{"currentSpeed":1}},)";
  // The repeated text ends in a comma; the closing 0 gives that comma an element to precede and so
  // keeps the array valid.
  body += "0]";
  return body;
}

TEST(TomTomKey, TheFirstSourceThatCountsDecides) {
  DataDir data;
  const fs::path exe = data.root() / "exe";
  fs::create_directories(exe);
  fs::create_directories(data.path());
  struct Case {
    const char* name;
    // nullopt means the variable is not set, an empty string that it is set to nothing. The two
    // lead to different results, so they must not be merged.
    std::optional<std::string> variable;
    const char* exe_file;   // nullptr: no file
    const char* data_file;  // nullptr: no file
    const char* key;        // nullptr: the missing-key text
  };
  // The first source that exists decides, even if it is blank: a variable of spaces gives the
  // missing-key text although both files hold a key. Only a file that is not UTF-8 is passed over,
  // so "k\xff" beside the program leads on to k3. A byte order mark and blanks around the key,
  // U+3000 among them, are taken off.
  const Case cases[] = {
      {"blanks around the variable's key", std::string(" \t k1 \n"), "k2", "k3", "k1"},
      {"an empty variable hides the files", std::string(""), "k2", "k3", nullptr},
      {"a blank variable hides the files", std::string(" \u3000 "), "k2", "k3", nullptr},
      {"the file beside the program", std::nullopt, "  k2\r\n", "k3", "k2"},
      {"the data folder's file", std::nullopt, nullptr, "\xEF\xBB\xBFk3\n", "k3"},
      {"a blank first file hides the data folder's", std::nullopt, " \n", "k3", nullptr},
      {"a file that is not UTF-8 counts as none", std::nullopt, "k\xff", "k3", "k3"},
      {"no source at all", std::nullopt, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Clears what the previous row wrote, so that "no file" really means none. Removing a file
    // that is not there is no error for fs::remove.
    fs::remove(exe / "tomtom_key.txt");
    fs::remove(data / "tomtom_key.txt");
    // Tests the pointer, not the text: a row with " \n" does write a file, which is how a blank
    // file differs from a missing one.
    if (c.exe_file) spit(exe / "tomtom_key.txt", c.exe_file);
    if (c.data_file) spit(data / "tomtom_key.txt", c.data_file);
    auto key = vl::tomtom_key_from(c.variable, exe, data.path());
    if (c.key) {
      ASSERT_TRUE(key.ok()) << c.name << ": " << key.error();
      EXPECT_EQ(*key, c.key) << c.name;
    } else {
      ASSERT_FALSE(key.ok()) << c.name << ": " << *key;
      EXPECT_EQ(key.error(), "TomTom traffic key is not configured") << c.name;
    }
  }
  // Without a known program folder the data folder's file still counts.
  spit(data / "tomtom_key.txt", "k3");
  auto key = vl::tomtom_key_from(std::nullopt, std::nullopt, data.path());
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, "k3");
}

TEST(TomTomKey, LoadedFromTheVariableOrTheDataFolderAtEveryCall) {
  DataDir data;  // VANTERLOOK_DATA points here
  // A key in the tester's own environment would win over the file and spoil the next checks. The
  // expected failure also needs the folder of the test program to hold no key file.
  set_env(vl::kTomTomKeyVariable, nullptr);
  fs::create_directories(data.path());
  EXPECT_FALSE(vl::load_tomtom_key().ok());
  spit(data / "tomtom_key.txt", "from-file\n");
  ASSERT_TRUE(vl::load_tomtom_key().ok());
  EXPECT_EQ(*vl::load_tomtom_key(), "from-file");
  // The file written above still exists, so this shows the variable winning over it, and that the
  // key is looked up afresh at each call instead of being remembered.
  set_env(vl::kTomTomKeyVariable, "  from-variable ");
  EXPECT_EQ(*vl::load_tomtom_key(), "from-variable");
  set_env(vl::kTomTomKeyVariable, nullptr);
}

TEST(TrafficRequestTexts, PointAndBoxHaveSixDecimals) {
  // A point is written latitude first, the boxes below longitude first: west, south, east, north.
  // Swapping the two would still give well-formed requests, only for another place.
  EXPECT_EQ(vl::flow_point_text({48.1, -1.5}), "48.100000,-1.500000");
  struct Case {
    Point point;
    const char* box;
  };
  // The box reaches 0.045045 degrees north and south; east and west that is divided by the cosine
  // of the latitude. At 60 degrees it doubles to 0.090090, so longitude 10 gives 9.909910 to
  // 10.090090. At 89.9 degrees the cosine would widen it about 573 times, but the limit holds it
  // at 0.450450.
  const Case cases[] = {
      {{0.0, 0.0}, "-0.045045,-0.045045,0.045045,0.045045"},
      // cos 60 degrees is one half: twice as wide east to west.
      {{60.0, 10.0}, "9.909910,59.954955,10.090090,60.045045"},
      {{-60.0, 10.0}, "9.909910,-60.045045,10.090090,-59.954955"},
      // Near the pole the widening stops at ten times.
      {{89.9, 0.0}, "-0.450450,89.854955,0.450450,89.945045"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::incident_box_text(c.point), c.box) << c.point.lat;
}

TEST(TrafficFlowReply, ReadsTheSegmentAndRefusesWhatIsMissing) {
  struct Case {
    const char* name;
    std::string body;
    const char* error;  // nullptr: a segment
    TrafficFlowSegment flow;
  };
  // The three numbers are required and checked in a fixed order: speed, free-flow speed,
  // confidence. The first one missing names the error. A confidence of 1.7 is lowered to 1, but
  // one of -0.2 is refused. Coordinates and closure are optional: a bad position is skipped alone,
  // and "yes" is not true.
  const Case cases[] = {
      {"all members",
       R"({"flowSegmentData":{"frc":"FRC2","currentSpeed":31.5,"freeFlowSpeed":50,"confidence":0.9,)"
       R"("roadClosure":true,"coordinates":{"coordinate":[{"latitude":52.1,"longitude":5.1},)"
       R"({"latitude":52.2,"longitude":5.2}]}}})",
       nullptr,
       {{{52.1, 5.1}, {52.2, 5.2}}, 31.5, 50.0, 0.9, true}},
      {"an integer speed, a confidence above 1, no coordinates, closure not a boolean",
       R"({"flowSegmentData":{"currentSpeed":42,"freeFlowSpeed":0,"confidence":1.7,"roadClosure":"yes"}})",
       nullptr,
       {{}, 42.0, 0.0, 1.0, false}},
      {"invalid coordinates are skipped, the segment kept",
       R"({"flowSegmentData":{"currentSpeed":10,"freeFlowSpeed":20,"confidence":0,)"
       R"("coordinates":{"coordinate":[{"latitude":95,"longitude":5},{"latitude":"52","longitude":5},)"
       R"(7,{"latitude":52},{"latitude":-85,"longitude":180}]}}})",
       nullptr,
       {{{-85.0, 180.0}}, 10.0, 20.0, 0.0, false}},
      {"coordinates not a list",
       R"({"flowSegmentData":{"currentSpeed":1,"freeFlowSpeed":2,"confidence":0.5,"coordinates":{"coordinate":{}}}})",
       nullptr,
       {{}, 1.0, 2.0, 0.5, false}},
      {"a negative confidence",
       R"({"flowSegmentData":{"currentSpeed":1,"freeFlowSpeed":2,"confidence":-0.2}})",
       "Traffic confidence unavailable",
       {}},
      {"no free-flow speed",
       R"({"flowSegmentData":{"currentSpeed":1,"confidence":0.5}})",
       "Free-flow speed unavailable",
       {}},
      {"a negative speed", R"({"flowSegmentData":{"currentSpeed":-1}})", "Traffic speed unavailable", {}},
      {"a speed as text",
       R"({"flowSegmentData":{"currentSpeed":"30","freeFlowSpeed":50,"confidence":1}})",
       "Traffic speed unavailable",
       {}},
      {"all three missing: the speed is named", R"({"flowSegmentData":{}})", "Traffic speed unavailable", {}},
      {"no flowSegmentData", R"({"currentSpeed":30})", "Traffic speed unavailable", {}},
      {"an empty object", fixture("traffic_empty_object.json"), "Traffic speed unavailable", {}},
      {"a 5 MB array", huge_array(), "Traffic speed unavailable", {}},
      {"an HTML error page",
       fixture("traffic_html_error.html"),
       "TomTom traffic response was not valid JSON",
       {}},
      {"a truncated reply",
       R"({"flowSegmentData":{"currentSpeed":30,"freeFl)",
       "TomTom traffic response was not valid JSON",
       {}},
  };
  for (const Case& c : cases) {
    auto got = vl::read_traffic_flow_reply(c.body);
    if (c.error) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      // Compares the doubles exactly. That works because the reader passes on the parsed values
      // without arithmetic, and the same decimal text gives the same double in JSON and in C++.
      EXPECT_EQ(*got, c.flow) << c.name;
    }
  }
}

TEST(TrafficIncidentsReply, KeepsUsableIncidentsInOrder) {
  // Positions in this reply are lists with the longitude first, while Point takes the latitude
  // first, so [13.4,52.5] has to come out as {52.5, 13.4}. A third number, as in [5.1,52.1,7], is
  // ignored.
  const std::string body = R"({"incidents":[)"
                           // A point, with a delay and two events: the first event's words.
                           R"({"type":"Feature","geometry":{"type":"Point","coordinates":[13.4,52.5]},)"
                           R"("properties":{"id":"a","iconCategory":"Jam","delayInSeconds":125,)"
                           R"("events":[{"description":"Stationary traffic"},{"description":"later"}]}},)"
                           // A line with one invalid position; a fractional delay.
                           R"({"geometry":{"type":"LineString","coordinates":[[5,52],[5,95],[5.1,52.1,7]]},)"
                           R"("properties":{"id":"b","iconCategory":"Roadworks","delayInSeconds":12.5}},)"
                           // Every position invalid: dropped.
                           R"({"geometry":{"type":"LineString","coordinates":[[5,95],["5",52]]},)"
                           R"("properties":{"id":"c","iconCategory":"Jam"}},)"
                           // An empty id, then none: dropped.
                           R"({"geometry":{"type":"Point","coordinates":[5,52]},"properties":{"id":""}},)"
                           R"({"geometry":{"type":"Point","coordinates":[5,52]},"properties":{"id":7}},)"
                           // A numeric category and no events: "unknown"; a zero delay.
                           R"({"geometry":{"type":"Point","coordinates":[5,52]},)"
                           R"("properties":{"id":"d","iconCategory":6,"events":[],"delayInSeconds":0}},)"
                           // An empty category and an event without words: the empty category.
                           R"({"geometry":{"type":"Point","coordinates":[5,52]},)"
                           R"("properties":{"id":"e","iconCategory":"","events":[{"code":1}],)"
                           R"("delayInSeconds":-3}},)"
                           // A point given as a list of positions is no position.
                           R"({"geometry":{"type":"Point","coordinates":[[5,52]]},"properties":{"id":"f"}},)"
                           // No type: a list of positions; an empty description kept.
                           R"({"geometry":{"coordinates":[[5,52]]},)"
                           R"("properties":{"id":"g","events":[{"description":""}]}},)"
                           R"(17,{"properties":{"id":"h"}}]})";
  auto got = vl::read_traffic_incidents_reply(body);
  ASSERT_TRUE(got.ok()) << got.error();
  // Only a positive whole delay survives: 125 stays, while 12.5, 0 and -3 become nullopt without
  // costing the incident. The words come from the first event, else from the category, else
  // "unknown"; an empty text counts as given, so "e" and "g" keep theirs.
  const std::vector<TrafficIncident> want = {
      {125, "a", "Stationary traffic", {{52.5, 13.4}}},
      {std::nullopt, "b", "Roadworks", {{52.0, 5.0}, {52.1, 5.1}}},
      {std::nullopt, "d", "unknown", {{52.0, 5.0}}},
      {std::nullopt, "e", "", {{52.0, 5.0}}},
      {std::nullopt, "g", "", {{52.0, 5.0}}},
  };
  EXPECT_EQ(*got, want);
}

TEST(TrafficIncidentsReply, RefusesRepliesWithoutAnIncidentList) {
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  // A parsed reply without a list is "incomplete", an unreadable one "not valid JSON". The first
  // two rows and the array are sound JSON and must not get the second text.
  const Case cases[] = {
      {"incidents not a list", R"({"incidents":{}})", "Traffic incidents response was incomplete"},
      {"an empty object", fixture("traffic_empty_object.json"), "Traffic incidents response was incomplete"},
      {"a 5 MB array", huge_array(), "Traffic incidents response was incomplete"},
      {"an HTML error page", fixture("traffic_html_error.html"),
       "TomTom incidents response was not valid JSON"},
      {"a truncated reply", R"({"incidents":[{"geometry":)", "TomTom incidents response was not valid JSON"},
  };
  for (const Case& c : cases) {
    auto got = vl::read_traffic_incidents_reply(c.body);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
  // An empty list is a success: the service answered that there are no incidents here, which the
  // caller must be able to tell from a reply it could not use.
  auto none = vl::read_traffic_incidents_reply(R"({"incidents":[]})");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

// Starts one host for the whole suite and a new client, clock and context for each test. The tests
// steer the code through environment variables, call a fetch function and then read what the host
// recorded. The record is never emptied, so counts of requests cover the earlier tests as well.
class FetchTraffic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ =
        ServiceHost::start({
                               {"/flow", reply(200, R"({"flowSegmentData":{"currentSpeed":20,)"
                                                    R"("freeFlowSpeed":50,"confidence":0.8}})")},
                               {"/incidents", reply(200, R"({"incidents":[{"geometry":{"type":"Point",)"
                                                         R"("coordinates":[5,52]},"properties":{"id":"x",)"
                                                         R"("iconCategory":"Jam"}}]})")},
                               {"/forbidden", reply(403, R"({"detailedError":{"message":"bad key"}})")},
                               {"/missing", reply(404, "<html>not here</html>")},
                               {"/html", reply(200, fixture("traffic_html_error.html"))},
                               {"/huge", reply(200, huge_array())},
                           })
            .release();
  }
  static void TearDownTestSuite() {
    delete host_;
    // Environment variables belong to the process, not to the suite; left set, they would send
    // later tests to a host that is gone.
    set_env(vl::kTrafficFlowUrlVariable, nullptr);
    set_env(vl::kTrafficIncidentsUrlVariable, nullptr);
    set_env(vl::kTomTomKeyVariable, nullptr);
  }

  void SetUp() override {
    auto built = vl::build_http_client();
    ASSERT_TRUE(built.ok()) << built.error();
    context_.client = built.value();
    context_.clock = &clock_;
    // Set again before each test, because the pacing test replaces the key with a blank one.
    set_env(vl::kTomTomKeyVariable, kKey);
  }

  // The requests to `path` since the suite began.
  static std::vector<vl::testing::RecordedRequest> requests_to(const std::string& path) {
    std::vector<vl::testing::RecordedRequest> out;
    // Compares the path without its query, so "/flow" also finds "/flow?key=...".
    for (auto& r : host_->requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }

  static ServiceHost* host_;
  ManualClock clock_;
  vl::WorkerContext context_;
};

ServiceHost* FetchTraffic::host_ = nullptr;

TEST_F(FetchTraffic, FlowCarriesTheKeyAndPointInItsQuery) {
  set_env(vl::kTrafficFlowUrlVariable, host_->base_url() + "/flow");
  auto flow = vl::fetch_traffic_flow(context_, {48.1, -1.5});
  ASSERT_TRUE(flow.ok()) << flow.error();
  EXPECT_EQ(flow->current_speed_kmh, 20.0);
  auto sent = requests_to("/flow");
  // Expects the only request to /flow since the suite began, so this test has to run before the
  // pacing test, which asks the same path. The order of declaration, which GoogleTest follows by
  // default, ensures that.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // The comma between latitude and longitude travels as %2C; the minus sign and the points stay as
  // they are.
  EXPECT_EQ(sent[0].target, std::string("/flow?key=") + kKey + "&point=48.100000%2C-1.500000");
  // The flow request carries its key in the address alone; the empty text means that no such
  // header was sent.
  EXPECT_EQ(sent[0].header("TomTom-Api-Key"), "");
}

TEST_F(FetchTraffic, IncidentsCarryTheKeyOnlyInTheirHeader) {
  // The endpoint's own query is kept in front of ours.
  set_env(vl::kTrafficIncidentsUrlVariable, host_->base_url() + "/incidents?lang=en");
  auto incidents = vl::fetch_traffic_incidents(context_, {0.0, 0.0});
  ASSERT_TRUE(incidents.ok()) << incidents.error();
  ASSERT_EQ(incidents->size(), 1u);
  EXPECT_EQ((*incidents)[0].id, "x");
  auto sent = requests_to("/incidents");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target,
            "/incidents?lang=en&apiVersion=2&bbox=-0.045045%2C-0.045045%2C0.045045%2C0.045045&timeValidity="
            "present");
  EXPECT_EQ(sent[0].header("TomTom-Api-Key"), kKey);
  EXPECT_EQ(sent[0].header("Attributes"),
            "incidents(geometry(type,coordinates),properties(id,iconCategory,events(description),"
            "delayInSeconds))");
  // Guards the difference from the flow request: here the key must not slip into the address as
  // well.
  EXPECT_EQ(sent[0].target.find(kKey), std::string::npos);
}

TEST_F(FetchTraffic, BothArePacedButAMissingKeyIsAnsweredAtOnce) {
  set_env(vl::kTrafficFlowUrlVariable, host_->base_url() + "/flow");
  set_env(vl::kTrafficIncidentsUrlVariable, host_->base_url() + "/incidents");
  ASSERT_TRUE(vl::fetch_traffic_flow(context_, {52.0, 5.0}).ok());
  ASSERT_TRUE(vl::fetch_traffic_incidents(context_, {52.0, 5.0}).ok());
  // Flow and incidents share the context's pacing: the first request goes out at once, the second
  // waits 2 s although it goes to another address.
  EXPECT_EQ(clock_.slept, 2s);

  // The host's record already holds the requests of earlier tests, so the check below compares
  // with this count and not with a fixed number.
  const auto asked = host_->requests().size();
  // A blank variable still counts as the deciding source, so no key file lying about can supply a
  // key and turn this into a real request.
  set_env(vl::kTomTomKeyVariable, " ");
  auto flow = vl::fetch_traffic_flow(context_, {52.0, 5.0});
  auto incidents = vl::fetch_traffic_incidents(context_, {52.0, 5.0});
  ASSERT_FALSE(flow.ok());
  ASSERT_FALSE(incidents.ok());
  EXPECT_EQ(flow.error(), "TomTom traffic key is not configured");
  EXPECT_EQ(incidents.error(), "TomTom traffic key is not configured");
  // Still the 2 s from before: the key is checked before the pacing, so a user without a key is
  // not kept waiting for an answer that needs no network.
  EXPECT_EQ(clock_.slept, 2s);
  EXPECT_EQ(host_->requests().size(), asked);
}

TEST_F(FetchTraffic, FailuresNameTheServiceNeverTheKey) {
  struct Case {
    std::string path;
    const char* flow;
    const char* incidents;
  };
  // The texts are compared in full, so a key, an address or the service's own "bad key" message
  // added to them would fail the row. The closed connection and the ftp address share one text,
  // while a reply cut short is reported as invalid JSON.
  const Case cases[] = {
      {host_->base_url() + "/forbidden", "TomTom traffic returned HTTP 403",
       "TomTom incidents returned HTTP 403"},
      {host_->base_url() + "/missing", "TomTom traffic returned HTTP 404",
       "TomTom incidents returned HTTP 404"},
      {host_->base_url() + "/html", "TomTom traffic response was not valid JSON",
       "TomTom incidents response was not valid JSON"},
      {host_->base_url() + "/huge", "Traffic speed unavailable", "Traffic incidents response was incomplete"},
      {host_->fault_url() + "/close", "TomTom traffic request failed", "TomTom incidents request failed"},
      {host_->fault_url() + "/cut", "TomTom traffic response was not valid JSON",
       "TomTom incidents response was not valid JSON"},
      {"ftp://127.0.0.1/flow", "TomTom traffic request failed", "TomTom incidents request failed"},
  };
  for (const Case& c : cases) {
    // Both variables point to the same path, so each row shows how the two functions word one and
    // the same fault.
    set_env(vl::kTrafficFlowUrlVariable, c.path);
    set_env(vl::kTrafficIncidentsUrlVariable, c.path);
    auto flow = vl::fetch_traffic_flow(context_, {52.0, 5.0});
    auto incidents = vl::fetch_traffic_incidents(context_, {52.0, 5.0});
    ASSERT_FALSE(flow.ok()) << c.path;
    ASSERT_FALSE(incidents.ok()) << c.path;
    EXPECT_EQ(flow.error(), c.flow) << c.path;
    EXPECT_EQ(incidents.error(), c.incidents) << c.path;
  }
}

TEST(TrafficUrls, TheVariablesOverrideTheDefaults) {
  set_env(vl::kTrafficFlowUrlVariable, nullptr);
  set_env(vl::kTrafficIncidentsUrlVariable, nullptr);
  // With the variables unset the built-in addresses apply. They are only compared as text here; no
  // request is sent.
  EXPECT_EQ(vl::traffic_flow_url(),
            "https://api.tomtom.com/traffic/services/4/flowSegmentData/absolute/18/json");
  EXPECT_EQ(vl::traffic_incidents_url(), "https://api.tomtom.com/maps/orbis/traffic/incidents/details");
  set_env(vl::kTrafficFlowUrlVariable, "http://127.0.0.1:9/flow");
  set_env(vl::kTrafficIncidentsUrlVariable, "http://127.0.0.1:9/incidents");
  EXPECT_EQ(vl::traffic_flow_url(), "http://127.0.0.1:9/flow");
  EXPECT_EQ(vl::traffic_incidents_url(), "http://127.0.0.1:9/incidents");
#ifndef _WIN32
  // Not Unicode text: counts as missing.
  set_env(vl::kTrafficFlowUrlVariable, "http://127.0.0.1:9/caf\xe9");
  EXPECT_EQ(vl::traffic_flow_url(),
            "https://api.tomtom.com/traffic/services/4/flowSegmentData/absolute/18/json");
#endif
  // Unsets both again, so that tests running later in this process start from the defaults.
  set_env(vl::kTrafficFlowUrlVariable, nullptr);
  set_env(vl::kTrafficIncidentsUrlVariable, nullptr);
}

}  // namespace
