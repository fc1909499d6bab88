// The scans of every drive step look only at the roads and places an index
// finds near the car, or only at the places within reach of the route ahead:
// on random neighbourhoods and random positions they give exactly what the
// scans over the whole area give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/drive_state.hpp"
#include "app/lists.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "explore/describe.hpp"
#include "explore/drive.hpp"
#include "explore/drive_cabin.hpp"
#include "explore/drive_roads.hpp"
#include "explore/drive_speech.hpp"
#include "explore/moving.hpp"
#include "explore/street_preview.hpp"
#include "explore/walk.hpp"
#include "explore_fixture.hpp"
#include "map/area_index.hpp"
#include "map/categories.hpp"
#include "map/position_texts.hpp"
#include "navigation/following.hpp"
#include "navigation/route.hpp"
#include "screens/place_lists.hpp"
#include "worker/messages.hpp"

namespace vl::explore {
namespace {

using testing::offset;
using testing::place_at;

// Numbers from a seed alone, so each run of a test builds the same neighbourhood and asks at the
// same positions, and a failure can be repeated.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The shift keeps the upper 53 bits, as many as a double holds exactly, and the factor 2^-53
  // brings them into the range from 0 up to but not including 1.
  double unit() { return static_cast<double>(splitmix64_next(state_) >> 11) * 0x1.0p-53; }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Gives 0 to n - 1, which makes it fit for picking an index. n must be positive.
  int below(int n) { return static_cast<int>(unit() * n); }

 private:
  std::uint64_t state_;
};

// Ten entries, matched by the below(10) calls. The footway and the empty class are not drivable,
// so the areas also hold roads that the scans must pass over.
const char* const kClasses[] = {"motorway", "trunk",   "primary",       "tertiary",     "residential",
                                "service",  "footway", "living_street", "unclassified", ""};
// Crossings and addresses are among the kinds because some scans leave them out, and the indexed
// scan has to leave out the same ones.
const char* const kKinds[] = {"cafe", "crossing", "address", "shop", "museum"};

// The layouts differ in what can upset a search by position: an ordinary place, nodes standing at
// two positions, and a map crossed by the 180th meridian.
struct Layout {
  const char* what;
  Point centre;
  bool split_nodes;  // some shared node ids stand at two positions
};

// Each scan runs on each layout as a test of its own, which ctest runs side
// by side.
const Layout kLayouts[] = {
    {"Seattle", {47.6, -122.33}, false},
    {"Split nodes", {-33.9, 151.2}, true},
    {"Date line", {-17.0, 179.995}, false},
};

// Carries the layout as the test parameter. Each test builds its own area and index from it, so
// the tests share no state.
class DriveScansOn : public ::testing::TestWithParam<Layout> {};

// Test names in GoogleTest must not contain spaces, so "Split nodes" becomes "Splitnodes".
std::string layout_name(const ::testing::TestParamInfo<Layout>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // have.
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

// Brings longitudes past the date line back into range, so 180.004 becomes -179.996. Only the
// eastern side needs this: the third layout starts at 179.995, about 530 m short of the line, and
// no layout lies near -180.
Point wrapped(Point p) {
  if (p.lon >= 180.0) p.lon -= 360.0;
  return p;
}

// A street grid 120 m apart whose crossings share nodes, random roads between
// (some meeting the grid at its nodes, some long, some single points) and
// places of every kind, some in dense clusters.
Area random_area(Random& rnd, const Layout& layout) {
  Area area;
  area.name = layout.what;
  area.version = 9;
  area.center = layout.centre;
  area.radius = 1200.0;
  auto at = [&](double north, double east) { return wrapped(offset(layout.centre, north, east)); };
  // Numbers the 64 crossings 1000 to 1063. A row and a column meeting at a crossing compute the
  // same id, which is what makes them share the node: row 2 and column 3 both give 1019.
  auto crossing_node = [](int i, int j) { return static_cast<std::uint64_t>(1000 + i * 8 + j); };
  for (int line = 0; line < 8; ++line) {
    // Rows and columns alternate in the list, row L at index 2L and column L at 2L + 1. grid_route
    // relies on this order when it picks roads by index.
    for (bool rows : {true, false}) {
      Road road;
      road.name = (rows ? "Row " : "Column ") + std::to_string(line);
      road.highway = kClasses[rnd.below(10)];
      if (rnd.unit() < 0.3) road.maxspeed_kmh = rnd.between(5.0, 160.0);
      for (int k = 0; k < 8; ++k) {
        const int i = rows ? line : k;
        const int j = rows ? k : line;
        // Subtracting 3.5 centres the grid, so its lines run from 420 m south or west of the
        // centre to 420 m north or east of it.
        road.points.push_back(at((i - 3.5) * 120.0, (j - 3.5) * 120.0));
        road.nodes.push_back(crossing_node(i, j));
      }
      area.roads.push_back(std::move(road));
    }
  }
  // Starts far above the crossing ids, so a random road shares a node with the grid only where it
  // is given a crossing's id on purpose.
  std::uint64_t next_node = 100000;
  for (int r = 0; r < 300; ++r) {
    Road road;
    // Forty names for 300 roads, so separate roads carry the same name and scans that go by name
    // meet repeated ones.
    road.name = "Road " + std::to_string(r % 40);
    road.highway = kClasses[rnd.below(10)];
    if (rnd.unit() < 0.2) road.maxspeed_kmh = rnd.between(5.0, 160.0);
    const double kind = rnd.unit();
    double north = rnd.between(-600.0, 600.0);
    double east = rnd.between(-600.0, 600.0);
    // One road in twenty is a single point without any segment, one in twenty has two points and
    // may run for kilometres, and the others have two to eight points.
    const int points = kind < 0.05 ? 1 : kind < 0.1 ? 2 : 2 + rnd.below(7);
    const double step = kind < 0.1 ? 3000.0 : 60.0;
    for (int k = 0; k < points; ++k) {
      // The first point is never a crossing, so each road begins at a node of its own.
      if (k > 0 && rnd.unit() < 0.2) {
        // Into the grid at one of its crossings.
        const int i = rnd.below(8);
        const int j = rnd.below(8);
        // Away from both streets through it, so that a corner search near
        // this position alone would miss where the node first stands.
        const double shift = layout.split_nodes && rnd.unit() < 0.5 ? 45.0 : 0.0;
        road.points.push_back(at((i - 3.5) * 120.0 + shift, (j - 3.5) * 120.0 + shift));
        // The id stays that of the crossing even when the point was shifted by 45 m, which is how
        // one node comes to stand at two positions.
        road.nodes.push_back(crossing_node(i, j));
        continue;
      }
      road.points.push_back(at(north, east));
      road.nodes.push_back(next_node++);
      // The next point starts from here. A visit to a crossing skips this step, so the road
      // returns afterwards to where its own wandering had got to.
      north += rnd.between(-step, step);
      east += rnd.between(-step, step);
    }
    area.roads.push_back(std::move(road));
  }
  // Spread up to 1500 m each way, beyond the area's radius of 1200 m, so places near and outside
  // the edge take part too.
  for (int p = 0; p < 900; ++p) {
    const Point point = at(rnd.between(-1500.0, 1500.0), rnd.between(-1500.0, 1500.0));
    area.places.push_back(place_at("Place " + std::to_string(p), kKinds[rnd.below(5)], point));
  }
  // Sixty places within a square of 120 m crowd the surroundings, which the count of busy
  // positions needs. The names repeat from cluster to cluster, so equal names at different places
  // occur as well.
  for (int cluster = 0; cluster < 4; ++cluster) {
    const double north = rnd.between(-500.0, 500.0);
    const double east = rnd.between(-500.0, 500.0);
    for (int p = 0; p < 60; ++p) {
      area.places.push_back(place_at("Shop " + std::to_string(p), kKinds[rnd.below(5)],
                                     at(north + rnd.between(-60.0, 60.0), east + rnd.between(-60.0, 60.0))));
    }
  }
  return area;
}

// Positions anywhere around the area, near the grid's crossings and on its
// roads' points, where corners, streets and ties are found.
Point random_position(Random& rnd, const Area& area, const Layout& layout) {
  // Three in ten positions lie exactly on a road point, where distances of zero and ties arise,
  // and three in ten near a crossing. The rest are spread widely, a few of them up to 4 km out,
  // where little or nothing is in reach.
  const double pick = rnd.unit();
  if (pick < 0.3) {
    const Road& road = area.roads[rnd.below(static_cast<int>(area.roads.size()))];
    return road.points[rnd.below(static_cast<int>(road.points.size()))];
  }
  if (pick < 0.6) {
    return wrapped(offset(layout.centre, (rnd.below(8) - 3.5) * 120.0 + rnd.between(-25.0, 25.0),
                          (rnd.below(8) - 3.5) * 120.0 + rnd.between(-25.0, 25.0)));
  }
  const double span = pick < 0.95 ? 900.0 : 4000.0;
  return wrapped(offset(layout.centre, rnd.between(-span, span), rnd.between(-span, span)));
}

const FallbackSpeeds kFallback{35.0, 50.0, 70.0, 95.0};

// Asks each function twice at 2000 positions, once without the index and once with it. The answer
// without it is the reference, and the results must be equal to the last bit, not just close.
TEST_P(DriveScansOn, TheScansNearTheCarGiveWhatTheScansOfTheWholeAreaGive) {
  const Layout& layout = GetParam();
  Random rnd(0x5eed0000 + static_cast<std::uint64_t>(layout.centre.lat * 1000.0));
  const Area area = random_area(rnd, layout);
  const AreaIndex index(area);
  // The index has to be one for this very area, otherwise the comparisons below would say nothing
  // about it.
  ASSERT_TRUE(index.indexes(area));
  int corners = 0;
  int streets = 0;
  int textured = 0;
  int busy = 0;
  int open = 0;
  for (int n = 0; n < 2000; ++n) {
    const Point p = random_position(rnd, area, layout);
    const double heading = rnd.between(0.0, 360.0);
    SCOPED_TRACE(std::string(layout.what) + " at " + std::to_string(p.lat) + ", " + std::to_string(p.lon));

    const std::optional<StreetAnnouncement> street = corner_description(area, p.lat, p.lon);
    EXPECT_EQ(corner_description(area, p.lat, p.lon, &index), street);
    // The key tells which kind of answer came back: a corner when it starts with "corner:",
    // otherwise a street. Both kinds are counted, because each has to occur often enough.
    if (street) ++(street->key.starts_with("corner:") ? corners : streets);

    const double factor = road_class_factor(area, p.lat, p.lon);
    EXPECT_EQ(road_class_factor(area, p.lat, p.lon, &index), factor);
    // A factor of 1 is also the answer without any road in reach, so only other values show that a
    // road was really found.
    if (factor != 1.0) ++textured;
    const double roughness = cabin_road_roughness(area, p.lat, p.lon);
    EXPECT_EQ(cabin_road_roughness(area, p.lat, p.lon, &index), roughness);
    if (roughness > 0.15) ++open;
    const double density = cabin_traffic_density(area, std::nullopt, p.lat, p.lon);
    EXPECT_EQ(cabin_traffic_density(area, std::nullopt, p.lat, p.lon, &index), density);
    // The counters for density and roughness note the positions with high values, where the
    // surroundings made a difference to the answer.
    if (density > 0.6) ++busy;

    const DriveSpeed speed = estimate_drive_speed(area, p.lat, p.lon, heading, kFallback);
    // The heading is random, so the two scans have to agree on the angle condition as well as on
    // the nearest road.
    const DriveSpeed near = estimate_drive_speed(area, p.lat, p.lon, heading, kFallback, &index);
    EXPECT_EQ(near.kmh, speed.kmh);
    EXPECT_EQ(near.mapped, speed.mapped);
  }
  // Every kind of answer occurs, or the comparison shows little.
  EXPECT_GT(corners, 100) << layout.what;
  // Out of 2000 positions. Two scans that both found nothing would agree as well, and these lower
  // bounds rule that out.
  EXPECT_GT(streets, 300) << layout.what;
  EXPECT_GT(textured, 100) << layout.what;
  EXPECT_GT(busy, 50) << layout.what;
  EXPECT_GT(open, 50) << layout.what;
}

// Written out as text, so that two results can be compared and a failure shows the road. Nine
// decimals of a degree are about a tenth of a millimetre, so a neighbouring point would not pass
// for the same one.
std::string text_of(const std::optional<NearestRoadPoint>& r) {
  if (!r) return "none";
  return r->road->name + "@" + format_fixed(r->lat, 9) + "," + format_fixed(r->lon, 9) + " " +
         format_fixed(r->distance_m, 9);
}

// The first places of the whole order within a reach.
std::vector<std::size_t> order_within(const Area& area, const Point& p, double reach_m) {
  std::vector<std::size_t> out;
  // The places come nearest first, so the first one beyond the reach ends the search. The negated
  // comparison also stops at a distance that is not a number.
  for (std::size_t i : places_by_distance(area, p.lat, p.lon)) {
    if (!(haversine_m(p, area.places[i].point) <= reach_m)) break;
    out.push_back(i);
  }
  return out;
}

// Does the same for the texts and lists behind the keys: street, summary, address, position name,
// nearest places, places ahead and labels.
TEST_P(DriveScansOn, TheKeysAskOnlyWhatLiesNearAndHearWhatTheWholeAreaSays) {
  const Layout& layout = GetParam();
  Random rnd(0x6eed0000 + static_cast<std::uint64_t>(layout.centre.lat * 1000.0));
  Area area = random_area(rnd, layout);
  // Some places on a street of their own, some named like the street.
  for (std::size_t i = 0; i < area.places.size(); i += 5) area.places[i].street = "Row 3";
  // Place 3 has no street from the loop above, which sets only every fifth one, but its name
  // begins with that street's name.
  area.places[3].name = "Row 3 Hall";
  // Built after the places were given their streets and names, so that the index and the scans of
  // the whole area work from the same data.
  const AreaIndex index(area);
  int labels_near = 0;
  int far_streets = 0;
  for (int n = 0; n < 600; ++n) {
    const Point p = random_position(rnd, area, layout);
    const double heading = rnd.between(0.0, 360.0);
    SCOPED_TRACE(std::string(layout.what) + " at " + std::to_string(p.lat) + ", " + std::to_string(p.lon));

    const std::string street = current_street_text(area, p.lat, p.lon);
    EXPECT_EQ(current_street_text(area, p.lat, p.lon, &index), street);
    // Counts positions away from the street, where the text gives a distance. There the nearest
    // road may lie well outside the closest surroundings.
    if (street.find(" metres from ") != std::string::npos) ++far_streets;
    EXPECT_EQ(location_summary(area, p.lat, p.lon, heading, {}, &index),
              location_summary(area, p.lat, p.lon, heading, {}));
    EXPECT_EQ(drive_address_text(area, p, {}, &index), drive_address_text(area, p, {}));
    EXPECT_EQ(position_name(area, p.lat, p.lon, &index), position_name(area, p.lat, p.lon));
    EXPECT_EQ(text_of(index.nearest_road_point(area, p)),
              text_of(nearest_road_point(area.roads, p.lat, p.lon)));
    // The limited search has to agree at a narrow, a middle and a wide limit, including the answer
    // that nothing lies within it.
    for (double limit : {25.0, 40.0, 100.0}) {
      EXPECT_EQ(text_of(index.nearest_road_point_within(area, p, limit)),
                text_of(nearest_road_point_within(area.roads, p.lat, p.lon, limit)));
    }

    for (double reach : {18.0, 60.0, 150.0, 300.0}) {
      // Whole lists are compared, so the order counts too, also among places at equal distance.
      EXPECT_EQ(index.places_within(area, p, reach), order_within(area, p, reach)) << reach;
    }
    auto not_address = [&](std::size_t i) { return area.places[i].kind != "address"; };
    std::vector<std::size_t> nearest;
    for (std::size_t i : places_by_distance(area, p.lat, p.lon)) {
      // The reference list is the first ten places of the whole order that pass the filter. The
      // index must therefore filter before it counts to ten: cutting to ten first and filtering
      // afterwards would give fewer.
      if (not_address(i) && nearest.size() < 10) nearest.push_back(i);
    }
    EXPECT_EQ(index.nearest_places(area, p, 10, not_address), nearest);
    for (bool ahead : {false, true}) {
      EXPECT_EQ(ui::directional_place_indices(area, p.lat, p.lon, heading, ahead, &index),
                ui::directional_place_indices(area, p.lat, p.lon, heading, ahead));
    }

    // Two fresh announcers, one reset from the whole area and one through the index. Their street
    // key and set of announced keys must be equal, or the two walks would differ in what they
    // still have to say.
    WalkAnnouncer whole;
    WalkAnnouncer near;
    reset_walk_announcer(whole, area, p.lat, p.lon, {});
    reset_walk_announcer(near, area, p.lat, p.lon, {}, &index);
    EXPECT_EQ(near.announced_street_key, whole.announced_street_key);
    EXPECT_EQ(near.announced_keys, whole.announced_keys);

    const std::size_t i = static_cast<std::size_t>(rnd.below(static_cast<int>(area.places.size())));
    // A label may depend on the surroundings, as those with " near " do. It is therefore asked
    // three ways: from the whole area, through the index as an argument, and from the index
    // itself.
    const std::string label = place_own_label(area, i);
    EXPECT_EQ(place_own_label(area, i, &index), label);
    EXPECT_EQ(index.own_label(area, i), label);
    if (label.find(" near ") != std::string::npos) ++labels_near;
  }
  EXPECT_GT(labels_near, 50) << layout.what;
  EXPECT_GT(far_streets, 50) << layout.what;
}

// One line per choice with its origin, target, bearing and length, so the order of the choices is
// compared along with their values.
std::string text_of(const std::vector<RoadChoice>& choices) {
  std::string out;
  for (const RoadChoice& c : choices) {
    out += c.name + " " + format_fixed(c.origin_lat, 9) + "," + format_fixed(c.origin_lon, 9) + " " +
           format_fixed(c.target_lat, 9) + "," + format_fixed(c.target_lon, 9) + " " +
           format_fixed(c.bearing, 9) + " " + format_fixed(c.length_m, 9) + "\n";
  }
  return out;
}

// Takes in both the label and the name of a row, together with its position, so rows with the same
// wording at different places stay apart.
std::string text_of(const std::vector<ui::ListRow>& rows) {
  std::string out;
  for (const ui::ListRow& r : rows) {
    out += r.label + " | " + r.name + " " + format_fixed(r.lat, 9) + "," + format_fixed(r.lon, 9) + "\n";
  }
  return out;
}

std::string text_of(const std::optional<Place>& place) {
  if (!place) return "none";
  return place->name + "@" + format_fixed(place->point.lat, 9) + "," + format_fixed(place->point.lon, 9);
}

// The place a list row stands for, among every place of the area in its
// order: within 12 m, one whose name begins the label first, then the
// nearest, then the earliest.
std::optional<Place> place_of_row_among_all(const Area& area, const ui::ListRow& row) {
  const Place* best = nullptr;
  bool best_named = false;
  double best_m = 0.0;
  for (const Place& place : area.places) {
    const double d = haversine_m(row.lat, row.lon, place.point.lat, place.point.lon);
    // Written as a negation so that a place whose distance is not a number is skipped as well.
    if (!(d < 12.0)) continue;
    const bool named = row.label.starts_with(place.name);
    // A name that begins the label outranks distance: such a place 11 m away beats another one 2 m
    // away. Within the same rank only a smaller distance replaces the best, so the earliest place
    // wins a tie.
    if (!best || (named && !best_named) || (named == best_named && d < best_m)) {
      best = &place;
      best_named = named;
      best_m = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

// The nearest notable place of the whole order, when it lies within 300 m.
std::optional<Place> notable_place_among_all(const Area& area, const Point& p) {
  for (std::size_t i : places_by_distance(area, p.lat, p.lon)) {
    const Place& place = area.places[i];
    if (!is_notable_place(place)) continue;
    // The first notable place in the order settles the answer. If it is too far away the later
    // ones are no nearer, so the search ends with nothing.
    if (haversine_m(p, place.point) <= 300.0) return place;
    return std::nullopt;
  }
  return std::nullopt;
}

// Reads back which place the state asked to have described, or nothing when no such request was
// sent. It also clears the mark of a request under way, so the next question starts without one
// pending.
std::optional<Place> described_place(testing::Fixture& f) {
  f.state.requests.in_flight = false;
  for (WorkerRequest& r : f.sent()) {
    if (auto* describe = std::get_if<request::DescribePlace>(&r)) return describe->place;
  }
  return std::nullopt;
}

// Street Preview, S and I on a state, at positions anywhere (some of them no
// position at all) on maps with places that cannot be measured: what the
// index finds near is what the whole area gives.
TEST_P(DriveScansOn, StreetPreviewSnapAndPlaceInfoFindWhatTheWholeAreaGives) {
  const double nan = std::nan("");
  const Layout& layout = GetParam();
  Random rnd(0x7eed0000 + static_cast<std::uint64_t>(layout.centre.lat * 1000.0));
  Area area = random_area(rnd, layout);
  // Every seventh place becomes a museum with a description, so that the search for notable places
  // has something to find in the area.
  for (std::size_t i = 0; i < area.places.size(); i += 7) {
    area.places[i].kind = "museum";
    area.places[i].description = "Worth a visit.";
  }
  // Places the grid cannot hold: they come last, or never count.
  area.places.push_back(place_at("Lost", "cafe", {nan, layout.centre.lon}));
  // A latitude of 95 is a number but no place on the globe, unlike the two others, which have a
  // coordinate that is not a number.
  area.places.push_back(place_at("Beyond the pole", "museum", {95.0, layout.centre.lon}));
  area.places.back().description = "Worth a visit.";
  area.places.push_back(place_at("Nowhere", "shop", {layout.centre.lat, nan}));
  // The index is built after the unmeasurable places were added, so it has to cope with them
  // rather than be spared them.
  const AreaIndex index(area);
  testing::Fixture f;
  // The state gets the area to work on, while the expected answers below are computed from the
  // local one.
  f.place(area, layout.centre);
  int choices = 0;
  int snapped = 0;
  int too_far = 0;
  int notable = 0;
  int rows = 0;
  for (int n = 0; n < 500; ++n) {
    Point p = random_position(rnd, area, layout);
    // Ten of the 500 positions have no latitude, and ten more lie beyond the pole. Both kinds fall
    // on odd n, so the list checks further down, made for even n, do not meet them.
    if (n % 50 == 7) p = {nan, layout.centre.lon};
    if (n % 50 == 17) p = {91.0, layout.centre.lon};
    const double heading = rnd.between(0.0, 360.0);
    SCOPED_TRACE(std::string(layout.what) + " at " + std::to_string(p.lat) + ", " + std::to_string(p.lon));

    const std::vector<RoadChoice> expected = road_choices_at(area, p.lat, p.lon);
    EXPECT_EQ(text_of(road_choices_at(area, p.lat, p.lon, &index)), text_of(expected));
    if (!expected.empty()) ++choices;
    for (bool ahead : {false, true}) {
      EXPECT_EQ(ui::directional_place_indices(area, p.lat, p.lon, heading, ahead, &index),
                ui::directional_place_indices(area, p.lat, p.lon, heading, ahead));
    }
    EXPECT_EQ(location_summary(area, p.lat, p.lon, heading, {}, &index),
              location_summary(area, p.lat, p.lon, heading, {}));

    // S: the nearest point of all roads when within 100 m.
    f.state.walk.lat = p.lat;
    f.state.walk.lon = p.lon;
    f.state.walk.heading = heading;
    // Takes away what was said before, so that the messages read after the snap belong to it.
    f.said();
    snap_to_street(f.state, f.now());
    const std::vector<std::string> said = f.said();
    // The reference is the nearest point of all roads without a limit. The branches below sort it
    // into the possible answers: no road, too far, already there, or moved.
    const std::optional<NearestRoadPoint> road = nearest_road_point(area.roads, p.lat, p.lon);
    ASSERT_FALSE(said.empty());
    if (!road) {
      EXPECT_EQ(said.back(), "No mapped streets in this neighborhood.");
    } else if (!(road->distance_m <= 100.0)) {
      // Written as a negation so that a distance that is not a number counts as too far.
      EXPECT_EQ(said.back(), "No mapped street within 100 metres.");
      ++too_far;
    } else if (road->distance_m < 0.5) {
      // The street text starts with a capital when it stands alone. Here it follows "Already", so
      // its first letter is made small.
      std::string street = current_street_text(area, road->lat, road->lon);
      street[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(street[0])));
      EXPECT_EQ(said.back(), "Already " + street + ".");
    } else {
      // The move is checked exactly: the walker must stand on the very point that the whole scan
      // found.
      EXPECT_EQ(f.state.walk.lat, road->lat);
      EXPECT_EQ(f.state.walk.lon, road->lon);
      EXPECT_EQ(said.back(), current_street_text(area, road->lat, road->lon) + ", " +
                                 counted(format_fixed(road->distance_m, 0), "metre", "metres") +
                                 " from where you were.");
      ++snapped;
    }

    // I on the walk view: the nearest notable place.
    f.state.walk.lat = p.lat;
    // The snap may have moved the walker, so the position is set again before the next question.
    f.state.walk.lon = p.lon;
    // Empties the requests sent so far, or described_place could read an older one.
    f.sent();
    ui::request_place_info(f.state, true);
    const std::optional<Place> expected_place = notable_place_among_all(area, p);
    EXPECT_EQ(text_of(described_place(f)), text_of(expected_place));
    if (expected_place) ++notable;

    // I on a row of the list of all places.
    if (n % 2 == 0 && std::isfinite(p.lat) && std::fabs(p.lat) <= 85.0) {
      f.state.walk.heading = heading;
      ui::show_all_pois(f.state);
      // The list must hold all places of the area in order of distance, with labels made for the
      // same position and heading.
      EXPECT_EQ(text_of(f.state.lists.rows),
                text_of(ui::place_rows(places_by_distance(area, p.lat, p.lon), area, p.lat, p.lon, heading)));
      const int count = static_cast<int>(f.state.lists.rows.size());
      // A pick among the first 60 rows at most, which are the nearest places, so the label is
      // tried where other places are likely to lie close by.
      f.window.set_list_selection(f.state.controls.places_list, rnd.below(std::min(count, 60)));
      if (const std::optional<ui::ListRow> row = ui::selected_destination_row(f.state)) {
        ui::request_place_info(f.state);
        // A row carries only its label, name and position, so the place behind it has to be found
        // again. The reference applies the 12 m rule to the whole area.
        EXPECT_EQ(text_of(described_place(f)), text_of(place_of_row_among_all(area, *row)));
        ++rows;
      }

      // Enter on a category: its places nearest first, addresses too.
      ui::show_categories(f.state);
      const int picked = rnd.below(std::min(static_cast<int>(f.state.lists.categories.size()), 10));
      // A copy, so the word stays at hand for the comparison after the next calls have refilled
      // the lists.
      const std::string word = f.state.lists.categories[static_cast<std::size_t>(picked)];
      f.window.set_list_selection(f.state.controls.places_list, picked);
      ui::show_category_places(f.state);
      // Filters the whole order by category, which keeps it nearest first. The index may not drop
      // a place that belongs or change the order.
      std::vector<ui::ListRow> in_category;
      for (std::size_t i : places_by_distance(area, p.lat, p.lon)) {
        if (place_in_category(area.places[i], word))
          in_category.push_back(ui::place_row(area, i, p.lat, p.lon, heading));
      }
      EXPECT_EQ(text_of(f.state.lists.rows), text_of(in_category)) << word;
    }
  }
  // Every kind of answer occurs, or the comparison shows little.
  EXPECT_GT(choices, 100) << layout.what;
  // The counters show that the branches for moving, being too far away, notable places and chosen
  // rows were each taken often enough to mean something.
  EXPECT_GT(snapped, 50) << layout.what;
  EXPECT_GT(too_far, 10) << layout.what;
  EXPECT_GT(notable, 100) << layout.what;
  EXPECT_GT(rows, 30) << layout.what;
}

// The place ahead as found by projecting every place of the area.
std::optional<std::size_t> place_ahead_of_all(std::span<const Place> places, const Route& route,
                                              double travelled_m, double speed_kmh) {
  // Looks ahead as far as the car goes in 7 s, but at least 75 m and at most 240 m: 97 m at 50
  // km/h, 75 m at 30 km/h, where 7 s would be 58 m, and 240 m at 130 km/h.
  const double lookahead = std::min(240.0, std::max(75.0, 7.0 * speed_kmh / 3.6));
  std::optional<std::size_t> best;
  RouteProjection best_projection;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const RouteProjection p =
        project_in_window(route, places[i].point.lat, places[i].point.lon, travelled_m, lookahead);
    // The place must lie ahead within the window and at most 75 m beside the route. The negated
    // form also rejects values that are not numbers.
    if (!(p.along_m >= travelled_m && p.along_m <= travelled_m + lookahead) || !(p.off_route_m <= 75.0))
      continue;
    if (!should_announce_poi({}, places[i])) continue;
    // The place reached first along the route wins, then the one closer to the route, and on a
    // full tie the earlier in the list. next_poi_ahead must settle ties the same way, since the
    // indices are compared.
    if (!best || p.along_m < best_projection.along_m ||
        (p.along_m == best_projection.along_m && p.off_route_m < best_projection.off_route_m)) {
      best = i;
      best_projection = p;
    }
  }
  return best;
}

// East along the grid's third row, then north up its last column.
Route grid_route(const Area& area) {
  std::vector<Point> points;
  // Index 4 is Row 2 and index 15 is Column 7, because rows and columns alternate in the list. The
  // column starts at its point 3, as point 2 is the corner where the row ended. The route is 7 + 5
  // blocks long, 1440 m.
  for (int k = 0; k < 8; ++k) points.push_back(area.roads[4].points[k]);
  for (int k = 3; k < 8; ++k) points.push_back(area.roads[15].points[k]);
  Result<Route> route = build_route("Park", points.back(), points, {{0.0, "Head east", 90.0}});
  // A route that cannot be built throws, which ends the test there instead of letting it go on
  // without one.
  if (!route) throw std::runtime_error(route.error());
  return std::move(route).value();
}

// Runs each of the three parameterized tests above on each of the three layouts, nine tests in
// all.
INSTANTIATE_TEST_SUITE_P(EveryLayout, DriveScansOn, ::testing::ValuesIn(kLayouts), layout_name);

// Tries random distances along one route with random speeds, so the window takes its least, middle
// and greatest lengths. Speeds up to 130 km/h reach the cap of 240 m, which begins at about 123
// km/h.
TEST(DriveScans, ThePlaceAheadIsTheOneFoundAmongAllPlaces) {
  const Layout layout{"Seattle", {47.6, -122.33}, false};
  Random rnd(77);
  const Area area = random_area(rnd, layout);
  const Route route = grid_route(area);
  int found = 0;
  for (int n = 0; n < 400; ++n) {
    const double travelled = rnd.between(0.0, route_length_m(route));
    const double speed = rnd.between(0.0, 130.0);
    const std::optional<std::size_t> expected = place_ahead_of_all(area.places, route, travelled, speed);
    EXPECT_EQ(next_poi_ahead(area.places, route, travelled, speed, {}), expected)
        << travelled << " " << speed;
    if (expected) ++found;
  }
  // At more than half of the 400 positions a place must have been found, so that agreement on
  // finding nothing cannot carry the test.
  EXPECT_GT(found, 200);
}

// The signal ahead as found by projecting every crossing.
std::optional<SignalAhead> signal_ahead_of_all(std::span<const Point> crossings, const Route& route,
                                               double travelled_m, double look_ahead_m,
                                               const std::unordered_set<std::string>& used) {
  std::optional<SignalAhead> best;
  for (const Point& crossing : crossings) {
    // The key is the position with six decimals. The test writes its used keys in the same format,
    // or the used crossings would not be recognized.
    const std::string key = format_fixed(crossing.lat, 6) + "," + format_fixed(crossing.lon, 6);
    if (used.contains(key)) continue;
    const RouteProjection p = project_in_window(route, crossing.lat, crossing.lon, travelled_m, look_ahead_m);
    // A crossing counts when it is at most 12 m off the route and more than 8 m ahead, so one the
    // car has just reached is not taken again.
    if (!(p.off_route_m <= 12.0) || !(p.along_m > travelled_m + 8.0)) continue;
    // Only a strictly smaller distance replaces the best, so of two crossings at the same point of
    // the route the earlier in the list stays.
    if (!best || p.along_m < best->along_m) best = SignalAhead{p.along_m, key};
  }
  return best;
}

TEST(DriveScans, TheSignalAheadIsTheOneFoundAmongAllCrossings) {
  const Layout layout{"Seattle", {47.6, -122.33}, false};
  Random rnd(78);
  const Area area = random_area(rnd, layout);
  const Route route = grid_route(area);
  std::vector<Point> crossings;
  std::unordered_set<std::string> used;
  for (int c = 0; c < 60; ++c) {
    // Most of them beside the route, within a few metres of its reach.
    const RoutePose on = point_at_distance(route, rnd.between(0.0, route_length_m(route)));
    // Two in three crossings lie within 16 m of a route point each way, which puts some inside and
    // some outside the 12 m limit. The rest scatter up to 600 m, mostly far from the route.
    const double spread = c % 3 ? 16.0 : 600.0;
    crossings.push_back(offset({on.lat, on.lon}, rnd.between(-spread, spread), rnd.between(-spread, spread)));
    // Marks nine of the 60 crossings as used. The search must pass over them and go on to the next
    // one rather than give up.
    if (c % 7 == 0)
      used.insert(format_fixed(crossings.back().lat, 6) + "," + format_fixed(crossings.back().lon, 6));
  }
  int found = 0;
  for (int n = 0; n < 400; ++n) {
    const double travelled = rnd.between(0.0, route_length_m(route));
    // From 80 to 400 m, so the window sometimes ends before the next crossing and sometimes takes
    // in several.
    const double look_ahead = rnd.between(80.0, 400.0);
    const std::optional<SignalAhead> expected =
        signal_ahead_of_all(crossings, route, travelled, look_ahead, used);
    const std::optional<SignalAhead> got = next_signal_ahead(crossings, route, travelled, look_ahead, used);
    // Has to stop the test on a mismatch, because the lines below read both values once one of
    // them is known to be there.
    ASSERT_EQ(got.has_value(), expected.has_value()) << travelled << " " << look_ahead;
    if (!got) continue;
    EXPECT_EQ(got->along_m, expected->along_m);
    EXPECT_EQ(got->key, expected->key);
    ++found;
  }
  EXPECT_GT(found, 200);
}

}  // namespace
}  // namespace vl::explore
