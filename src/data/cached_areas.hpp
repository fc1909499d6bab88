#pragma once

// The check for a stored area around a position, and the list of the area
// files it keeps between checks and, for the next run, in kAreaListFileName
// beside them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/point.hpp"
#include "map/records.hpp"

namespace vl {

// The stored area nearest the position whose radius reaches at least 450 m
// past it, among the files "{prefix}*.json" (prefix of 8 bytes such as
// "area_v9_"), with places normalised. Skips the demo and Google
// neighbourhoods (version 10: no roads, they would stop real downloads
// there). Never fails: unreadable files are skipped.
// The check keeps what it learnt of the area files in kAreaListFileName
// beside them (name relative to the data folder, size, time, centre,
// radius), so that the first check of a run reads only the files new or
// changed since, and a folder moved or copied with its times keeps it. The
// list is a cache: where it does not fit the files, the check reads only
// those that could hold the position (the name's coordinates tell, else the
// head of the file) and the others are read in the background, which then
// writes the list; the worker never waits for that.
// `file`, when given, is set to the name of the file the area came from.
std::optional<Area> find_cached_area(const Point& position, std::string_view prefix,
                                     std::string* file = nullptr);
// Neither an area file ("area_...json") nor any other stored name.
inline constexpr char kAreaListFileName[] = "cached_areas.json";
// The area files ("area_*.json") the check knows of, by name relative to
// the data folder, in byte order: those it listed, whether or not read yet.
std::vector<std::string> known_area_files();
// For tests and benchmarks: waits until the background reading is done and
// its list written; forget_cached_area_list then makes the next check the
// first of a run.
void wait_for_area_list();
void forget_cached_area_list();

}  // namespace vl
