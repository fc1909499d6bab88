/*
 * Checks which places become rows of their own and which are hidden by an earlier place that reads
 * the same within ten metres. The text comparison is tested first, then the marks for chosen pairs
 * and for chains, and finally the marks of random crowded areas against a plain comparison of
 * every two places. A mark is a set of bits, one for each kind of list, so a place can be hidden
 * in one list and still be a row in another. The order of places in the area matters, since only
 * earlier ones hide later ones.
 */
#include "map/alike_places.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "map/area_index.hpp"
#include "map/categories.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl {
namespace {

// One degree of a great circle on a sphere of radius 6371000 m: 6371000 * pi / 180.
constexpr double kMetresPerDegree = 111194.92664455873;
constexpr std::uint8_t kEveryRow = kRowOfListed | kRowOfCategory | kRowOfAll;

Point offset(const Point& p, double north_m, double east_m) {
  // Degrees of longitude shrink with the cosine of the latitude. At 52.5 degrees, 10 m is about
  // 0.00009 degrees north but 0.00015 degrees east. The result is not wrapped at 180 degrees; that
  // is left to the caller.
  return {p.lat + north_m / kMetresPerDegree,
          p.lon + east_m / (kMetresPerDegree * std::cos(p.lat * kDegToRad))};
}

Place place(std::string name, std::string kind, Point point, std::string street = "") {
  Place p;
  p.name = std::move(name);
  p.kind = std::move(kind);
  p.street = std::move(street);
  p.point = point;
  return p;
}

TEST(ReadsAlike, CaseAndWhiteSpaceAreNotHeardNorHashed) {
  struct Case {
    const char* a;
    const char* b;
    bool alike;
  };
  // A run of white space counts as one space and outer white space as nothing, but a space between
  // words still matters: "CafeRoma" is a different text.
  const Case cases[] = {
      {"Cafe Roma", "Cafe Roma", true},      {"CAFE  ROMA", "cafe roma", true},
      {" Cafe\tRoma ", "Cafe Roma", true},   {"", "   ", true},
      {"Cafe Roma", "CafeRoma", false},      {"Cafe", "Cafes", false},
      {"Caf\xC3\xA9", "CAF\xC3\x89", false},  // only A to Z fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reads_alike(c.a, c.b), c.alike) << c.a << " | " << c.b;
    EXPECT_EQ(reads_alike(c.b, c.a), c.alike) << c.b << " | " << c.a;
    if (c.alike) {
      // Texts that read alike must share a hash, or a lookup by hash would miss them. The reverse
      // is not tested, because different texts may collide.
      EXPECT_EQ(heard_hash(c.a), heard_hash(c.b)) << c.a << " | " << c.b;
    }
  }
}

TEST(AlikePlaceMarks, PlacesOfOneLabelWithinTenMetresAreOneRow) {
  const Point here{52.5, 13.4};
  // Elm runs north through here, Oak east: a place by each is near its own.
  Area with_roads;
  Road elm;
  elm.name = "Elm";
  elm.points = {offset(here, -500, 0), offset(here, 500, 0)};
  Road oak;
  oak.name = "Oak";
  oak.points = {offset(here, 0, -500), offset(here, 0, 500)};
  with_roads.roads = {elm, oak};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Place first;
    Place second;
    // The first place has nothing before it and must be a row everywhere, so only the marks of the
    // second vary.
    std::uint8_t second_marks;
    bool roads = false;
  };
  // Some distances behind the cases: 7 m south and 7 m west make 9.9 m. The buoys are 0.00008
  // degrees apart across the 180th meridian, about 8.9 m. The flags stand 5.6 m from the pole at
  // right angles, about 7.9 m apart. The crossings by two streets are 8.5 m apart, near enough,
  // but their labels name different streets. A NaN latitude gives no usable distance, so that
  // place hides nothing and is not hidden.
  const Case cases[] = {
      {"9.9 m north", place("Cafe", "cafe", here), place("Cafe", "cafe", offset(here, 9.9, 0)), 0},
      {"10.1 m north", place("Cafe", "cafe", here), place("Cafe", "cafe", offset(here, 10.1, 0)), kEveryRow},
      {"9.9 m east", place("Cafe", "cafe", here), place("Cafe", "cafe", offset(here, 0, 9.9)), 0},
      {"10.1 m east", place("Cafe", "cafe", here), place("Cafe", "cafe", offset(here, 0, 10.1)), kEveryRow},
      {"9.9 m south-west", place("Cafe", "cafe", here), place("Cafe", "cafe", offset(here, -7, -7)), 0},
      {"different kinds, one label: two categories", place("Cafe", "cafe", here),
       place("Cafe", "building", offset(here, 5, 0)), kRowOfCategory},
      {"one name, labels of two kinds", place("Cafe", "cafe", here),
       place("Cafe", "restaurant", offset(here, 5, 0)), kEveryRow},
      {"case and spaces go unheard", place("Cafe Roma", "cafe", here),
       place("CAFE  ROMA", "cafe", offset(here, 5, 0)), 0},
      {"a name that holds its street reads as the street in the label",
       place("Book Nook on Elm Street", "books", here, "Elm Street"),
       place("Book Nook", "books", offset(here, 0, 7), "Elm Street"), 0},
      {"an address point is no row of the lists without addresses", place("12 Elm", "address", here),
       place("12 Elm", "building", offset(here, 3, 0)), kRowOfListed | kRowOfCategory},
      {"crossings by two streets", place("crossing", "crossing", offset(here, 6, 0)),
       place("crossing", "crossing", offset(here, 0, 6)), kEveryRow, true},
      {"crossings by one street", place("crossing", "crossing", offset(here, 6, 0)),
       place("crossing", "crossing", offset(here, -2, 0)), 0, true},
      {"across the antimeridian", place("Buoy", "buoy", {0.0, 179.99996}),
       place("Buoy", "buoy", {0.0, -179.99996}), 0},
      {"round the pole", place("Flag", "flag", {89.99995, 0.0}), place("Flag", "flag", {89.99995, 90.0}), 0},
      {"no number", place("Cafe", "cafe", here), place("Cafe", "cafe", {nan, here.lon}), kEveryRow},
  };
  for (const Case& c : cases) {
    Area area = c.roads ? with_roads : Area{};
    area.places = {c.first, c.second};
    const std::vector<std::uint8_t> marks = alike_place_marks(area);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], kEveryRow) << c.what;
    EXPECT_EQ(marks[1], c.second_marks) << c.what;
    const AreaIndex index(area);
    // The index must hold the same marks as the direct call, or lists built from the two would
    // disagree.
    EXPECT_EQ(std::vector<std::uint8_t>(index.row_marks().begin(), index.row_marks().end()), marks) << c.what;
  }
}

// A row hides only places within 10 m of its own: of a chain, the area's
// order decides which places are rows.
TEST(AlikePlaceMarks, AChainIsARowEveryTenMetresOrSo) {
  const Point here{52.5, 13.4};
  struct Case {
    std::vector<double> north_m;  // in the area's order
    std::vector<bool> rows;
  };
  // In the first case 0 is a row and hides 6. The place at 12 is only 6 m from the one at 6, but
  // that one is no row, and 0 is 12 m away, so 12 is a row and hides 18. In the last case 6 comes
  // first and hides both 0 and 12; 18 is then 12 m from it and becomes a row.
  const Case cases[] = {
      {{0, 6, 12, 18, 24}, {true, false, true, false, true}},
      {{24, 18, 12, 6, 0}, {true, false, true, false, true}},
      {{6, 0, 12, 18, 24}, {true, false, false, true, false}},
  };
  for (const Case& c : cases) {
    Area area;
    for (double m : c.north_m) area.places.push_back(place("Bench", "bench", offset(here, m, 0)));
    const std::vector<std::uint8_t> marks = alike_place_marks(area);
    std::vector<bool> rows;
    for (std::uint8_t m : marks) rows.push_back(m == kEveryRow);
    EXPECT_EQ(rows, c.rows) << c.north_m.front();
  }
}

// The rule as documented, every place against every earlier one.
std::vector<std::uint8_t> marks_comparing_all(const Area& area) {
  std::vector<std::uint8_t> marks(area.places.size(), kEveryRow);
  for (std::size_t i = 0; i < area.places.size(); ++i) {
    const Place& a = area.places[i];
    for (std::size_t j = 0; j < i; ++j) {
      const Place& b = area.places[j];
      // Written as a negated <= so that a NaN distance skips the pair; a plain > would be false
      // for NaN and let it through.
      if (!(haversine_m(a.point, b.point) <= kAlikePlacesM) ||
          !reads_alike(place_own_label(area, i), place_own_label(area, j)))
        continue;
      // Each bit is settled by itself, and only a place that is still a row in that list can hide
      // another there. The marks of j are final when read, because j is always less than i.
      if ((marks[j] & kRowOfAll) != 0) marks[i] &= ~kRowOfAll;
      if ((marks[j] & kRowOfListed) != 0 && a.kind != "address" && b.kind != "address")
        marks[i] &= ~kRowOfListed;
      if ((marks[j] & kRowOfCategory) != 0 && place_group_name(a) == place_group_name(b))
        marks[i] &= ~kRowOfCategory;
    }
  }
  return marks;
}

TEST(AlikePlaceMarks, AgreeWithComparingEveryTwoPlaces) {
  // Crowded spots, on the antimeridian and by the poles too (those within
  // 30 m of the spot stay on the globe), of a few names.
  const Point spots[] = {{52.5, 13.4},    {0.0, 180.0},    {0.0, -179.99999},
                         {89.9997, 10.0}, {-89.9997, 0.0}, {-33.9, 151.2}};
  const char* names[] = {"Cafe", "cafe", "Cafe on Elm", "Cafe Roma", "crossing", " Cafe"};
  const char* kinds[] = {"cafe", "building", "address", "crossing", "bench"};
  // A fixed seed makes a failing round repeat on the next run.
  std::mt19937 random(57);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 30; ++round) {
    Area area;
    const Point& spot = spots[round % std::size(spots)];
    Road elm;
    elm.name = "Elm";
    elm.points = {offset(spot, -40, 3), offset(spot, 40, -3)};
    area.roads.push_back(elm);
    for (int i = 0; i < 120; ++i) {
      // Places fall within 30 m of the spot each way, 120 in a square of 60 m, so many pairs are
      // within ten metres. The polar spots are about 33 m from the pole, which keeps latitudes
      // below 90.
      Place p =
          place(names[below(std::size(names))], kinds[below(std::size(kinds))],
                offset(spot, below(600) / 10.0 - 30.0, below(600) / 10.0 - 30.0), below(4) == 0 ? "Elm" : "");
      // About one in ten sits exactly on the place before it, to cover a distance of zero.
      if (below(10) == 0) p.point = area.places.empty() ? spot : area.places.back().point;
      // Brings a point that went east past the antimeridian back into range: 180.0001 becomes
      // -179.9999.
      p.point.lon = p.point.lon > 180.0 ? p.point.lon - 360.0 : p.point.lon;
      area.places.push_back(p);
    }
    EXPECT_EQ(alike_place_marks(area), marks_comparing_all(area)) << spot.lat << ", " << spot.lon;
  }
}

}  // namespace
}  // namespace vl
