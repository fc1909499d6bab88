/*
 * Checks how the position of the PC is asked for and how its answer travels back. A scripted
 * service stands in for Windows. The first tests call fetch_pc_location on the test's own thread
 * and read the single reply from a channel; the text helpers are tested on plain strings.
 * LocationFixture then goes through request_pc_location, where threads answer into the state's
 * reply channel, so those tests wait for the service before they count replies.
 */
#include "screens/pc_location.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "explore/explore_fixture.hpp"
#include "support/scripted_pc_location.hpp"
#include "worker/messages.hpp"

namespace vl::ui {
namespace {

using Lines = std::vector<std::string>;
using vl::testing::ScriptedPcLocation;

// The place the user stood at when asking. It is sent along with the request and comes back in the
// reply, whatever position the service gives.
constexpr Point kAsked{47.6, -122.33};

// What the thread sends for one scripted answer, run on the test's thread.
reply::PcLocation fetched(const Result<bool>& access, const Result<Point>& position) {
  auto [sender, receiver] = make_channel<WorkerReply>();
  ScriptedPcLocation service;
  service.access = access;
  service.position = position;
  fetch_pc_location(sender, std::move(service.request_access()).value(), kAsked);
  // One request must enter the service once, however it ends.
  EXPECT_EQ(service.threads_entered(), 1);
  std::optional<WorkerReply> reply = receiver.try_receive();
  EXPECT_TRUE(reply);
  return std::get<reply::PcLocation>(std::move(*reply));
}

// Gives a plain text for a reply that holds a position, so a comparison with an expected failure
// shows what went wrong instead of asking a success for its error.
std::string failure(const reply::PcLocation& r) { return r.location ? "no failure" : r.location.error(); }

// The three ways to fail, in the order they can happen: the access question fails, access is
// refused, the position fails. In the second case the service does have a position, which must not
// be sent without consent.
TEST(FetchPcLocation, EachFailureIsOneSentenceThatSaysWhereToAllowLocation) {
  EXPECT_EQ(failure(fetched(make_error("Access is denied. (0x80070005)"), Point{})),
            "The Windows location service did not answer; allow location in Windows Settings > Privacy & "
            "security > Location (0x80070005).");
  EXPECT_EQ(failure(fetched(false, Point{1.0, 2.0})), kPcLocationDenied);
  EXPECT_EQ(failure(fetched(true, make_error("The operation timed out. (0x800705B4)"))),
            "The Windows location service gave no position; allow location in Windows Settings > Privacy & "
            "security > Location (0x800705B4).");
}

// A code is 0x with eight hexadecimal digits, with or without brackets around it. In the last case
// 0x1234 is too short and is passed over for 0x8007000E. Without a code the sentence ends after
// the word Location, with no empty brackets.
TEST(PcLocationFailure, KeepsOnlyTheSystemsCode) {
  const struct {
    std::string_view system_text;
    std::string_view ending;
  } cases[] = {
      {"Class not registered (0x80040154)", "Location (0x80040154)."},
      {"0x80004005", "Location (0x80004005)."},
      {"", "Location."},
      {"no code at all", "Location."},
      {"a short 0x1234 then 0x8007000E", "Location (0x8007000E)."},
  };
  for (const auto& c : cases) {
    const std::string text = pc_location_failure("The service failed", c.system_text);
    EXPECT_EQ(text, "The service failed; allow location in Windows Settings > Privacy & security > " +
                        std::string(c.ending))
        << c.system_text;
  }
}

// The limits themselves, 85 and 180 of either sign, are valid and the first step beyond them is
// not.
TEST(FetchPcLocation, APositionIsSentOnlyWhenItIsAValidPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Point p : {Point{85.0, 180.0}, Point{-85.0, -180.0}, Point{47.61, -122.34}}) {
    const reply::PcLocation r = fetched(true, p);
    ASSERT_TRUE(r.location) << p.lat;
    EXPECT_EQ(*r.location, p);
    EXPECT_EQ(r.requested_at, kAsked);
  }
  // NaN compares false with everything, so a check that only asks whether a value is too small or
  // too large would let it through.
  for (const Point p : {Point{85.0001, 0.0}, Point{0.0, -180.0001}, Point{nan, 0.0}, Point{0.0, inf}}) {
    EXPECT_EQ(failure(fetched(true, p)), kPcLocationInvalid) << p.lat << " " << p.lon;
  }
}

// The program may have stopped receiving while the system looked: the
// thread still asks once, returns, and lets go of its request.
TEST(FetchPcLocation, AReplyWithNoOneToReceiveItIsDropped) {
  // The receiver is moved into the inner block below and destroyed at its end, which closes the
  // channel before the fetch begins.
  auto [sender, receiver] = make_channel<WorkerReply>();
  { auto gone = std::move(receiver); }
  ScriptedPcLocation service;
  service.position = Point{47.62, -122.35};
  fetch_pc_location(sender, std::move(service.request_access()).value(), kAsked);
  EXPECT_EQ(service.threads_entered(), 1);
  EXPECT_TRUE(service.wait_for_replies()) << "the request was kept after its reply was dropped";
}

// The line break that ends a system message is cut off before the code is added. Both forms
// produced here are ones from which pc_location_failure can take the code again.
TEST(SystemErrorText, TheMessageComesBeforeTheCodeOrTheCodeStandsAlone) {
  EXPECT_EQ(system_error_text("Class not registered\r\n", 0x80040154u), "Class not registered (0x80040154)");
  EXPECT_EQ(system_error_text("", 0x80004005u), "0x80004005");
}

// Connects the state to the scripted service and to the sending end of its own reply channel, so
// that an answer takes the same way as in the running program.
struct LocationFixture : explore::testing::Fixture {
  LocationFixture() {
    state.requests.reply_tx.emplace(*replies);
    state.pc_location = &service;
    place(explore::testing::test_area(), kAsked);
  }
  // Waits until the service has let go of its requests, takes exactly n replies and then checks
  // that the channel is empty. Without the wait, a late extra reply could slip past that last
  // check.
  std::vector<reply::PcLocation> replies_received(std::size_t n) {
    EXPECT_TRUE(service.wait_for_replies());
    std::vector<reply::PcLocation> out;
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(std::get<reply::PcLocation>(*state.requests.reply_rx->receive()));
    EXPECT_FALSE(state.requests.reply_rx->try_receive());
    return out;
  }
  ScriptedPcLocation service;
};

TEST(RequestPcLocation, AStartThatFailsIsSaidAndStartsNoThread) {
  LocationFixture f;
  // The failure happens before there is a thread, so it is spoken at once by the caller and no
  // reply follows it.
  f.service.start_error = "Class not registered (0x80040154)";
  request_pc_location(f.state);
  EXPECT_EQ(f.said(),
            Lines{"Could not reach the Windows location service; allow location in Windows Settings > "
                  "Privacy & security > Location (0x80040154)."});
  EXPECT_EQ(f.service.threads_entered(), 0);
  EXPECT_FALSE(f.state.requests.reply_rx->try_receive());
}

TEST(RequestPcLocation, EveryRequestHasAThreadAndAReplyOfItsOwn) {
  LocationFixture f;
  f.service.position = Point{47.62, -122.35};
  request_pc_location(f.state);
  // Moves the walker between the two requests, so that the replies can be told apart by where they
  // were asked.
  f.state.walk.lon = -122.331;
  request_pc_location(f.state);
  EXPECT_EQ(f.said(), (Lines{std::string(kPcLocationStarted), std::string(kPcLocationStarted)}));
  std::vector<reply::PcLocation> got = f.replies_received(2);
  EXPECT_EQ(f.service.threads_entered(), 2);
  // The threads may answer in either order; each carries where it was asked.
  if (got[0].requested_at != kAsked) std::swap(got[0], got[1]);
  EXPECT_EQ(got[0].requested_at, kAsked);
  EXPECT_EQ(got[1].requested_at, (Point{kAsked.lat, -122.331}));
  for (const reply::PcLocation& r : got) EXPECT_EQ(*r.location, (Point{47.62, -122.35}));
}

}  // namespace
}  // namespace vl::ui
