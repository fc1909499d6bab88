/*
 * Checks the gate that lets one gated request to the worker run at a time. submit_request either
 * sends a request, sets in_flight and says so, or drops it with a sentence; note_reply opens the
 * gate again when a reply of the right kind arrives. The generations are counters kept beside the
 * gate, and a neighbourhood load advances the area's and the route's. StateFixture supplies the
 * state, the requests that were sent and the spoken sentences.
 */
#include <gtest/gtest.h>

#include "app/requests.hpp"
#include "support/state_fixture.hpp"

namespace {

using vl::WorkerReply;
using vl::ui::testing::StateFixture;
namespace request = vl::request;
namespace reply = vl::reply;

request::LoadNeighborhood load_neighborhood() { return {{"Park", {48.1, 11.5}}}; }
request::SearchPlaces search() { return {"Main Street", {48.1, 11.5}}; }

TEST(SubmitRequest, AnAcceptedNeighbourhoodLoadAdvancesBothGenerationsAndIsSent) {
  StateFixture f;
  // Starts away from zero, so that both a reset to 0 and a step to 8 would show.
  f.state.requests.drive_generation = 7;
  vl::ui::submit_request(f.state, load_neighborhood());
  EXPECT_TRUE(f.state.requests.in_flight);
  EXPECT_EQ(f.state.requests.area_generation, 1u);
  EXPECT_EQ(f.state.requests.route_generation, 1u);
  EXPECT_EQ(f.state.requests.drive_generation, 7u);
  // sent() hands over the waiting requests and leaves none behind, so the result is kept in a
  // local for both checks.
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<request::LoadNeighborhood>(sent[0]));
  EXPECT_EQ(f.speech.spoken, std::vector<std::string>{std::string(vl::ui::kRequestSent)});
}

TEST(SubmitRequest, OtherRequestsLeaveTheGenerationsAlone) {
  StateFixture f;
  vl::ui::submit_request(f.state, search());
  EXPECT_TRUE(f.state.requests.in_flight);
  EXPECT_EQ(f.state.requests.area_generation, 0u);
  EXPECT_EQ(f.state.requests.route_generation, 0u);
  EXPECT_EQ(f.sent().size(), 1u);
}

TEST(SubmitRequest, ARefusedRequestIsDroppedAndChangesNothing) {
  StateFixture f;
  vl::ui::submit_request(f.state, search());
  // Takes the search out of the queue and, with the next line, its sentence out of the record.
  // What the checks below find can then come from the refused load alone.
  f.sent();
  f.speech.spoken.clear();
  vl::ui::submit_request(f.state, load_neighborhood());
  EXPECT_TRUE(f.state.requests.in_flight);
  EXPECT_EQ(f.state.requests.area_generation, 0u);
  EXPECT_EQ(f.state.requests.route_generation, 0u);
  EXPECT_TRUE(f.sent().empty());
  EXPECT_EQ(f.speech.spoken, std::vector<std::string>{std::string(vl::ui::kRequestRunning)});
}

TEST(SubmitRequest, AStoppedWorkerIsReportedAtEveryTryAndLeavesTheGateOpen) {
  StateFixture f;
  f.stop_worker();
  vl::ui::submit_request(f.state, load_neighborhood());
  EXPECT_FALSE(f.state.requests.in_flight);
  // Advanced before the send, and kept.
  EXPECT_EQ(f.state.requests.area_generation, 1u);
  // Both counters went from 0 to 1 although nothing reached the worker; a failed send does not
  // take them back.
  EXPECT_EQ(f.state.requests.route_generation, 1u);
  // The gate stayed open, so this second try gets as far as the send and hears that the worker
  // stopped, not that a request is running.
  vl::ui::submit_request(f.state, search());
  EXPECT_FALSE(f.state.requests.in_flight);
  const std::string stopped(vl::ui::kWorkerStopped);
  // The extra parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(f.speech.spoken, (std::vector<std::string>{stopped, stopped}));
}

TEST(SubmitRequest, OnlyTheRepliesOfGatedRequestsEndTheInFlightState) {
  vl::Area area;
  struct Case {
    const char* name;
    WorkerReply reply;
    bool ends;
  };
  // Most replies here carry an error, and the gated ones still end the wait: a failed request must
  // not block the next. For PlaceDescription the first member decides, false for one the user
  // asked for and true for an automatic one.
  const Case cases[] = {
      {"search results", reply::SearchResults{std::vector<vl::SearchResult>{}}, true},
      {"neighbourhood", reply::NeighborhoodLoaded{vl::make_error("x"), std::nullopt}, true},
      {"walking route", reply::WalkingRoute{{}, 0, vl::make_error("x")}, true},
      {"driving route", reply::DrivingRoute{{}, 0, vl::make_error("x")}, true},
      {"description asked for", reply::PlaceDescription{false, vl::make_error("x"), "Cafe"}, true},
      {"automatic description", reply::PlaceDescription{true, vl::make_error("x"), "Cafe"}, false},
      {"coverage", reply::CoverageLoaded{0, area}, false},
      {"PC location", reply::PcLocation{{}, vl::make_error("x")}, false},
      {"address", reply::Address{{}, 0.0, vl::make_error("x")}, false},
      {"weather", reply::Weather{true, {}, vl::make_error("x")}, false},
      {"traffic flow", reply::TrafficFlow{{}, 0.0, 0, vl::make_error("x")}, false},
      {"traffic incidents", reply::TrafficIncidents{0, vl::make_error("x")}, false},
      {"drive address", reply::DriveAddress{{}, 0, vl::make_error("x")}, false},
      {"street", reply::Street{{}, 0, vl::make_error("x")}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::ui::ends_request_in_flight(c.reply), c.ends) << c.name;
    // A fresh state for each reply, with the flag set by hand, so one case cannot open the gate
    // for the next. The predicate above and the effect of note_reply have to agree.
    StateFixture f;
    f.state.requests.in_flight = true;
    vl::ui::note_reply(f.state, c.reply);
    EXPECT_EQ(f.state.requests.in_flight, !c.ends) << c.name;
  }
}

}  // namespace
