/*
 * Drives the worker loop from the test thread through its two channels and checks which services
 * it asks, in what order, and what it replies. `recording_services` swaps the lookups for
 * functions that note each call in a `CallLog` and return fixed results, and `RunningWorker` runs
 * the loop on a second thread. A test sends a request, waits for the reply and then takes the log,
 * which is complete by that time. Dropping the last request sender ends the loop. The closing
 * tests leave the worker out and check the JSON form of the messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>

#include "common/format.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "support/data_dir.hpp"
#include "worker/worker.hpp"

namespace {

using namespace std::chrono_literals;
using vl::WorkerReply;
using vl::WorkerRequest;
namespace request = vl::request;
namespace reply = vl::reply;

// A transport that answers nothing: the worker tests never reach the network.
class NoTransport final : public vl::HttpTransport {
 public:
  // A service left at its default may still use the client; its exchange then fails at once as a
  // connection failure with no waiting.
  vl::HttpResult perform(const vl::HttpExchange&) override {
    return vl::HttpFailure{vl::HttpFailureKind::Connection, 0, {}};
  }
};

// Building this client succeeds, so the worker gets past its start. The test of a failed build
// puts its own function in `build_client`.
vl::Result<std::shared_ptr<vl::HttpClient>> offline_client() {
  return std::make_shared<vl::HttpClient>(std::make_shared<NoTransport>());
}

// The calls the worker made, in order, as short texts.
struct CallLog {
  // The worker thread adds calls while the test thread takes them, so both go through this lock.
  std::mutex mutex;
  std::vector<std::string> calls;
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    // Reads and empties the log under one lock, so no call is lost in between and the next case of
    // a table starts from an empty list.
    return std::exchange(calls, {});
  }
};

// The shortest form keeps expected texts readable: {47.6, -122.33} becomes "47.6,-122.33".
std::string text(const vl::Point& p) { return vl::format_shortest(p.lat) + "," + vl::format_shortest(p.lon); }
std::string mode(vl::TravelMode m) { return m == vl::TravelMode::Walking ? "walking" : "driving"; }

// The functions hold a reference to the log, so it must outlive the worker. The tests declare the
// log first; the worker is then destroyed, and its thread finished, before the log goes.
vl::WorkerServices recording_services(CallLog& log) {
  vl::WorkerServices s = vl::default_worker_services();
  s.search_places = [&log](vl::WorkerContext&, const std::string& q, const vl::Point&) {
    log.add("search " + q);
    return vl::Result<std::vector<vl::SearchResult>>(std::vector<vl::SearchResult>{});
  };
  // The area takes the target's name, which lets a test tell a fresh fetch from a stored file.
  // Version 10 marks it as Google-made, against 9 for the OpenStreetMap areas.
  s.fetch_google_neighborhood = [&log](vl::WorkerContext&, const vl::NeighborhoodTarget& t) {
    log.add("google area " + t.name + " " + text(t.point));
    vl::Area a;
    a.name = t.name;
    a.version = 10;
    return vl::Result<vl::Area>(a);
  };
  // Fails on purpose, so that the worker has to fall back on older files. The log keeps the file
  // name the worker chose, which several tests check.
  s.download_neighborhood = [&log](vl::WorkerContext&, const vl::NeighborhoodTarget& t,
                                   const std::string& file) {
    log.add("download " + t.name + " into " + file);
    return vl::Result<vl::Area>(vl::make_error("Map download failed: the request timed out"));
  };
  // The three route services fail alike: the tests look at which one was asked and with what mode
  // or preference, not at a route.
  s.request_google_route = [&log](vl::WorkerContext&, const vl::Point&, const vl::RouteDestination&,
                                  vl::TravelMode m, vl::RoutePreference p) {
    log.add("google route " + mode(m) + " " + std::string(vl::route_preference_name(p)));
    return vl::Result<vl::Route>(vl::make_error("no route"));
  };
  s.request_osrm_route = [&log](vl::WorkerContext&, const vl::Point&, const vl::RouteDestination&,
                                vl::TravelMode m) {
    log.add("osrm route " + mode(m));
    return vl::Result<vl::Route>(vl::make_error("no route"));
  };
  s.request_valhalla_route = [&log](vl::WorkerContext&, const vl::Point&, const vl::RouteDestination&,
                                    vl::RoutePreference p) {
    log.add("valhalla route " + std::string(vl::route_preference_name(p)));
    return vl::Result<vl::Route>(vl::make_error("no route"));
  };
  // One function serves both map sources, so the log text names no source.
  s.reverse_lookup = [&log](vl::WorkerContext&, const vl::Point& p) {
    log.add("reverse " + text(p));
    return vl::Result<vl::AddressContext>(
        vl::AddressContext{"5", "Main Street", "Town", "", "", std::nullopt});
  };
  return s;
}

// A worker on a joinable thread, as the tests run it.
struct RunningWorker {
  vl::RequestSender requests;
  vl::ReplyReceiver replies;
  std::future<void> ended;

  explicit RunningWorker(vl::WorkerOptions options)
      : RunningWorker(vl::make_worker_channels(), std::move(options)) {}
  // The worker's ends of both channels are moved into the thread, which leaves the test one sender
  // and one receiver. Each side can then notice when the other is gone.
  RunningWorker(vl::WorkerChannels channels, vl::WorkerOptions options)
      : requests(std::move(channels.request_tx)), replies(std::move(channels.reply_rx)) {
    // The lambda is `mutable` because it moves its captures on into the call; captures of a
    // non-mutable lambda are const.
    ended = std::async(std::launch::async,
                       [rx = std::move(channels.request_rx), tx = std::move(channels.reply_tx),
                        options = std::move(options)]() mutable {
                         vl::serve_worker_requests(std::move(rx), std::move(tx), std::move(options));
                       });
  }
  // The sender has to go before the wait. The loop ends when no sender is left, so waiting first
  // would block forever, and so would a copy of the sender still held elsewhere.
  ~RunningWorker() {
    { auto drop = std::move(requests); }
    if (ended.valid()) ended.wait();
  }
  // `send` gives a true value when the message could not be delivered, hence the check for false.
  void send(WorkerRequest r) { ASSERT_FALSE(requests.send(std::move(r))); }
  // Polls up to 1000 times with 5 ms between tries, about five seconds. After that it records a
  // failure and returns an error reply, so a silent worker fails the test instead of hanging it.
  WorkerReply next() {
    for (int i = 0; i < 1000; ++i) {
      if (auto r = replies.try_receive()) return std::move(*r);
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "no reply";
    return reply::SearchResults{vl::make_error("no reply")};
  }
  std::string next_json() { return vl::write_worker_reply(next()); }
};

vl::WorkerOptions options_with(vl::WorkerServices services) {
  vl::WorkerOptions o;
  o.build_client = offline_client;
  o.services = std::move(services);
  return o;
}

// On bad JSON the test is marked as failed and a default request is returned, so the caller can
// carry on.
WorkerRequest parse(const std::string& json) {
  auto r = vl::read_worker_request(json);
  EXPECT_TRUE(r.ok()) << json << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : WorkerRequest{};
}

TEST(Worker, AThousandRequestsFromSeveralThreadsGetAThousandRepliesInOrder) {
  CallLog log;
  RunningWorker worker(options_with(recording_services(log)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread gets its own copy of the sender. The generation encodes thread and index like
    // the point does: thread 2 with index 17 sends {2, 17} and 2017, so a reply whose fields come
    // from different requests is noticed.
    threads.emplace_back([&worker, t, tx = worker.requests] {
      for (int i = 0; i < 250; ++i) {
        EXPECT_FALSE(tx.send(request::LookUpStreet{{double(t), double(i)}, std::uint64_t(t * 1000 + i)}));
      }
    });
  }
  // No reply is read until the senders are done, so sending must not depend on someone draining
  // the replies.
  for (auto& t : threads) t.join();
  std::vector<std::string> replied;
  for (int i = 0; i < 1000; ++i) {
    auto r = worker.next();
    ASSERT_EQ(vl::reply_name(r), "Street");
    const auto& street = std::get<reply::Street>(r);
    EXPECT_EQ(street.area_generation, std::uint64_t(street.point.lat * 1000 + street.point.lon));
    replied.push_back("reverse " + text(street.point));
  }
  // How the four threads interleave is not fixed, so the replies are compared with the order of
  // the logged calls and not with a set list.
  EXPECT_EQ(replied, log.take()) << "replies out of the order in which the worker took the requests";
}

TEST(Worker, EndsWhenEverySenderIsGoneOrWhenAReplyCannotBeDelivered) {
  {
    auto channels = vl::make_worker_channels();
    // This copy keeps the request channel open after the worker's original sender is dropped.
    auto clone = channels.request_tx;
    RunningWorker worker(std::move(channels), options_with(vl::default_worker_services()));
    { auto drop = std::move(worker.requests); }
    // A clone still sends, and is answered.
    EXPECT_FALSE(clone.send(request::LookUpStreet{{1, 2}, 3}));
    EXPECT_EQ(vl::reply_name(worker.next()), "Street");
    { auto drop = std::move(clone); }
    // The future becomes ready when the loop returns. The time limit turns a loop that keeps
    // running into a failed check at this line.
    EXPECT_EQ(worker.ended.wait_for(10s), std::future_status::ready);
  }
  {
    RunningWorker worker(options_with(vl::default_worker_services()));
    { auto drop = std::move(worker.replies); }
    // With the receiver gone, the worker finds out when it tries to deliver a reply, so one
    // request is needed to end it.
    worker.send(request::LookUpStreet{{1, 2}, 3});
    EXPECT_EQ(worker.ended.wait_for(10s), std::future_status::ready);
    // The worker has ended and its receiver with it, so this send reports failure.
    EXPECT_TRUE(worker.requests.send(request::LookUpStreet{{1, 2}, 4})) << "a send after the end must fail";
  }
}

TEST(Worker, WithoutAClientEveryRequestWithAReplyGetsTheBuildFailureAndItsEchoFields) {
  struct Case {
    std::string request;
    std::string reply;
  };
  const std::string kPoint = R"({"lat":1.5,"lon":2.5})";
  const std::string kTarget = R"({"name":"Home","point":)" + kPoint + "}";
  const std::string kErr = R"({"Err":"The HTTP library could not be started."})";
  // Each reply repeats the fields by which the sender recognises its request, such as the point or
  // the generation, even though the result is an error. A failed neighbourhood load has a null
  // point, not the target's, and the driving reply does not repeat the route preference.
  const std::vector<Case> cases = {
      {R"({"SearchPlaces":{"query":"cafe","bias":)" + kPoint + "}}",
       R"({"SearchResults":{"results":)" + kErr + "}}"},
      {R"({"LoadNeighborhood":{"target":)" + kTarget + "}}",
       R"({"NeighborhoodLoaded":{"area":)" + kErr + R"(,"point":null}})"},
      {R"({"LoadCoverage":{"point":)" + kPoint + R"(,"area_generation":4}})",
       R"({"CoverageLoaded":{"area_generation":4,"area":)" + kErr + "}}"},
      {R"({"PlanWalkingRoute":{"destination":)" + kTarget + R"(,"origin":)" + kPoint +
           R"(,"route_generation":5}})",
       R"({"WalkingRoute":{"origin":)" + kPoint + R"(,"route_generation":5,"route":)" + kErr + "}}"},
      {R"({"LookUpAddress":{"point":)" + kPoint + R"(,"heading":90.5}})",
       R"({"Address":{"point":)" + kPoint + R"(,"heading":90.5,"address":)" + kErr + "}}"},
      {R"({"DescribePlace":{"place":{"name":"Cafe","kind":"cafe","street":"","point":)" + kPoint +
           R"(},"automatic":true}})",
       R"({"PlaceDescription":{"automatic":true,"description":)" + kErr + R"(,"place_name":"Cafe"}})"},
      {R"({"PlanDrivingRoute":{"destination":)" + kTarget + R"(,"origin":)" + kPoint +
           R"(,"drive_generation":6,"route_preference":"AvoidMotorways"}})",
       R"({"DrivingRoute":{"origin":)" + kPoint + R"(,"drive_generation":6,"route":)" + kErr + "}}"},
      {R"({"FetchWeather":{"point":)" + kPoint + R"(,"explicit":true}})",
       R"({"Weather":{"explicit":true,"point":)" + kPoint + R"(,"report":)" + kErr + "}}"},
      {R"({"FetchTrafficFlow":{"point":)" + kPoint + R"(,"heading":180.0,"drive_generation":7}})",
       R"({"TrafficFlow":{"point":)" + kPoint + R"(,"heading":180.0,"drive_generation":7,"flow":)" + kErr +
           "}}"},
      {R"({"FetchTrafficIncidents":{"point":)" + kPoint + R"(,"drive_generation":8}})",
       R"({"TrafficIncidents":{"drive_generation":8,"incidents":)" + kErr + "}}"},
      {R"({"LookUpDriveAddress":{"point":)" + kPoint + R"(,"drive_generation":9}})",
       R"({"DriveAddress":{"point":)" + kPoint + R"(,"drive_generation":9,"address":)" + kErr + "}}"},
      {R"({"LookUpStreet":{"point":)" + kPoint + R"(,"area_generation":10}})",
       R"({"Street":{"point":)" + kPoint + R"(,"area_generation":10,"address":)" + kErr + "}}"},
  };
  CallLog log;
  vl::WorkerOptions options = options_with(recording_services(log));
  options.build_client = [] {
    return vl::Result<std::shared_ptr<vl::HttpClient>>(
        vl::make_error("The HTTP library could not be started."));
  };
  RunningWorker worker(std::move(options));
  worker.send(request::SetGoogleMode{true});  // ignored, no reply
  for (const Case& c : cases) {
    worker.send(parse(c.request));
    EXPECT_EQ(worker.next_json(), c.reply) << c.request;
  }
  // Replies were matched one by one, so an extra one from the mode change would have shifted them
  // or would be left over here.
  EXPECT_FALSE(worker.replies.try_receive());
  EXPECT_TRUE(log.take().empty()) << "a service was asked without a client";
}

TEST(Worker, TheMapSourceChoosesTheServiceOfEachRequest) {
  struct Case {
    bool google;
    std::string request;
    std::string call;
  };
  const std::string kP = R"({"lat":47.6,"lon":-122.33})";
  const std::string kT = R"({"name":"Park","point":{"lat":47.61,"lon":-122.34}})";
  auto drive = [&](const char* pref) {
    return R"({"PlanDrivingRoute":{"destination":)" + kT + R"(,"origin":)" + kP +
           R"(,"drive_generation":1,"route_preference":")" + pref + "\"}}";
  };
  const std::string walk =
      R"({"PlanWalkingRoute":{"destination":)" + kT + R"(,"origin":)" + kP + R"(,"route_generation":1}})";
  // Without Google mode the fastest drive goes to OSRM and the other preferences to Valhalla; in
  // Google mode one service takes them all. A walking request has no preference, so "Fastest" is
  // passed on. The search text arrives with its outer spaces, which is why two spaces follow
  // "search".
  const std::vector<Case> cases = {
      {false, drive("Fastest"), "osrm route driving"},
      {false, drive("PreferLocal"), "valhalla route PreferLocal"},
      {false, drive("AvoidMotorways"), "valhalla route AvoidMotorways"},
      {true, drive("Fastest"), "google route driving Fastest"},
      {true, drive("PreferLocal"), "google route driving PreferLocal"},
      {false, walk, "osrm route walking"},
      {true, walk, "google route walking Fastest"},
      {true, R"({"LoadCoverage":{"point":)" + kP + R"(,"area_generation":1}})",
       "google area Google Maps neighborhood 47.6,-122.33"},
      {true, R"({"LoadNeighborhood":{"target":)" + kT + "}}", "google area Park 47.61,-122.34"},
      {false, R"({"LookUpAddress":{"point":)" + kP + R"(,"heading":1}})", "reverse 47.6,-122.33"},
      {true, R"({"LookUpDriveAddress":{"point":)" + kP + R"(,"drive_generation":1}})",
       "reverse 47.6,-122.33"},
      {false, R"({"LookUpStreet":{"point":)" + kP + R"(,"area_generation":1}})", "reverse 47.6,-122.33"},
      {false, R"({"SearchPlaces":{"query":" Caf\u00e9 ","bias":)" + kP + "}}", "search  Caf\xc3\xa9 "},
  };
  CallLog log;
  RunningWorker worker(options_with(recording_services(log)));
  for (const Case& c : cases) {
    // The worker keeps its mode between requests, so each case sets its own. This message has no
    // reply, and a single `next` below therefore belongs to the request under test.
    worker.send(request::SetGoogleMode{c.google});
    worker.send(parse(c.request));
    worker.next();
    EXPECT_EQ(log.take(), std::vector<std::string>{c.call}) << c.request;
  }
}

vl::Area stored_area(const std::string& name) {
  vl::Area a;
  a.name = name;
  a.version = 9;
  a.center = {47.6, -122.33};
  a.radius = 800;
  // The kind "yes" is raw map data. A load must turn it into "address", which shows that stored
  // places are normalised on the way out.
  a.places.push_back({"12", "yes", "Main Street", a.center, "", "", "", ""});
  return a;
}

TEST(Worker, AnExplicitLoadTriesTheCacheThenTheDownloadThenOlderFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // stored before the request
    std::vector<std::string> calls;
    std::string outcome;  // area name, or the failure text
  };
  const std::string kDownload = "download Park into area_v9_47.60000_-122.33000.json";
  // The exact version 9 file and a kept area around the point both spare the download. Older
  // versions are tried after the download has failed, and version 6 wins over version 3.
  const std::vector<Case> cases = {
      {"version 9 cached",
       {"area_v9_47.60000_-122.33000.json", "area_v8_47.60000_-122.33000.json"},
       {},
       "area_v9_47.60000_-122.33000.json"},
      {"an older file after a failed download",
       {"area_v6_47.60000_-122.33000.json", "area_v3_47.60000_-122.33000.json"},
       {kDownload},
       "area_v6_47.60000_-122.33000.json"},
      {"a kept area around the point",
       {"area_v9_cover_47.60000_-122.33000.json"},
       {},
       "area_v9_cover_47.60000_-122.33000.json"},
      {"nothing stored around the point",
       {"area_v9_cover_47.61000_-122.33000.json"},
       {kDownload},
       "Map download failed: the request timed out"},
  };
  for (const Case& c : cases) {
    // A new data folder for each case, so that files of an earlier case cannot answer a later one.
    vl::testing::DataDir dir;
    for (const std::string& f : c.files) {
      // The area is named after its file, so the name in the reply tells which file was opened.
      vl::Area area = stored_area(f);
      // Moves the centre 0.01 degrees north, about 1.1 km. With a radius of 800 metres the area no
      // longer reaches the requested point.
      if (f.find("47.61000") != std::string::npos) area.center = {47.61, -122.33};
      ASSERT_TRUE(vl::save_area_cache(f, area).ok());
    }
    CallLog log;
    RunningWorker worker(options_with(recording_services(log)));
    worker.send(request::LoadNeighborhood{{"Park", {47.6, -122.33}}});
    auto r = std::get<reply::NeighborhoodLoaded>(worker.next());
    EXPECT_EQ(log.take(), c.calls) << c.name;
    if (r.area.ok()) {
      EXPECT_EQ(r.area->name, c.outcome) << c.name;
      EXPECT_EQ(r.area->places[0].kind, "address") << c.name << ": places not normalised";
      // The reply carries the target's point on success and none on failure.
      EXPECT_EQ(r.point, (vl::Point{47.6, -122.33})) << c.name;
    } else {
      EXPECT_EQ(r.area.error(), c.outcome) << c.name;
      EXPECT_FALSE(r.point) << c.name;
    }
  }
}

TEST(Worker, ABookmarksOwnAreaFileServesOnlyTheModeThatMadeIt) {
  struct Case {
    const char* name;
    bool google_mode;
    std::uint8_t own_version;  // of area_v9_47.60000_-122.33000.json; 0: none
    bool own_has_places;
    std::vector<std::string> calls;
    std::string outcome;
    bool stand_in = false;  // the own file is the empty map that stands in before a neighbourhood
  };
  const std::string kOwn = "area_v9_47.60000_-122.33000.json";
  const std::string kCover = "area_v9_cover_47.60010_-122.33000.json";
  // In Google mode a version 10 file is used even without places, unless it also bears the name of
  // the empty map; then the area is fetched. A version 9 file is passed over in that mode. In
  // OpenStreetMap mode the version 10 file is skipped and the covering file answers without a
  // download.
  const std::vector<Case> cases = {
      {"Google mode, Google-made file", true, 10, true, {}, kOwn},
      {"Google mode, Google-made file without places", true, 10, false, {}, kOwn},
      {"Google mode, the stand-in", true, 10, false, {"google area Park 47.6,-122.33"}, "Park", true},
      {"Google mode, OpenStreetMap file", true, 9, true, {"google area Park 47.6,-122.33"}, "Park"},
      {"OpenStreetMap mode, Google-made file: the covering cache", false, 10, true, {}, kCover},
  };
  for (const Case& c : cases) {
    vl::testing::DataDir dir;
    vl::Area own = stored_area(kOwn);
    own.version = c.own_version;
    if (!c.own_has_places) own.places.clear();
    if (c.stand_in) own.name = "Google Maps neighborhood";
    ASSERT_TRUE(vl::save_area_cache(kOwn, own).ok());
    // Stored for every case. It is version 9, so the Google cases also show that a covering
    // OpenStreetMap file does not replace the fetch.
    ASSERT_TRUE(vl::save_area_cache(kCover, stored_area(kCover)).ok());
    CallLog log;
    RunningWorker worker(options_with(recording_services(log)));
    // OpenStreetMap is the mode a worker starts in, so those cases send no mode change.
    if (c.google_mode) worker.send(request::SetGoogleMode{true});
    worker.send(request::LoadNeighborhood{{"Park", {47.6, -122.33}}});
    auto r = std::get<reply::NeighborhoodLoaded>(worker.next());
    EXPECT_EQ(log.take(), c.calls) << c.name;
    ASSERT_TRUE(r.area.ok()) << c.name << ": " << r.area.error();
    EXPECT_EQ(r.area->name, c.outcome) << c.name;
  }
}

// A bookmark that points at the map it was saved in opens that file, even
// one whose centre lies far from the bookmark.
TEST(Worker, ABookmarkOpensTheAreaFileItPointsAt) {
  const std::string kPointed = "area_v9_cover_47.70000_-122.30000.json";
  for (bool google_mode : {false, true}) {
    vl::testing::DataDir dir;
    vl::Area pointed = stored_area(kPointed);
    // 0.1 degrees north is about 11 km, far beyond the radius of 800 metres. A search by position
    // would miss this area, so the file name in the request must be what finds it.
    pointed.center = {47.7, -122.3};
    if (google_mode) pointed.version = 10;
    ASSERT_TRUE(vl::save_area_cache(kPointed, pointed).ok());
    CallLog log;
    RunningWorker worker(options_with(recording_services(log)));
    if (google_mode) worker.send(request::SetGoogleMode{true});
    worker.send(request::LoadNeighborhood{{"Park", {47.6, -122.33}, kPointed}});
    auto r = std::get<reply::NeighborhoodLoaded>(worker.next());
    EXPECT_EQ(log.take(), std::vector<std::string>{}) << google_mode;
    ASSERT_TRUE(r.area.ok()) << r.area.error();
    EXPECT_EQ(r.area->name, kPointed);
    // The reply keeps the bookmark's own point and does not move to the centre of the opened map.
    EXPECT_EQ(r.point, (vl::Point{47.6, -122.33}));
  }
}

TEST(Worker, AGoogleMadeBookmarkFileIsNotOverwrittenByTheOpenStreetMapDownload) {
  vl::testing::DataDir dir;
  vl::Area own = stored_area("Google-made");
  own.version = 10;
  ASSERT_TRUE(vl::save_area_cache("area_v9_47.60000_-122.33000.json", own).ok());
  CallLog log;
  RunningWorker worker(options_with(recording_services(log)));
  worker.send(request::LoadNeighborhood{{"Park", {47.6, -122.33}}});
  auto r = std::get<reply::NeighborhoodLoaded>(worker.next());
  // The usual name is taken by the Google-made file, so the download goes to the "cover" name
  // instead and the existing file stays as it was.
  EXPECT_EQ(log.take(),
            std::vector<std::string>{"download Park into area_v9_cover_47.60000_-122.33000.json"});
  // The Google-made area is not offered as a fallback either: the reply is the download's error.
  ASSERT_FALSE(r.area.ok());
  EXPECT_EQ(r.area.error(), "Map download failed: the request timed out");
}

TEST(Worker, ACoverageLoadTriesTheFinderThenTheDownloadThenOlderPrefixes) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> calls;
    std::string outcome;
  };
  // A coverage request has no name, so one is made from the point with five decimals, and the file
  // gets the "cover" form.
  const std::string kDownload =
      "download Neighborhood at 47.60000, -122.33000 into area_v9_cover_47.60000_-122.33000.json";
  // The older files carry no coordinates in their names, so the centre stored inside them has to
  // place them. Version 7 is preferred to version 5.
  const std::vector<Case> cases = {
      {"a cover file",
       {"area_v9_cover_47.60010_-122.33000.json"},
       {},
       "area_v9_cover_47.60010_-122.33000.json"},
      {"an older file after a failed download",
       {"area_v7_x.json", "area_v5_y.json"},
       {kDownload},
       "area_v7_x.json"},
      {"nothing stored", {}, {kDownload}, "Map download failed: the request timed out"},
  };
  for (const Case& c : cases) {
    vl::testing::DataDir dir;
    for (const std::string& f : c.files) ASSERT_TRUE(vl::save_area_cache(f, stored_area(f)).ok());
    CallLog log;
    RunningWorker worker(options_with(recording_services(log)));
    worker.send(request::LoadCoverage{{47.6, -122.33}, 42});
    auto r = std::get<reply::CoverageLoaded>(worker.next());
    // The generation comes back on success and on failure alike, so a caller can match the reply
    // to its request.
    EXPECT_EQ(r.area_generation, 42u);
    EXPECT_EQ(log.take(), c.calls) << c.name;
    EXPECT_EQ(r.area.ok() ? r.area->name : r.area.error(), c.outcome) << c.name;
  }
}

// The check after a download keeps what it has just written, even where the
// saved places' maps alone take the budget, and the reply says so.
TEST(Worker, ADownloadPastTheBudgetKeepsItsOwnMapAndSaysSo) {
  namespace fs = std::filesystem;
  vl::testing::DataDir dir;
  fs::create_directories(dir.path());
  // Makes a file of a given size and age without writing its content. The time is set last,
  // because changing the size would set it to now.
  const auto sized = [&](const std::string& name, std::uintmax_t mb, int hours_ago) {
    vl::testing::spit(dir / name, "");
    fs::resize_file(dir / name, mb * vl::kMegabyte);
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(hours_ago));
  };
  // The bookmark at 47.6, -122.33 makes the 8 MB area below the map of a saved place.
  vl::testing::spit(dir / "bookmarks.json", R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}}])");
  sized("area_v9_47.60000_-122.33000.json", 8, 100);  // Home's
  sized("route_foot_1_2_3_4.json", 1, 50);
  // Home's map alone is 8 MB against a budget of 5. With the route and the new files the folder
  // holds 12 MB, and removing the 1 MB route leaves 11, still over.
  vl::set_data_budget(5 * vl::kMegabyte);
  CallLog log;
  vl::WorkerServices services = recording_services(log);
  // Plays a download that leaves two new files, a tile and the area, as the check that follows
  // must spare both.
  services.download_neighborhood = [&](vl::WorkerContext&, const vl::NeighborhoodTarget& t,
                                       const std::string& file) {
    sized("soundscape_tile_16_1_2.json", 1, 0);
    sized(file, 2, 0);
    return vl::Result<vl::Area>(stored_area(t.name));
  };
  RunningWorker worker(options_with(std::move(services)));
  worker.send(request::LoadCoverage{{47.7, -122.3}, 1});
  auto r = std::get<reply::CoverageLoaded>(worker.next());
  // The budget is shared by the whole process. It is put back before the first ASSERT, which would
  // leave the function on failure and pass the small budget on to later tests.
  vl::set_data_budget(vl::kDefaultDataBudgetMb * vl::kMegabyte);
  ASSERT_TRUE(r.area.ok()) << r.area.error();
  EXPECT_TRUE(r.over_budget);
  EXPECT_TRUE(fs::exists(dir / "area_v9_cover_47.70000_-122.30000.json"));
  EXPECT_TRUE(fs::exists(dir / "soundscape_tile_16_1_2.json"));
  EXPECT_TRUE(fs::exists(dir / "area_v9_47.60000_-122.33000.json"));
  // The route belongs to no saved place and is not new, so it goes, although that does not bring
  // the folder within the budget.
  EXPECT_FALSE(fs::exists(dir / "route_foot_1_2_3_4.json"));
}

TEST(WorkerMessages, RequestsReadBackFromTheirOwnFormAndBadOnesFail) {
  // The generation is the largest 64-bit unsigned value. A reader that went through a double would
  // not give it back exactly.
  const std::string drive =
      R"({"PlanDrivingRoute":{"destination":{"name":"Park","point":{"lat":1.0,"lon":2.0}},)"
      R"("origin":{"lat":3.0,"lon":4.0},"drive_generation":18446744073709551615,"route_preference":"PreferLocal"}})";
  EXPECT_EQ(vl::write_worker_request(parse(drive)), drive);
  // In order: an unknown request name, no request, two in one object, a missing field, and an
  // array in place of an object.
  for (const char* bad : {R"({"FetchSnow":{}})", R"({})", R"({"SetGoogleMode":{"google_mode":true},"X":1})",
                          R"({"SetGoogleMode":{}})", R"(["SetGoogleMode"])"}) {
    EXPECT_FALSE(vl::read_worker_request(bad).ok()) << bad;
  }
}

TEST(WorkerMessages, EveryReplyReadsBackFromItsOwnFormAndBadOnesFail) {
  using vl::AddressContext, vl::Area, vl::DescriptionText, vl::Error, vl::Point, vl::SearchResult;
  using vl::TrafficFlowSegment, vl::TrafficIncident, vl::WeatherReport;
  Area area;
  area.name = "Test town";
  area.version = 9;
  area.center = {47.6, -122.33};
  area.radius = 800.0;
  AddressContext address;
  address.house = "12";
  address.street = "Long Road";
  const Point p{47.6, -122.33};
  // Several kinds appear more than once, with a result, an error, a warning text or a flag set,
  // because the optional parts are written just when they hold something.
  const std::vector<WorkerReply> replies = {
      reply::SearchResults{std::vector<SearchResult>{{"Park", {1.0, 2.0}}}},
      reply::NeighborhoodLoaded{area, Point{1.5, 2.5}},
      reply::NeighborhoodLoaded{Error{"Map download failed."}, std::nullopt},
      reply::CoverageLoaded{18446744073709551615u, area},
      reply::CoverageLoaded{2, area, "The map is not kept for offline use: the disk is full."},
      reply::NeighborhoodLoaded{area, Point{1.5, 2.5}, "", "Google Geocoding refused the address lookup."},
      reply::CoverageLoaded{3, area, "", "Google Geocoding refused the address lookup: OVER_QUERY_LIMIT."},
      reply::CoverageLoaded{4, area, "", "", false, true},
      reply::WalkingRoute{p, 3, Error{"No route."}},
      reply::PcLocation{p, Point{-33.9, 151.2}},
      reply::Address{p, 90.5, address},
      reply::PlaceDescription{true, DescriptionText{"A park.", "Wikipedia"}, "Park"},
      reply::DrivingRoute{p, 4, Error{"No route."}},
      reply::Weather{true, p, WeatherReport{12.5, 10.0, 180.0, 0.2, 61}},
      reply::TrafficFlow{p, 45.0, 5, TrafficFlowSegment{{p}, 30.0, 50.0, 0.9, false}},
      reply::TrafficIncidents{6, std::vector<TrafficIncident>{{120u, "a", "Roadworks", {p}}}},
      reply::DriveAddress{p, 7, address},
      reply::Street{p, 8, Error{"No street here."}},
  };
  // Said only when there is something to say: the other replies keep their form.
  EXPECT_EQ(vl::write_worker_reply(reply::NeighborhoodLoaded{Error{"Offline."}, std::nullopt}),
            R"({"NeighborhoodLoaded":{"area":{"Err":"Offline."},"point":null}})");
  for (const WorkerReply& r : replies) {
    const std::string text = vl::write_worker_reply(r);
    auto back = vl::read_worker_reply(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error();
    // The index shows that the text was read as the same kind of reply; writing it again then
    // compares the fields without an equality operator for each type.
    EXPECT_EQ(back->index(), r.index()) << text;
    EXPECT_EQ(vl::write_worker_reply(*back), text);
  }
  // Keys in another order, an unknown key and a left-out target point.
  auto reordered = vl::read_worker_reply(R"({"NeighborhoodLoaded":{"extra":[1],"area":{"Err":"Offline."}}})");
  ASSERT_TRUE(reordered.ok()) << reordered.error();
  EXPECT_EQ(std::get<reply::NeighborhoodLoaded>(*reordered).area.error(), "Offline.");
  // A result must hold exactly one of "Ok" and "Err": neither, and both together, are refused. So
  // are an unknown reply, an empty object, a missing address, a repeated key, a value of the wrong
  // type and two replies in one object.
  for (const char* bad : {
           R"({"Snow":{}})",
           R"({})",
           R"({"Street":{"point":{"lat":1.0,"lon":2.0},"area_generation":1}})",
           R"({"Street":{"point":{"lat":1.0,"lon":2.0},"area_generation":1,"address":{"Maybe":1}}})",
           R"({"Street":{"point":{"lat":1.0,"lon":2.0},"area_generation":1,"address":{"Err":"a","Ok":{}}}})",
           R"({"Street":{"point":{"lat":1.0,"lon":2.0},"point":{"lat":1.0,"lon":2.0}}})",
           R"({"PcLocation":{"requested_at":{"lat":1.0,"lon":2.0},"location":{"Ok":5}}})",
           R"({"SearchResults":{"results":{"Ok":[]}},"Street":{}})",
       }) {
    EXPECT_FALSE(vl::read_worker_reply(bad).ok()) << bad;
  }
}

TEST(WorkerMessages, RequestsAndRepliesPrintAsTheirJsonInAFailedAssertion) {
  // The printed form holds the fields without the request's name, unlike the form sent to the
  // worker, which wraps them in an object under that name.
  EXPECT_EQ(::testing::PrintToString(request::FetchWeather{{1.5, 2.5}, true}),
            R"({"point":{"lat":1.5,"lon":2.5},"explicit":true})");
  const reply::Street street{{1.5, 2.5}, 8, vl::Error{"No street here."}};
  const std::string json =
      R"({"point":{"lat":1.5,"lon":2.5},"area_generation":8,"address":{"Err":"No street here."}})";
  EXPECT_EQ(::testing::PrintToString(street), json);
  // GoogleTest's own variant printer names the alternative around it.
  EXPECT_THAT(::testing::PrintToString(WorkerReply{street}), ::testing::HasSubstr(json));
}

}  // namespace
