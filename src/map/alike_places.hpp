#pragma once

// Places that read alike are one row of a list: the same place mapped twice
// (a Google reply names one shop twice, a few metres apart) is heard once,
// in the lists of places and in the counts of the category picker alike.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "map/records.hpp"

namespace vl {

class AreaIndex;

// Places of labels that read alike at most this far apart are one row.
inline constexpr double kAlikePlacesM = 10.0;

// Whether two texts read the same to the ear: A to Z in either case, and
// white space however much, or none at either end.
bool reads_alike(std::string_view a, std::string_view b);
// A hash of how a text reads: the same for texts that read alike.
std::size_t heard_hash(std::string_view text);

// Which rows a place stands for, one bit for each kind of list, since each
// list folds only among the places it holds:
enum PlaceRowMark : std::uint8_t {
  kRowOfListed = 1,    // every place but the address points (P, A, O, L)
  kRowOfCategory = 2,  // the places of its own category word
  kRowOfAll = 4,       // every place ("All places")
};

// For each place of the area, the marks of the lists where it is a row of
// its own. A place is no row of a list when an earlier place of the area's
// order, itself a row there, lies within 10 m (haversine_m) and its own
// label (place_own_label) reads alike. So a row hides only places within
// 10 m of its own place: of a chain of places each 6 m from the next, the
// first is a row, the second folds into it and the third, 12 m from the
// first, is a row again. A place measured as no number is always a row.
// With the area's index, the labels are the ones kept with it.
// Near-linear: only places in one 10 m band of latitude, or the next, and
// within 10 m of longitude are compared.
std::vector<std::uint8_t> alike_place_marks(const Area& area, const AreaIndex* index = nullptr);

// The marks kept with the index, else those of an index made for them,
// kept in `storage`.
std::span<const std::uint8_t> place_row_marks(const Area& area, const AreaIndex* index,
                                              std::vector<std::uint8_t>& storage);

}  // namespace vl
