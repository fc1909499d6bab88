#pragma once

// The worker's state lent by reference to every request function.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.hpp"
#include "data/http.hpp"

namespace vl {

// The description services are fixed in the program; only tests point the
// context elsewhere. The summary address is followed by the encoded title.
inline constexpr char kWikipediaSummaryUrl[] = "https://en.wikipedia.org/api/rest_v1/page/summary/";
inline constexpr char kWikidataApiUrl[] = "https://www.wikidata.org/w/api.php";

// Scheme and host of each Google API, to which the request paths are
// appended. Fixed in the program; tests point them at a local server.
struct GoogleHosts {
  std::string places = "https://places.googleapis.com";
  std::string geocoding = "https://maps.googleapis.com";
  std::string routes = "https://routes.googleapis.com";
};

struct WorkerContext {
  std::optional<MonotonicClock::time_point> last_request;  // start of the last paced request
  std::shared_ptr<HttpClient> client;
  bool google_mode = false;
  GoogleHosts google_hosts;
  MonotonicClock* clock = &steady_monotonic_clock();
  std::string wikipedia_summary_url = kWikipediaSummaryUrl;
  std::string wikidata_api_url = kWikidataApiUrl;
  // The sentence of an answer that arrived but could not be kept for
  // offline use; the worker hands it on with the reply of the request.
  std::string not_kept;
  // The sentence of a Google address lookup refused while a neighbourhood
  // loaded, handed on with the neighbourhood.
  std::string address_refused;
  // A download's budget check could not keep the folder within its budget
  // for what is needed; handed on with the neighbourhood.
  bool over_budget = false;
  // The last neighbourhood download was made of kept tiles alone: nothing
  // came over the network.
  bool built_from_kept_tiles = false;
  // Dates the kept answers (unix seconds); tests put a fixed one in its place.
  std::function<std::int64_t()> unix_seconds = [] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
};

inline constexpr std::chrono::seconds kRequestSpacing{2};

// Taken immediately before each request to a free service is sent (after any
// cache lookup): waits until 2 s have passed since the start of the previous
// paced request, then stamps `last_request` with the time read after the wait.
void pace_request(WorkerContext& context);

}  // namespace vl
