// Neighbourhood downloads against the fake services: a generated 5 x 5 tile
// grid around 47.6, -122.33 and small Overpass replies.

#include "services/neighborhood_download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "common/format.hpp"
#include "data/store.hpp"
#include "map/demo.hpp"
#include "support/data_dir.hpp"
#include "support/not_kept.hpp"
#include "support/service_host.hpp"
#include "tile_texts.hpp"
#include "worker/worker.hpp"

namespace {

namespace fs = std::filesystem;
using vl::Area;
using vl::NeighborhoodSources;
using vl::NeighborhoodTarget;
using vl::TileIndex;
using vl::testing::DataDir;
using vl::testing::RecordedRequest;
using vl::testing::reply;
using vl::testing::Script;
using vl::testing::ScriptedReply;
using vl::testing::ServiceHost;
using vl::testing::tile_path;
using vl::testing::tile_text;

// With 65536 tile columns round the globe, longitude -122.33 falls at 57.67 / 360 * 65536 =
// 10498.5, the middle of column 10498. That leaves two columns on either side within 800 m.
const NeighborhoodTarget kTarget{"Harbour", {47.6, -122.33}};
// Within 800 m of the 180 degree meridian: no tiles, Overpass alone.
const NeighborhoodTarget kMeridianTarget{"Date line", {0.0, 179.999}};

std::string overpass_reply(const vl::Point& at, const std::string& street) {
  auto p = [](double lat, double lon) {
    return R"({"lat":)" + vl::format_shortest(lat) + R"(,"lon":)" + vl::format_shortest(lon) + "}";
  };
  return R"({"elements":[{"type":"way","id":1,"tags":{"highway":"residential","name":")" + street +
         R"("},"nodes":[1,2],"geometry":[)" + p(at.lat, at.lon - 0.001) + "," + p(at.lat, at.lon + 0.0005) +
         R"(]},{"type":"node","id":3,"lat":)" + vl::format_shortest(at.lat) + R"(,"lon":)" +
         vl::format_shortest(at.lon) + R"(,"tags":{"amenity":"cafe","name":"Quay Cafe"}}]})";
}

// Undoes form encoding byte by byte, so "a%3Db+c" becomes "a=b c". A percent sign with fewer than
// two characters after it is copied as it stands; one followed by text that is not hexadecimal
// makes std::stoi throw.
std::string form_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Pacing without sleeping.
class StillClock final : public vl::MonotonicClock {
 public:
  time_point now() override { return now_; }
  // Moving now_ on by the requested time lets a pacing step see its wait as over, though no real
  // time passes.
  void sleep_for(duration d) override { now_ += d; }

 private:
  time_point now_{};
};

// Keeps the host's order, which the batch checks below depend on. Calling rfind with position 0
// compares at the start of the path only, so a prefix found later in the path does not count.
std::vector<RecordedRequest> to_prefix(const ServiceHost& host, const std::string& prefix) {
  std::vector<RecordedRequest> out;
  for (auto& r : host.requests()) {
    if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
  }
  return out;
}

// Returns a set because threads of one batch may reach the host in any order. The upper bound is
// clamped, so too few requests give a smaller set and a failed comparison, not a read past the
// end.
std::set<std::string> paths(const std::vector<RecordedRequest>& requests, std::size_t from, std::size_t to) {
  std::set<std::string> out;
  for (std::size_t i = from; i < std::min(to, requests.size()); ++i) out.insert(requests[i].path);
  return out;
}

// The expected counterpart of paths(). Here the upper bound is not clamped, so the caller must
// keep it within the size of the tile list.
std::set<std::string> tile_paths(const std::vector<TileIndex>& tiles, std::size_t from, std::size_t to) {
  std::set<std::string> out;
  for (std::size_t i = from; i < to; ++i) out.insert(tile_path(tiles[i]));
  return out;
}

// A client of its own for one host: declared after the host, it closes its
// connections first, so the host stops at once.
class OwnClient {
 public:
  // Replaces the client the context already holds. The context is kept by reference and must
  // outlive this object.
  explicit OwnClient(vl::WorkerContext& context) : context_(context) {
    context_.client = vl::build_http_client().value();
  }
  // Leaves the context without a client, so nothing may be requested through it until another one
  // is set.
  ~OwnClient() { context_.client.reset(); }
  OwnClient(const OwnClient&) = delete;
  OwnClient& operator=(const OwnClient&) = delete;

 private:
  vl::WorkerContext& context_;
};

// Drives download_neighborhood directly. A test calls start() before download(), since start() is
// what fills host_ and sources_; the context, manual clock and tile list are ready after SetUp.
class NeighborhoodDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = vl::build_http_client();
    ASSERT_TRUE(client.ok());
    context_.client = client.value();
    context_.clock = &clock_;
    // The list runs column by column, five rows to each, so index i is column i / 5 and row i % 5.
    // Index 14, for example, is column 10498, row 22891.
    tiles_ = vl::neighborhood_tiles(kTarget.point);
    // The tests below pick tiles by index and count batches of 12, 12 and 1, which holds only for
    // a grid of 25.
    ASSERT_EQ(tiles_.size(), 25u);
  }

  // Every tile of the grid, with `replace` overriding some of them, and one
  // Overpass endpoint at /api/interpreter.
  void start(std::vector<Script> extra = {},
             const std::string& overpass_body = overpass_reply(kTarget.point, "Overpass Street")) {
    std::vector<Script> scripts = extra;
    for (const TileIndex& t : tiles_) {
      // A tile the caller has scripted gets no default reply, so there is one script for each tile
      // path.
      bool replaced =
          std::any_of(extra.begin(), extra.end(), [&](const Script& s) { return s.path == tile_path(t); });
      if (!replaced) scripts.push_back({tile_path(t), reply(200, tile_text(t))});
    }
    // Overpass is scripted even where a test expects no fallback. Such a test then proves it by
    // counting requests or by the road names, which differ between the two sources.
    scripts.push_back({"/api/interpreter", reply(200, overpass_body)});
    host_ = ServiceHost::start(scripts);
    // Rebuilt on each start because the addresses belong to the new host.
    sources_ = {host_->base_url(), {host_->base_url() + "/api/interpreter"}};
  }

  // An empty starter leaves thread creation to the download itself. Tests pass their own to watch
  // the order of starts or to make one fail.
  vl::Result<Area> download(const NeighborhoodTarget& target = kTarget,
                            const std::string& file = "area_v9_test.json",
                            const vl::TileThreadStarter& starter = {}) {
    return vl::download_neighborhood(context_, target, file, sources_, starter);
  }

  std::vector<RecordedRequest> tile_requests() const { return to_prefix(*host_, "/tiles/"); }
  std::vector<RecordedRequest> overpass_requests() const { return to_prefix(*host_, "/api/"); }

  // The host outlives the client, whose open connections would otherwise
  // hold up the server's stop.
  std::unique_ptr<ServiceHost> host_;
  // A test that runs several rounds declares a DataDir of its own in each, so files kept by one
  // round cannot answer the next.
  DataDir data_;
  StillClock clock_;
  vl::WorkerContext context_;
  std::vector<TileIndex> tiles_;
  NeighborhoodSources sources_;
};

// A tile at latitude 47.6 is about 412 m wide, so 800 m is 1.94 tiles: 10498.5 plus and minus that
// gives columns 10496 to 10500, five of them. At the equator a tile is about 611 m wide and 32768
// plus and minus 1.31 gives only four, 32766 to 32769.
TEST(NeighborhoodTilesTest, BoxAroundAPointCoversTheTilesWithin800Metres) {
  struct Case {
    vl::Point target;
    std::uint32_t x_first, x_last, y_first, y_last;
  };
  const Case cases[] = {
      {{47.6, -122.33}, 10496, 10500, 22887, 22891},
      {{-33.8688, 151.2093}, 60293, 60296, 39326, 39329},
      {{0.0, 0.0}, 32766, 32769, 32766, 32769},  // the box straddles both axes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vl::format_shortest(c.target.lat) + ", " + vl::format_shortest(c.target.lon));
    std::vector<TileIndex> expected;
    // Columns outside, rows inside: the comparison is between vectors, so the order of the tiles
    // is checked along with their values.
    for (std::uint32_t x = c.x_first; x <= c.x_last; ++x) {
      for (std::uint32_t y = c.y_first; y <= c.y_last; ++y) expected.push_back({x, y});
    }
    EXPECT_EQ(vl::neighborhood_tiles(c.target), expected);
  }
  // Both points lie 0.001 degrees, about 111 m, from the meridian, one on each side, so the box
  // would cross it from either direction.
  EXPECT_TRUE(vl::neighborhood_tiles(kMeridianTarget.point).empty());
  EXPECT_TRUE(vl::neighborhood_tiles({0.0, -179.999}).empty());
}

// Compares the whole query text, so a change in a filter, the radius or the order of the
// statements shows here. The first statement asks for highways with their geometry, the later ones
// for places with a centre.
TEST(OverpassQueryTest, IsTheNeighbourhoodQueryOnOneLine) {
  EXPECT_EQ(
      vl::overpass_neighborhood_query(kTarget.point),
      R"([out:json][timeout:45];way["highway"](around:800,47.6,-122.33);out geom;)"
      R"((nwr[~"^(amenity|shop|tourism|leisure|railway|office|healthcare|craft|public_transport|historic|)"
      R"(addr:housenumber)$"~"."](around:800,47.6,-122.33);)"
      R"(nwr[~"^(natural|waterway|landuse|building)$"~"."]["name"](around:800,47.6,-122.33);)"
      R"(node["highway"="crossing"](around:800,47.6,-122.33););out center;)");
  // Shortest round-trip digits, never an exponent.
  const std::string small = vl::overpass_neighborhood_query({0.00001, -1e-7});
  // Ordinary shortest formatting may write these two values as 1e-05 and -1e-07. The expected text
  // also fixes latitude before longitude.
  EXPECT_NE(small.find("(around:800,0.00001,-0.0000001)"), std::string::npos) << small;
}

// The first download has to fetch all 25 tiles, store each one and save the finished area. The
// second uses another area file name, so an equal result without new requests must come from the
// stored tiles.
TEST_F(NeighborhoodDownloadTest, FetchesTheGridInBatchesOf12And1AndThenServesItFromTheTileFiles) {
  start();
  // Two extra slashes on the base must be dropped when the tile address is joined. Otherwise the
  // paths would match neither the scripts nor the "/tiles/" prefix that tile_requests() looks for.
  sources_.soundscape_base += "//";
  std::mutex mutex;
  std::string log;  // 'S' when a tile thread is started, 'E' when its work ended
  // The start is logged before the thread exists and the end after its work returns, so an 'E'
  // never precedes its own 'S'. The threads hold references to mutex and log, and the checks below
  // read log without the lock, so this relies on download having joined the threads before it
  // returns.
  vl::TileThreadStarter starter = [&](std::function<void()> body) {
    {
      std::lock_guard lock(mutex);
      log += 'S';
    }
    return std::thread([&mutex, &log, body = std::move(body)] {
      body();
      std::lock_guard lock(mutex);
      log += 'E';
    });
  };

  auto area = download(kTarget, "area_v9_test.json", starter);
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_FALSE(context_.built_from_kept_tiles);
  EXPECT_EQ(area->name, "Harbour");
  EXPECT_EQ(area->center, kTarget.point);
  EXPECT_EQ(area->radius, 800.0);
  EXPECT_EQ(area->version, 9);
  EXPECT_EQ(area->roads.size(), 25u);

  // Every thread of a batch ended before the next batch started.
  auto ended_before_start = [&log](int start) {
    std::size_t at = 0;
    for (int seen = 0; seen <= start; ++at) seen += log[at] == 'S';
    return std::count(log.begin(), log.begin() + static_cast<long>(at), 'E');
  };
  // Has to hold before the lambda is used: its loop has no bound of its own and would run past the
  // end of a log with too few starts.
  ASSERT_EQ(std::count(log.begin(), log.end(), 'S'), 25);
  // Start 12 is the thirteenth, the first of the second batch; start 24 is the only one of the
  // third.
  EXPECT_EQ(ended_before_start(12), 12);
  EXPECT_EQ(ended_before_start(24), 24);

  auto requests = tile_requests();
  ASSERT_EQ(requests.size(), 25u);
  EXPECT_EQ(paths(requests, 0, 12), tile_paths(tiles_, 0, 12));
  EXPECT_EQ(paths(requests, 12, 24), tile_paths(tiles_, 12, 24));
  EXPECT_EQ(requests[24].path, tile_path(tiles_[24]));  // one slash before "tiles"
  EXPECT_TRUE(overpass_requests().empty());
  for (const TileIndex& t : tiles_) {
    // The tile file holds the reply text unchanged, not a parsed form of it.
    EXPECT_EQ(vl::testing::slurp(data_ / vl::soundscape_tile_file_name(t)), tile_text(t));
  }
  auto stored = vl::load_area_cache("area_v9_test.json");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, *area);

  auto again = download(kTarget, "area_v9_again.json");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *area);
  EXPECT_EQ(host_->requests().size(), 25u);
  // Nothing came over the network: a map check it answers tells nothing of it.
  EXPECT_TRUE(context_.built_from_kept_tiles);
}

// Index 14 lies in the second batch, indexes 12 to 23. The fallback must wait for that batch, skip
// the third and build the map from Overpass alone.
TEST_F(NeighborhoodDownloadTest, ATileFailureInTheSecondBatchFallsBackToOneOverpassQuery) {
  const TileIndex failing = tiles_[14];
  // The body is a valid empty tile, so it is the status 404 that has to make the tile fail.
  start({{tile_path(failing), reply(404, R"({"features":[]})")}});

  auto area = download();
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(area->version, 9);
  EXPECT_EQ(area->radius, 800.0);
  // One road only: the roads of the 23 tiles that did arrive are not mixed into the Overpass map.
  ASSERT_EQ(area->roads.size(), 1u);
  EXPECT_EQ(area->roads[0].name, "Overpass Street");

  // The rest of the second batch ran to its end; the third never started.
  auto requests = tile_requests();
  EXPECT_EQ(requests.size(), 24u);
  EXPECT_EQ(paths(requests, 0, 24), tile_paths(tiles_, 0, 24));
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    // Tile 14 failed and tile 24 was not requested. The others stay on disk although the grid as a
    // whole was given up.
    const bool kept = i != 14 && i != 24;
    EXPECT_EQ(fs::exists(data_ / vl::soundscape_tile_file_name(tiles_[i])), kept) << i;
  }

  auto overpass = overpass_requests();
  ASSERT_EQ(overpass.size(), 1u);
  EXPECT_EQ(overpass[0].method, "POST");
  EXPECT_EQ(overpass[0].header("Content-Type"), "application/x-www-form-urlencoded");
  ASSERT_EQ(overpass[0].body.rfind("data=", 0), 0u);
  // The five characters skipped are "data=". Decoding the rest checks the query itself without
  // fixing which characters the encoder chooses to escape.
  EXPECT_EQ(form_decode(overpass[0].body.substr(5)), vl::overpass_neighborhood_query(kTarget.point));

  auto stored = vl::load_area_cache("area_v9_test.json");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, *area);
}

TEST_F(NeighborhoodDownloadTest, AnInvalidTileReplyIsNeverCached) {
  const TileIndex bad = tiles_[3];
  // All three arrive with status 200, so only the content can reject them: text that is not JSON,
  // an object where the feature list belongs, and a highway feature with a Point geometry and a
  // numeric layer.
  const char* bodies[] = {"<html>busy</html>", R"({"features":{}})",
                          R"({"features":[{"feature_type":"highway",)"
                          R"("feature_value":"x","properties":{"layer":1},)"
                          R"("geometry":{"type":"Point","coordinates":[0,0]}}]})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    DataDir data;
    start({{tile_path(bad), reply(200, body)}});
    // Created after start() and gone at the end of the round, so the next start() replaces a host
    // to which no client holds a connection.
    OwnClient client(context_);
    auto area = download();
    ASSERT_TRUE(area.ok()) << area.error();
    EXPECT_EQ(area->roads.at(0).name, "Overpass Street");
    // Storing a rejected body would let one bad reply stand in for the tile on later downloads.
    EXPECT_FALSE(fs::exists(data / vl::soundscape_tile_file_name(bad)));
    EXPECT_EQ(overpass_requests().size(), 1u);
  }
}

// Fills the folder with 25 tile files and then spoils one, so exactly one request is expected. The
// 24 good files must be used as they are.
TEST_F(NeighborhoodDownloadTest, ACachedTileThatDoesNotParseIsFetchedAgainAndReplaced) {
  start();
  // The tiles are written by hand here, before any download has had a chance to create the folder.
  fs::create_directories(data_.path());
  for (const TileIndex& t : tiles_) vl::testing::spit(data_ / vl::soundscape_tile_file_name(t), tile_text(t));
  const TileIndex poisoned = tiles_[20];
  vl::testing::spit(data_ / vl::soundscape_tile_file_name(poisoned), "<html>Service Unavailable</html>");

  auto area = download();
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(area->roads.size(), 25u);
  auto requests = host_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, tile_path(poisoned));
  EXPECT_EQ(vl::testing::slurp(data_ / vl::soundscape_tile_file_name(poisoned)), tile_text(poisoned));
  // Neither the replaced tile nor the saved area may leave a temporary file in the folder.
  for (const auto& entry : fs::directory_iterator(data_.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(NeighborhoodDownloadTest, ATileThreadThatCannotStartFailsItsTile) {
  start();
  int started = 0;
  // Throws what std::thread itself throws when the system has no thread to give. The plain counter
  // relies on the starter being called from one thread at a time.
  vl::TileThreadStarter starter = [&started](std::function<void()> body) {
    if (++started == 5)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  auto area = download(kTarget, "area_v9_test.json", starter);
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(area->roads.at(0).name, "Overpass Street");
  EXPECT_EQ(started, 12);  // the rest of the batch still started
  // Twelve starts less the failed one give 11 requests. The second batch is not begun, and one
  // Overpass query supplies the map.
  EXPECT_EQ(tile_requests().size(), 11u);
  EXPECT_EQ(overpass_requests().size(), 1u);
}

// The target has no tiles, so each counted request is an Overpass one and the count tells how far
// down the endpoint list the download went. A 504 or a remark moves on to the next endpoint; a 400
// or a refused connection does not.
TEST_F(NeighborhoodDownloadTest, OverpassEndpointsAreTriedInOrderOnlyAfterTimeOutsAndServerErrors) {
  const std::string good = overpass_reply(kMeridianTarget.point, "Dateline Road");
  // A remark marks the data as incomplete even with status 200. The two texts differ so that the
  // outcome shows which failure is reported: the last one, "busy 2".
  const std::string remark1 = R"({"elements":[],"remark":"runtime error: busy 1"})";
  const std::string remark2 = R"({"elements":[],"remark":"runtime error: busy 2"})";
  const std::string unavailable = "Neighborhood download unavailable: ";
  const std::string previous = ". Your previous map is still available.";
  // A million letters and two quotes make 1,000,002 characters, the column named in the expected
  // parse error. The message quotes only the first 40 letters and an ellipsis.
  const std::string huge_string = "\"" + std::string(1'000'000, 'x') + "\"";
  // The expected failure keeps 188 letters of the remark: 35 for the opening, 37 for the words
  // before the remark, 188, one ellipsis and 39 for the closing make 300 characters.
  const std::string long_remark = R"({"elements":[],"remark":")" + std::string(10'000, 'r') + "\"}";
  struct Case {
    const char* name;
    ScriptedReply first;
    // Swaps the first endpoint for a loopback port where no server is expected. The host does not
    // see that attempt, so a count of 0 also shows that the second endpoint was left alone.
    bool first_refuses;
    ScriptedReply second;
    std::size_t requests;
    std::string outcome;  // the first road's name, or the failure text
  };
  const Case cases[] = {
      {"504 then success", reply(504), false, reply(200, good), 2, "Dateline Road"},
      {"400 stops", reply(400), false, reply(200, good), 1,
       unavailable + "the service answered with status 400" + previous},
      {"refused connection stops", reply(200, good), true, reply(200, good), 0, "refused"},
      {"two remarks", reply(200, remark1), false, reply(200, remark2), 2,
       unavailable + "Map server returned incomplete data: runtime error: busy 2" + previous},
      {"no roads accepted", reply(200, R"({"elements":[]})"), false, reply(200, good), 1, ""},
      // A server answering with a huge string, or a huge remark: one short sentence.
      {"a 1 MB string", reply(200, huge_string), false, reply(200, huge_string), 2,
       unavailable + "invalid type: string \"" + std::string(40, 'x') +
           "\xE2\x80\xA6\", expected struct Response at line 1 column 1000002" + previous},
      {"a long remark", reply(200, long_remark), false, reply(200, long_remark), 2,
       unavailable + "Map server returned incomplete data: " + std::string(188, 'r') + "\xE2\x80\xA6" +
           previous},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir data;
    auto host = ServiceHost::start({{"/first", c.first}, {"/second", c.second}});
    OwnClient client(context_);
    sources_ = {host->base_url(),
                {(c.first_refuses ? "http://127.0.0.1:1" : host->base_url()) + "/first",
                 host->base_url() + "/second"}};
    // The context is shared by all cases; clearing this keeps the previous case's last request
    // from bearing on the next one.
    context_.last_request.reset();
    auto area = download(kMeridianTarget);
    EXPECT_EQ(host->requests().size(), c.requests);
    // The value "refused" is a marker, not a message. Only the opening of the error is compared,
    // because the rest depends on how the connection failure is described.
    if (c.outcome == "refused") {
      ASSERT_FALSE(area.ok());
      EXPECT_EQ(area.error().rfind(unavailable, 0), 0u) << area.error();
    } else if (c.outcome.rfind(unavailable, 0) == 0) {
      ASSERT_FALSE(area.ok());
      EXPECT_EQ(area.error(), c.outcome);
      // A failed download must leave no area file that a later load could take for a map.
      EXPECT_FALSE(fs::exists(data / "area_v9_test.json"));
    } else {
      ASSERT_TRUE(area.ok()) << area.error();
      EXPECT_EQ(area->version, 9);
      EXPECT_EQ(area->name, "Date line");
      // An empty outcome stands for a map without roads, which still counts as a success and is
      // saved.
      EXPECT_EQ(area->roads.empty() ? "" : area->roads[0].name, c.outcome);
      EXPECT_TRUE(fs::exists(data / "area_v9_test.json"));
    }
  }
}

TEST_F(NeighborhoodDownloadTest, AnUnwritableDataFolderStillGivesTheMapAndSaysItIsNotKept) {
  start();
  // A plain file in the path makes creating the folder fail whatever the user's rights are, which
  // taking away write permission would not do for an administrator.
  vl::testing::spit(data_.root() / "blocker", "a file where a folder should be");
  vl::testing::set_env("VANTERLOOK_DATA", (data_.root() / "blocker" / "data").string());
  // The notice is given once, so one already given by an earlier test would keep it from appearing
  // here.
  vl::forget_not_kept_notices();
  auto area = download();
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_FALSE(area->roads.empty());
  // Every tile failed to be kept: told once.
  EXPECT_TRUE(
      vl::testing::told_once("A map tile is not kept for offline use: a file stands where the data "
                             "folder should be. The system said: "));
  // Compared by its opening only, since the system's own wording follows and differs between
  // platforms.
  EXPECT_EQ(
      context_.not_kept.rfind("The map is not kept for offline use: a file stands where the data folder "
                              "should be. The system said: ",
                              0),
      0u)
      << context_.not_kept;
  EXPECT_GE(tile_requests().size(), 12u);  // the tiles are used though none could be stored
  EXPECT_EQ(overpass_requests().size(), 0u);
}

// The worker's two neighbourhood requests with the real download behind them.
class NeighborhoodChainTest : public NeighborhoodDownloadTest {
 protected:
  // Sends the request through the worker's dispatch, so the addresses come from the environment
  // variables and not from sources_. std::get throws if the reply is of another kind.
  vl::Result<Area> load_neighborhood(const NeighborhoodTarget& target) {
    auto reply = vl::perform_worker_request(context_, services_, vl::request::LoadNeighborhood{target});
    return std::get<vl::reply::NeighborhoodLoaded>(*reply).area;
  }
  // Returns the whole reply, not only the area, because the tests also check its kept flag.
  vl::reply::CoverageLoaded load_coverage(const vl::Point& point) {
    auto reply = vl::perform_worker_request(context_, services_, vl::request::LoadCoverage{point, 7});
    return std::get<vl::reply::CoverageLoaded>(std::move(*reply));
  }

  // Needs a running host, so it comes after start(). start_down() calls it itself.
  void point_variables_at_host() {
    vl::testing::set_env(vl::kSoundscapeUrlVariable, host_->base_url());
    vl::testing::set_env(vl::kOverpassUrlVariable, host_->base_url() + "/api/interpreter");
  }
  // Tiles and Overpass both answer 503.
  void start_down() {
    std::vector<Script> scripts;
    for (const TileIndex& t : tiles_) scripts.push_back({tile_path(t), reply(503)});
    scripts.push_back({"/api/interpreter", reply(503)});
    host_ = ServiceHost::start(scripts);
    point_variables_at_host();
  }
  // The saved place carries "yes" in its second field, and the test expects the loaded map to
  // equal this area after normalize_area_places, not the area as it was saved.
  static Area older_area(const std::string& name, const vl::Point& center) {
    Area area;
    area.name = name;
    area.version = 6;
    area.center = center;
    area.radius = 800.0;
    area.places.push_back({"12 High Street", "yes", "", center, "Other places", "", "", ""});
    return area;
  }

  vl::WorkerServices services_ = vl::default_worker_services();
};

// The file name carries the centre to five decimals, so a second request for the same point finds
// it. The count staying at 25 shows that neither tiles nor Overpass were asked again.
TEST_F(NeighborhoodChainTest, LoadNeighborhoodDownloadsOnceAndThenAnswersFromTheAreaFile) {
  start();
  point_variables_at_host();
  auto first = load_neighborhood(kTarget);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(tile_requests().size(), 25u);
  EXPECT_TRUE(fs::exists(data_ / "area_v9_47.60000_-122.33000.json"));

  auto second = load_neighborhood(kTarget);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(host_->requests().size(), 25u);
}

// Starts with an empty folder, where both requests must report the download's failure, then saves
// two older maps and expects version 6 to be chosen over version 4.
TEST_F(NeighborhoodChainTest, WithEveryServiceDownAnOlderVersionAnswersElseTheDownloadFailure) {
  start_down();
  const std::string failure =
      "Neighborhood download unavailable: the service answered with status 503. Your previous map is still "
      "available.";
  auto none = load_neighborhood(kTarget);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), failure);
  auto no_cover = load_coverage(kTarget.point).area;
  ASSERT_FALSE(no_cover.ok());
  EXPECT_EQ(no_cover.error(), failure);

  const Area v6 = older_area("Old harbour", kTarget.point);
  ASSERT_TRUE(vl::save_area_cache("area_v6_47.60000_-122.33000.json", v6).ok());
  ASSERT_TRUE(
      vl::save_area_cache("area_v4_47.60000_-122.33000.json", older_area("Older", kTarget.point)).ok());
  // Taken after the two failed loads, so a later rise can come only from the new request trying
  // the download before it falls back.
  const std::size_t before = host_->requests().size();
  auto neighborhood = load_neighborhood(kTarget);
  ASSERT_TRUE(neighborhood.ok()) << neighborhood.error();
  EXPECT_EQ(*neighborhood, vl::normalize_area_places(v6));
  EXPECT_GT(host_->requests().size(), before);  // the download was tried first

  // The older map answers after the download failed: no word that
  // downloads work.
  auto cover = load_coverage({47.601, -122.33});
  ASSERT_TRUE(cover.area.ok()) << cover.area.error();
  EXPECT_EQ(cover.area->name, "Old harbour");
  EXPECT_TRUE(cover.kept);
}

// The first load has no map to reuse: it downloads 25 tiles, names the area after its coordinates
// and reports kept as false. The second asks for a different point and must be answered by the
// same cover file.
TEST_F(NeighborhoodChainTest, LoadCoverageDownloadsIntoTheCoverFileAndFindsItNearby) {
  start();
  point_variables_at_host();
  auto downloaded = load_coverage(kTarget.point);
  ASSERT_TRUE(downloaded.area.ok()) << downloaded.area.error();
  EXPECT_EQ(downloaded.area->name, "Neighborhood at 47.60000, -122.33000");
  EXPECT_FALSE(downloaded.kept);
  EXPECT_TRUE(fs::exists(data_ / "area_v9_cover_47.60000_-122.33000.json"));

  auto nearby = load_coverage({47.6009, -122.33});  // about 100 m north
  ASSERT_TRUE(nearby.area.ok()) << nearby.area.error();
  EXPECT_EQ(nearby.area->name, downloaded.area->name);
  EXPECT_TRUE(nearby.kept);
  // Still the 25 tile requests of the first load; the nearby point added none.
  EXPECT_EQ(host_->requests().size(), 25u);
}

TEST(NeighborhoodSourcesTest, VariablesOverrideTheBuiltInAddresses) {
  // The trailing slash comes back unchanged, so trimming is left to the code that joins the tile
  // address.
  vl::testing::set_env(vl::kSoundscapeUrlVariable, "http://127.0.0.1:9/tiles-base/");
  vl::testing::set_env(vl::kOverpassUrlVariable, "http://127.0.0.1:9/interpreter");
  auto set = vl::neighborhood_sources();
  EXPECT_EQ(set.soundscape_base, "http://127.0.0.1:9/tiles-base/");
  // One variable replaces the whole list: the two built-in endpoints give way to a single one and
  // are not kept as a reserve.
  EXPECT_EQ(set.overpass_endpoints, std::vector<std::string>{"http://127.0.0.1:9/interpreter"});

  vl::testing::unset_env(vl::kSoundscapeUrlVariable);
  vl::testing::unset_env(vl::kOverpassUrlVariable);
  auto defaults = vl::neighborhood_sources();
  EXPECT_EQ(defaults.soundscape_base, vl::kDefaultSoundscapeUrl);
  EXPECT_EQ(defaults.overpass_endpoints,
            (std::vector<std::string>{vl::kDefaultOverpassEndpoints[0], vl::kDefaultOverpassEndpoints[1]}));
#ifndef _WIN32
  // Set but empty still counts (the Windows C library cannot set an empty variable).
  vl::testing::set_env(vl::kOverpassUrlVariable, "");
  // The list holds one empty address instead of falling back to the two defaults.
  EXPECT_EQ(vl::neighborhood_sources().overpass_endpoints, std::vector<std::string>{""});
  // The byte 0xFF cannot occur in valid UTF-8, so the variable is ignored as a whole.
  vl::testing::set_env(vl::kOverpassUrlVariable, "http://127.0.0.1:9/\xff");
  EXPECT_EQ(vl::neighborhood_sources().overpass_endpoints.size(), 2u);  // not valid text: the defaults
  // Removed again so that tests running later in the same process do not inherit the broken
  // address.
  vl::testing::unset_env(vl::kOverpassUrlVariable);
#endif
}

}  // namespace
