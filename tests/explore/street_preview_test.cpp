/*
 * Checks which roads Street Preview offers at the decision point nearest to the walker, and how
 * the screen shows and follows them. road_choices_at takes the nearest road node, walks each road
 * leaving it until a junction, a change of name or the road's end, and returns the choices
 * clockwise from north. The later tests hand it small areas built from nodes and points, while the
 * screen tests go through commands, keys and list selection. The last part checks that a street
 * cut in two at the 180 degree meridian gives the same walks as an uncut one.
 */
#include "explore/street_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/format.hpp"
#include "explore_fixture.hpp"
#include "map/area_index.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"
#include "shell/list_actions.hpp"

namespace vl::explore {
namespace {

using testing::Fixture;
using testing::offset;
using Lines = std::vector<std::string>;

constexpr Point kNode{47.6, -122.33};

// nodes[i] is the id of points[i], and roads are joined by equal ids, not by equal positions. The
// counts are not checked here, so a test can build a road whose lists do not match.
Road road(std::string name, std::vector<std::uint64_t> nodes, std::vector<Point> points) {
  Road r;
  r.name = std::move(name);
  r.nodes = std::move(nodes);
  r.points = std::move(points);
  return r;
}

// The surroundings come from the common test area, centred on kNode; only its roads are replaced.
Area area_of(std::vector<Road> roads) {
  Area a = testing::test_area(kNode, 800.0);
  a.roads = std::move(roads);
  return a;
}

std::vector<std::string> labels(const std::vector<RoadChoice>& choices) {
  std::vector<std::string> out;
  for (const RoadChoice& c : choices) out.push_back(road_choice_label(c));
  return out;
}

TEST(StreetPreview, TheDemoCrossingOffersFourStreetEndsClockwiseFromNorth) {
  Fixture f;
  f.place(demo_area(), {kDemoCenterLat, kDemoCenterLon});
  ui::handle_command(f.state, ui::ID_ROADS, 0);
  EXPECT_EQ(f.state.lists.screen, ui::Screen::StreetPreview);
  EXPECT_EQ(f.state.lists.kind, ui::ListKind::RoadChoices);
  ASSERT_EQ(f.state.lists.road_choices.size(), 4u);
  EXPECT_EQ(f.window.at(ui::Control::PlacesList).rows,
            (std::vector<std::string>{
                "Third Avenue toward North. 445 metres to the next junction or road end.",
                "Park Street toward East. 450 metres to the next junction or road end.",
                "Third Avenue toward South. 445 metres to the next junction or road end.",
                "Park Street toward West. 450 metres to the next junction or road end.",
            }));
  EXPECT_EQ(f.state.lists.road_choices[0].bearing, 0.0);
  // East and west get a tolerance because the shortest path along a parallel starts slightly off
  // 90 or 270 degrees; north and south follow a meridian and are exact.
  EXPECT_NEAR(f.state.lists.road_choices[1].bearing, 90.0, 0.01);
  EXPECT_EQ(f.state.lists.road_choices[2].bearing, 180.0);
  EXPECT_NEAR(f.state.lists.road_choices[3].bearing, 270.0, 0.01);
  EXPECT_EQ(f.window.at(ui::Control::ListLabel).text, "Street preview: 1\u20134 of 4, page 1 of 1");
  EXPECT_EQ(f.window.focus().control, ui::Control::PlacesList);
  EXPECT_EQ(f.said(),
            Lines{"Street preview: 4 road choices at the nearest decision point, 0 metres away. Up and "
                  "Down browse; Page Up and Down change pages; Enter moves to the next decision point; "
                  "Escape returns to free walking."});

  // Taking East walks to the end of Park Street, facing along it, and
  // previews there: only the way back.
  f.window.set_list_selection(ui::Control::PlacesList, 1);
  EXPECT_TRUE(ui::handle_key_down(f.state, {ui::VK_ENTER}));
  EXPECT_EQ(f.state.walk.lat, 47.6);
  EXPECT_EQ(f.state.walk.lon, -122.324);
  EXPECT_NEAR(f.state.walk.heading, 90.0, 0.01);
  ASSERT_EQ(f.state.lists.road_choices.size(), 1u);
  EXPECT_EQ(
      f.window.at(ui::Control::PlacesList).rows,
      std::vector<std::string>{"Park Street toward West. 450 metres to the next junction or road end."});
  // The opening sentence was read above, so these lines all come from pressing Enter. The last one
  // must begin with the new preview, which has the singular "1 road choice".
  const Lines said = f.said();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(
      said.back().rfind("Street preview: 1 road choice at the nearest decision point, 0 metres away.", 0),
      0u);
}

// Whether a walk stops depends on the roads at a node. Node 3 has only Elm Street on both sides
// and is passed, so north from node 2 is 50 + 70 = 120 m. Node 5 also has just two directions, but
// the name changes there, so north from node 4 ends after 80 m.
TEST(StreetPreview, WalksStopWhereThreeRoadDirectionsMeetOrTheRoadEnds) {
  // Elm Street runs north through nodes 1..5, mapped as two ways that meet
  // at node 3, and goes on as Birch Road from node 5; Oak Lane crosses it at
  // node 4; a spur that is also called Elm Street leaves node 2. Two unnamed
  // footways cross at node 12.
  const Point p1 = offset(kNode, -100, 0), p2 = kNode, p3 = offset(kNode, 50, 0), p4 = offset(kNode, 120, 0),
              p5 = offset(kNode, 200, 0), f = offset(kNode, 0, 400);
  Area area = area_of({
      road("Elm Street", {1, 2, 3}, {p1, p2, p3}),
      road("Elm Street", {3, 4, 5}, {p3, p4, p5}),
      road("Birch Road", {5, 9}, {p5, offset(p5, 60, 0)}),
      road("Oak Lane", {6, 4, 7}, {offset(p4, 0, -80), p4, offset(p4, 0, 90)}),
      road("Elm Street", {2, 8}, {p2, offset(p2, 0, 40)}),
      road("", {10, 12, 11}, {offset(f, 0, -70), f, offset(f, 0, 70)}),
      road("", {13, 12, 14}, {offset(f, -60, 0), f, offset(f, 60, 0)}),
  });
  struct Case {
    std::string what;
    Point at;
    Lines rows;
  };
  const Case cases[] = {
      {"at the spur's node: three directions, one choice each",
       offset(kNode, 3, 0),
       {"Elm Street toward North. 120 metres to the next junction or road end.",
        "Elm Street toward East. 40 metres to the next junction or road end.",
        "Elm Street toward South. 100 metres to the next junction or road end."}},
      {"from the first node, forward only, up to the spur",
       offset(p1, -10, 0),
       {"Elm Street toward North. 100 metres to the next junction or road end."}},
      {"where the two ways of Elm Street meet: passed through both ways",
       offset(p3, 0, 5),
       {"Elm Street toward North. 70 metres to the next junction or road end.",
        "Elm Street toward South. 50 metres to the next junction or road end."}},
      {"at the crossing: north up to where another road goes on, south through the ways' meeting",
       offset(p4, 10, 0),
       {"Elm Street toward North. 80 metres to the next junction or road end.",
        "Oak Lane toward East. 90 metres to the next junction or road end.",
        "Elm Street toward South. 120 metres to the next junction or road end.",
        "Oak Lane toward West. 80 metres to the next junction or road end."}},
      {"from a footway's end, up to the crossing of the unnamed footways",
       offset(f, 0, -72),
       {" toward East. 70 metres to the next junction or road end."}},
  };
  // The positions lie a few metres off the nodes on purpose: lengths are counted from the nearest
  // node, not from the walker. From 10 m south of node 1 the way to node 2 is therefore 100 m and
  // not 110 m.
  for (const Case& c : cases) {
    EXPECT_EQ(labels(road_choices_at(area, c.at.lat, c.at.lon)), c.rows) << c.what;
  }
}

TEST(StreetPreview, ARoadWithUnmatchedNodesIsNeverWalkedButStillNamesItsNodes) {
  const Point mid = offset(kNode, 50, 0), west = offset(mid, 0, -60);
  Area area = area_of({
      road("Elm Street", {1, 5, 6}, {kNode, mid, offset(kNode, 100, 0)}),
      // Two nodes for three points: Odd Lane makes node 5 a junction and
      // offers the nearest node at its west end, but is not walked.
      road("Odd Lane", {9, 5}, {west, mid, offset(mid, 0, 60)}),
  });
  // Elm Street goes on to 100 m, but Odd Lane's mention of node 5 makes a junction there, so the
  // walk ends after 50 m.
  EXPECT_EQ(labels(road_choices_at(area, kNode.lat, kNode.lon)),
            Lines{"Elm Street toward North. 50 metres to the next junction or road end."});
  // Elm Street's node 5 is only 60 m away, but the nearest node is Odd Lane's west end and only
  // that node is used, so the list stays empty.
  EXPECT_TRUE(road_choices_at(area, west.lat, west.lon).empty());
}

TEST(StreetPreview, AClosedWayIsWalkedForwardFromItsFirstPointAndBackFromItsLast) {
  // The points form a triangle with legs of 60 m from a to b and from b to c, so the way back from
  // c to a measures 60 times the square root of 2, about 84.85 m.
  const Point a = kNode, b = offset(kNode, 60, 0), c = offset(kNode, 60, 60);
  Area area = area_of({
      road("Loop", {1, 2, 3, 1}, {a, b, c, a}),
      road("Cross Road", {2, 9}, {b, offset(b, 0, -50)}),
  });
  // Node 1 is both the first and the last node of the loop, so one road yields two walks from it,
  // and they meet at b from opposite sides.
  const std::vector<RoadChoice> choices = road_choices_at(area, a.lat, a.lon);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_NEAR(choices[0].bearing, 0.0, 0.01);  // forward, to the junction at b
  EXPECT_NEAR(choices[0].length_m, 60.0, 0.01);
  EXPECT_NEAR(choices[1].bearing, 45.0, 0.05);  // backward through c to b
  EXPECT_NEAR(choices[1].length_m, 60.0 + 84.85, 0.05);
  EXPECT_EQ(choices[1].target_lat, b.lat);

  // Without the junction both walks come back to where they started.
  area.roads.pop_back();
  // A walk that ends at its own start leads nowhere, so neither direction is offered.
  EXPECT_TRUE(road_choices_at(area, a.lat, a.lon).empty());
}

// Sectors are 15 degrees wide and centred on their multiples: the bearing is divided by 15 and
// rounded, so 7.4 gives 0.49 and sector 0. Of several choices with the same name and sector the
// one with the smallest bearing stays.
TEST(StreetPreview, ChoicesOfOneNameInOneSectorCountOnce) {
  // Spokes from one node: name and bearing.
  const std::vector<std::pair<std::string, double>> spokes = {
      {"A", 355}, {"A", 5}, {"A", 7.4}, {"B", 7.4}, {"C", 100}, {"C", 107.6},
  };
  std::vector<Road> roads;
  std::uint64_t id = 100;
  for (const auto& [name, bearing] : spokes) {
    const double rad = bearing * 0.017453292519943295;
    // The spokes share node 1 only, and id++ gives each outer end an id of its own, so they meet
    // nowhere else. Bearings run clockwise from north, which makes the cosine the north part and
    // the sine the east part.
    roads.push_back(road(name, {1, id++}, {kNode, offset(kNode, 50 * std::cos(rad), 50 * std::sin(rad))}));
  }
  std::vector<std::string> kept;
  for (const RoadChoice& c : road_choices_at(area_of(roads), kNode.lat, kNode.lon)) {
    kept.push_back(c.name + " " + format_fixed(c.bearing, 1));
  }
  // 5 and 7.4 share sector 0 and 355 is sector 24; 100 is sector 7 and
  // 107.6 sector 7 as well (7.17).
  EXPECT_EQ(kept, (std::vector<std::string>{"A 5.0", "B 7.4", "C 100.0", "A 355.0"}));

  std::vector<Road> twenty;
  for (std::uint64_t i = 0; i < 20; ++i) {
    const double rad = i * 18.0 * 0.017453292519943295;
    twenty.push_back(road("Road " + std::to_string(i), {1, 200 + i},
                          {kNode, offset(kNode, 50 * std::cos(rad), 50 * std::sin(rad))}));
  }
  // Twenty different names 18 degrees apart cannot merge, so only the upper limit of 16 choices
  // shortens the list.
  EXPECT_EQ(road_choices_at(area_of(twenty), kNode.lat, kNode.lon).size(), 16u);
}

TEST(StreetPreview, RefusesWithoutADecisionPointNearbyOrInGoogleMode) {
  struct Case {
    std::string what;
    Area area;
    Point at;
  };
  const Case cases[] = {
      {"a dead end of half a metre", area_of({road("Stub", {1, 2}, {kNode, offset(kNode, 0.5, 0)})}), kNode},
      {"the nearest node beyond 120 m",
       area_of({road("Far Road", {1, 2}, {offset(kNode, 121, 0), offset(kNode, 400, 0)})}), kNode},
      {"no roads", area_of({}), kNode},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.place(c.area, c.at);
    // Leaves an older list in place. A refused preview must not touch its kind or its rows.
    f.state.lists.kind = ui::ListKind::AllPois;
    f.state.lists.rows = {{"Kept", 1.0, 2.0}};
    // Starts from another screen, so that ending on Explore with the focus on the walk button is
    // the work of the refusal.
    ui::show_screen(f.state, ui::Screen::NearbyPlaces);
    ui::open_street_preview(f.state);
    EXPECT_EQ(f.state.lists.screen, ui::Screen::Explore) << c.what;
    EXPECT_EQ(f.window.focus().control, ui::Control::WalkButton);
    EXPECT_TRUE(f.state.lists.road_choices.empty());
    EXPECT_EQ(f.state.lists.kind, ui::ListKind::AllPois);
    EXPECT_EQ(f.state.lists.rows.size(), 1u);
    EXPECT_EQ(f.said(),
              Lines{"No road decision point within 120 metres. Move closer to a mapped street or press "
                    "S to snap to one."});
  }

  Fixture f;
  f.place(demo_area(), {kDemoCenterLat, kDemoCenterLon});
  // The same place offers four choices in the first test, so the mode alone causes this refusal.
  f.state.settings.google_mode = true;
  ui::open_street_preview(f.state);
  EXPECT_EQ(f.state.lists.screen, ui::Screen::Explore);
  EXPECT_EQ(f.said(),
            Lines{"Street Preview needs road geometry, which Google Maps does not provide to this mode. "
                  "Free walking, places, addresses, and routes remain available."});
}

TEST(StreetPreview, TakingAChoiceNeedsASelectedRow) {
  Fixture f;
  f.place(demo_area(), {kDemoCenterLat, kDemoCenterLon});
  ui::open_street_preview(f.state);
  // Reads away the opening sentence, so that the check below sees only the answer to the
  // activation.
  f.said();
  // An index of -1 means that no row is selected.
  f.window.set_list_selection(ui::Control::PlacesList, -1);
  ui::activate_selection(f.state);
  EXPECT_EQ(f.said(), Lines{"Choose a road first."});
  EXPECT_EQ(f.state.walk.lat, kDemoCenterLat);
}

}  // namespace
}  // namespace vl::explore

namespace vl::explore {
namespace {

// A street along one latitude across the date line, with cross streets at
// some of its nodes: once split at ±180 into two ways whose end nodes have
// ids of their own, as OpenStreetMap maps it, and once as one way.
struct DateLineStreet {
  Area split;
  Area whole;
  std::vector<Point> nodes;  // the street's points west to east, the ±180 one once
};

// Builds one random street twice from the same points, so that the two areas differ only in how
// the street is cut. The ways' direction and their order in the list are random too, because the
// preview must not depend on them.
DateLineStreet date_line_street(std::mt19937_64& rnd) {
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
  auto count = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rnd); };
  const double lat = uniform(-70.0, 70.0);
  // Degrees of longitude per metre at this latitude. A degree is shorter away from the equator, so
  // at latitude 60 a metre takes twice as many degrees. The limit of 70 keeps the cosine well away
  // from zero.
  const double metre_lon = 1.0 / (111195.0 * std::cos(lat * 3.14159265358979323846 / 180.0));
  const int west = count(1, 4), east = count(1, 4);
  // West of the line the longitudes rise to 180, east of it they start at -180.
  std::vector<double> west_lon{180.0}, east_lon{-180.0};
  // Each new point goes in front of the last, 20 to 200 m farther west, so the list still runs
  // from west to east and ends at exactly 180.
  for (int k = 0; k < west; ++k)
    west_lon.insert(west_lon.begin(), west_lon.front() - uniform(20, 200) * metre_lon);
  for (int k = 0; k < east; ++k) east_lon.push_back(east_lon.back() + uniform(20, 200) * metre_lon);

  DateLineStreet s;
  s.split = area_of({});
  s.split.center = {lat, 180.0};
  s.split.radius = 5000.0;
  Road west_way, east_way, whole;
  west_way.name = east_way.name = whole.name = "Line Street";
  for (std::size_t k = 0; k < west_lon.size(); ++k) {
    west_way.nodes.push_back(1 + k);
    west_way.points.push_back({lat, west_lon[k]});
  }
  for (std::size_t k = 0; k < east_lon.size(); ++k) {
    // Ids from 1001 keep the east way apart from the west way, so the two end nodes at the line
    // share a place but no id.
    east_way.nodes.push_back(1001 + k);
    east_way.points.push_back({lat, east_lon[k]});
  }
  whole.nodes = west_way.nodes;
  whole.points = west_way.points;
  // Skips the east way's first point, which is the same place as the west way's last. With west
  // ids 1, 2, 3 and east ids 1001, 1002 the whole way becomes 1, 2, 3, 1002.
  whole.nodes.insert(whole.nodes.end(), east_way.nodes.begin() + 1, east_way.nodes.end());
  whole.points.insert(whole.points.end(), east_way.points.begin() + 1, east_way.points.end());
  s.nodes = whole.points;

  std::vector<Road> crosses;
  for (std::size_t k = 0; k < whole.nodes.size(); ++k) {
    const bool at_line = std::fabs(whole.points[k].lon) == 180.0;
    // No cross street at the line: it would use the west way's id and so touch only one of the two
    // end nodes in the split area. Of the other nodes about one in three gets one.
    if (at_line || count(0, 2) != 0) continue;
    const Point& p = whole.points[k];
    crosses.push_back(road(
        "Cross " + std::to_string(k), {5000 + k, whole.nodes[k], 6000 + k},
        {{p.lat - uniform(20, 200) / 111195.0, p.lon}, p, {p.lat + uniform(20, 200) / 111195.0, p.lon}}));
  }
  // Either way may run either way round.
  auto maybe_reverse = [&](Road& r) {
    // Nodes and points are turned round together, so each id keeps its point.
    if (count(0, 1) == 0) return;
    std::reverse(r.nodes.begin(), r.nodes.end());
    std::reverse(r.points.begin(), r.points.end());
  };
  maybe_reverse(west_way);
  maybe_reverse(east_way);
  s.split.roads = {west_way, east_way};
  if (count(0, 1) == 0) std::swap(s.split.roads[0], s.split.roads[1]);
  s.split.roads.insert(s.split.roads.end(), crosses.begin(), crosses.end());
  // Copying first gives both areas the same centre and radius; the roads are then replaced, with
  // the same cross streets added again.
  s.whole = s.split;
  s.whole.roads = {whole};
  s.whole.roads.insert(s.whole.roads.end(), crosses.begin(), crosses.end());
  return s;
}

TEST(StreetPreview, AStreetSplitAtTheDateLineIsPreviewedAsTheSameStreetInOneWay) {
  // A fixed seed repeats the same cases on each run. The distributions may draw differently in
  // another standard library, so the test relies on no particular case.
  std::mt19937_64 rnd(48);
  int crossed = 0;
  for (int n = 0; n < 300; ++n) {
    const DateLineStreet s = date_line_street(rnd);
    const Point& at = s.nodes[std::uniform_int_distribution<std::size_t>(0, s.nodes.size() - 1)(rnd)];
    const AreaIndex split_index(s.split);
    const std::vector<RoadChoice> expected = road_choices_at(s.whole, at.lat, at.lon);
    // Runs once without an index and once with one built from the split area; both must give what
    // the uncut street gives.
    for (const AreaIndex* index : {static_cast<const AreaIndex*>(nullptr), &split_index}) {
      const std::vector<RoadChoice> got = road_choices_at(s.split, at.lat, at.lon, index);
      ASSERT_EQ(got.size(), expected.size()) << "case " << n;
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(n) + ", choice " + std::to_string(i));
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_NEAR(got[i].bearing, expected[i].bearing, 1e-6);
        EXPECT_NEAR(got[i].length_m, expected[i].length_m, 1e-6);
        // Targets are compared by distance because the same point on the line may have longitude
        // 180 in one area and -180 in the other.
        EXPECT_LT(
            haversine_m(got[i].target_lat, got[i].target_lon, expected[i].target_lat, expected[i].target_lon),
            1e-6);
        EXPECT_EQ(got[i].junction, expected[i].junction);
        const bool west_of_line = at.lon > 0.0 && at.lon < 180.0;
        // East of the line longitudes are negative, so a walk from a positive to a negative one
        // went across. Each is counted twice, once without and once with the index.
        if (west_of_line && got[i].target_lon < 0.0) ++crossed;
      }
    }
  }
  // Many walks go across the line, as from the street's west end.
  EXPECT_GT(crossed, 100);
}

TEST(StreetPreview, FromTheWestEndTheWalkGoesOnAcrossTheDateLineToTheJunction) {
  // 400 m west of the line, 100 m east of it to a cross street.
  const double lat = 10.0;
  const double metre_lon = 1.0 / (111195.0 * std::cos(lat * 3.14159265358979323846 / 180.0));
  const Point w{lat, 180.0 - 400 * metre_lon}, j{lat, -180.0 + 100 * metre_lon};
  // Nodes 2 and 3 lie on the same spot at 180 and -180 but have different ids, so only their
  // position links the two ways. The walk passes them and stops at node 4, after 400 + 100 = 500
  // m, though Line Street goes on for another 200 m.
  Area area = area_of({
      road("Line Street", {1, 2}, {w, {lat, 180.0}}),
      road("Line Street", {3, 4, 5}, {{lat, -180.0}, j, {lat, -180.0 + 300 * metre_lon}}),
      road("Cross Street", {6, 4, 7}, {{lat - 0.001, j.lon}, j, {lat + 0.001, j.lon}}),
  });
  EXPECT_EQ(labels(road_choices_at(area, w.lat, w.lon)),
            Lines{"Line Street toward East. 500 metres to the next junction or road end."});
}

}  // namespace
}  // namespace vl::explore
