#include "map/alike_places.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "common/ascii.hpp"
#include "common/portable_math.hpp"
#include "map/area_index.hpp"
#include "map/categories.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The next byte as heard: a run of white space is one space, and none at
// the end; -1 past the end. The caller skips the white space in front.
int next_heard(std::string_view text, std::size_t& k) {
  if (k < text.size() && is_space(text[k])) {
    while (k < text.size() && is_space(text[k])) ++k;
    return k == text.size() ? -1 : ' ';
  }
  if (k == text.size()) return -1;
  return static_cast<unsigned char>(ascii_lower(text[k++]));
}

std::size_t first_heard(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && is_space(text[k])) ++k;
  return k;
}

// A label starts with its place's name, and what follows the name starts
// with a space or ';' (" on ", " near ", "; "): two labels that read alike
// begin with names whose first words read alike, unless a name is blank.
std::string_view first_word(std::string_view name) {
  const std::size_t start = first_heard(name);
  std::size_t end = start;
  while (end < name.size() && !is_space(name[end]) && name[end] != ';') ++end;
  return name.substr(start, end - start);
}

bool blank(std::string_view text) { return first_heard(text) == text.size(); }

// A little more than the reach in degrees, so that no rounding parts a pair.
constexpr double kReachDeg = kAlikePlacesM / kMetresPerDegreeLat * 1.001;

struct Located {
  double lat;
  double lon;  // brought into -180 .. 180
  std::uint32_t index;
};

// Calls near(i, j) once for every two places on the globe that may lie
// within the reach of each other: the places are put in bands of latitude
// at least the reach high, each in order of longitude, and a place is
// looked at only beside those of its band and the next within the reach of
// longitude at that latitude, across the antimeridian too.
template <class Near>
void visit_places_in_reach(const Area& area, Near&& near) {
  std::vector<Located> at;
  at.reserve(area.places.size());
  for (std::size_t i = 0; i < area.places.size(); ++i) {
    const Point& p = area.places[i].point;
    if (!(std::fabs(p.lat) <= 90.0) || !std::isfinite(p.lon)) continue;
    at.push_back({p.lat, p.lon - 360.0 * std::floor((p.lon + 180.0) / 360.0), static_cast<std::uint32_t>(i)});
  }
  if (at.size() < 2) return;
  const auto [low, high] = std::minmax_element(
      at.begin(), at.end(), [](const Located& a, const Located& b) { return a.lat < b.lat; });
  const double lat0 = low->lat;
  // No more bands than places: a wide area gets higher ones.
  const double band = std::max(kReachDeg, (high->lat - lat0) / static_cast<double>(at.size()));
  const auto band_of = [&](double lat) {
    return std::min(static_cast<std::size_t>((lat - lat0) / band), at.size() - 1);
  };
  const std::size_t bands = band_of(high->lat) + 1;
  std::vector<std::size_t> start(bands + 2, 0);
  for (const Located& p : at) ++start[band_of(p.lat) + 2];
  for (std::size_t b = 2; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<Located> sorted(at.size());
  for (const Located& p : at) sorted[start[band_of(p.lat) + 1]++] = p;
  // start[b] is now where band b begins, start[b + 1] where it ends.
  const auto by_lon = [](const Located& a, const Located& b) { return a.lon < b.lon; };
  for (std::size_t b = 0; b < bands; ++b)
    std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(start[b]),
              sorted.begin() + static_cast<std::ptrdiff_t>(start[b + 1]), by_lon);

  for (std::size_t b = 0; b < bands; ++b) {
    const std::size_t row0 = start[b], row1 = start[b + 1];
    const std::size_t next0 = row1, next1 = b + 1 < bands ? start[b + 2] : row1;
    // Longitude spans least at the band edge nearest a pole.
    const double edge =
        std::min(90.0, std::max(std::fabs(lat0 + b * band), std::fabs(lat0 + (b + 2) * band)));
    const double cosine = pmath::cos(edge * kDegToRad);
    const double reach = cosine > 1e-9 ? kReachDeg / cosine : 360.0;
    // The first place of the next band within reach to the west, which
    // moves only east as the places of this band do.
    std::size_t west = next0;
    for (std::size_t p = row0; p < row1; ++p) {
      const Located& a = sorted[p];
      if (reach >= 180.0) {
        for (std::size_t q = p + 1; q < next1; ++q) near(a.index, sorted[q].index);
        continue;
      }
      for (std::size_t q = p + 1; q < row1 && sorted[q].lon - a.lon <= reach; ++q)
        near(a.index, sorted[q].index);
      while (west < next1 && sorted[west].lon < a.lon - reach) ++west;
      for (std::size_t q = west; q < next1 && sorted[q].lon <= a.lon + reach; ++q)
        near(a.index, sorted[q].index);
      // Across the antimeridian: east of 180 is on from -180, west of -180
      // back from 180.
      const double east_wrap = a.lon + reach - 360.0;
      const double west_wrap = a.lon - reach + 360.0;
      if (east_wrap >= -180.0) {
        for (std::size_t q = row0; q < p && sorted[q].lon <= east_wrap; ++q) near(a.index, sorted[q].index);
        for (std::size_t q = next0; q < next1 && sorted[q].lon <= east_wrap; ++q)
          near(a.index, sorted[q].index);
      }
      if (west_wrap < 180.0) {
        for (std::size_t q = next1; q > next0 && sorted[q - 1].lon >= west_wrap; --q)
          near(a.index, sorted[q - 1].index);
      }
    }
  }
}

}  // namespace

bool reads_alike(std::string_view a, std::string_view b) {
  std::size_t i = first_heard(a);
  std::size_t j = first_heard(b);
  for (;;) {
    // Mostly the very same bytes, or a letter that differs at once.
    while (i < a.size() && j < b.size() && a[i] == b[j] && !is_space(a[i])) {
      ++i;
      ++j;
    }
    const int x = next_heard(a, i);
    if (x != next_heard(b, j)) return false;
    if (x < 0) return true;
  }
}

std::size_t heard_hash(std::string_view text) {
  // FNV-1a over the bytes as heard.
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t k = first_heard(text);
  for (int c = next_heard(text, k); c >= 0; c = next_heard(text, k)) {
    hash ^= static_cast<std::uint64_t>(c);
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

std::vector<std::uint8_t> alike_place_marks(const Area& area, const AreaIndex* index) {
  const std::size_t n = area.places.size();
  std::vector<std::optional<std::string>> made;  // the labels, without an index
  auto label = [&](std::size_t i) -> const std::string& {
    if (index != nullptr) return index->own_label(area, i);
    if (made.empty()) made.resize(n);
    if (!made[i]) made[i] = place_own_label(area, i);
    return *made[i];
  };
  // (later, earlier) for every two places alike within the reach.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> alike;
  visit_places_in_reach(area, [&](std::uint32_t i, std::uint32_t j) {
    const Place& a = area.places[i];
    const Place& b = area.places[j];
    // Most places near each other differ in their first word: no label made.
    if (!blank(a.name) && !blank(b.name) && !reads_alike(first_word(a.name), first_word(b.name))) return;
    if (!(haversine_m(a.point, b.point) <= kAlikePlacesM)) return;
    if (!reads_alike(label(i), label(j))) return;
    alike.emplace_back(std::max(i, j), std::min(i, j));
  });
  std::sort(alike.begin(), alike.end());

  std::vector<std::uint8_t> marks(n, kRowOfListed | kRowOfCategory | kRowOfAll);
  // In the area's order, so that the earlier place's marks are final.
  for (const auto& [later, earlier] : alike) {
    const Place& a = area.places[later];
    const Place& b = area.places[earlier];
    const std::uint8_t kept = marks[earlier];
    std::uint8_t folded = kept & kRowOfAll;
    if (a.kind != "address" && b.kind != "address") folded |= kept & kRowOfListed;
    if (place_group_name(a) == place_group_name(b)) folded |= kept & kRowOfCategory;
    marks[later] &= static_cast<std::uint8_t>(~folded);
  }
  return marks;
}

std::span<const std::uint8_t> place_row_marks(const Area& area, const AreaIndex* index,
                                              std::vector<std::uint8_t>& storage) {
  if (index != nullptr) return index->row_marks();
  // A label asks for the nearest road, which an index finds at once.
  const AreaIndex made(area);
  storage.assign(made.row_marks().begin(), made.row_marks().end());
  return storage;
}

}  // namespace vl
