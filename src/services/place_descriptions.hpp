#pragma once

// Descriptions of notable places: in Google mode the place's own text; in
// OpenStreetMap mode a built-in text for one artwork, else the English
// Wikipedia summary named by the place's wikipedia tag or linked from its
// wikidata item, else the map's own description. Wikipedia and Wikidata
// replies are kept in the data folder ("wikipedia_{fnv:016x}.json",
// "wikidata_{id}.json") and answer every later request from there.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_value.hpp"
#include "common/result.hpp"
#include "data/worker_context.hpp"
#include "map/records.hpp"
#include "services/payloads.hpp"

namespace vl {

inline constexpr std::chrono::seconds kDescriptionTimeout{12};

// The worker's answer to DescribePlace. Worker thread only; the context must
// hold a client. May sleep for pacing, once per request it sends.
Result<DescriptionText> describe_place(WorkerContext& context, const Place& place);

// The page-summary reply for `title` (from its cache file or the service),
// or "Place description unavailable: {}".
Result<json::Value> fetch_wikipedia_summary(WorkerContext& context, const std::string& title);

// The English Wikipedia title the item links to (from its cache file or the
// service); nothing when the request fails or the item has no non-empty title.
std::optional<std::string> fetch_wikidata_title(WorkerContext& context, const std::string& identifier);

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string encode_title(std::string_view title);

// Trimmed; a text of 200 characters or more that ends in a letter is cut
// after its last sentence, with " The source description ends here.".
std::string shorten_osm_description(std::string_view description);

// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a_64(std::string_view bytes);
std::string wikipedia_cache_name(std::string_view title);
std::string wikidata_cache_name(std::string_view identifier);

}  // namespace vl
