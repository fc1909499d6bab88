/*
 * Answers the user interface's requests one after another on the worker thread. The serving loop
 * builds the HTTP client once, then receives a request, has it answered and sends the reply until
 * one of the channels is closed. With a client, Dispatch calls the service the request needs and
 * wraps the outcome together with the request's own fields; without one, FailureReply gives the
 * build failure in the same shape. Map requests go through chains that try kept files before a
 * download and older files after it. The WorkerContext outlives single requests: it holds the
 * chosen mode and the side notes that services leave for the reply, so the order of requests
 * matters.
 */
#include "worker/worker.hpp"

#include <utility>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "common/format.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "google/google_places.hpp"
#include "google/google_routes.hpp"
#include "map/demo.hpp"
#include "navigation/osrm_request.hpp"
#include "navigation/valhalla.hpp"
#include "search/place_search.hpp"
#include "search/reverse_lookup.hpp"
#include "services/neighborhood_download.hpp"
#include "services/place_descriptions.hpp"
#include "services/traffic.hpp"

namespace vl {

namespace {

template <class T>
Result<T> not_available(const char* what) {
  return make_error(std::string(what) + " not available yet.");
}

// Newest first, because coverage_chain stops at the first prefix that has an area covering the
// point: with both a v8 and a v5 file there, the v8 one is used.
constexpr std::array<const char*, 6> kOlderPrefixes = {"area_v8_", "area_v7_", "area_v6_",
                                                       "area_v5_", "area_v4_", "area_v3_"};

// Gives an area that was asked for by point alone a name that can be read out.
std::string coordinates_text(const Point& p) {
  return format_coordinate(p.lat, 5) + ", " + format_coordinate(p.lon, 5);
}

// The file name does not tell which source made an area, so the chains compare this number with
// the loaded area's version: neighborhood_chain passes over an equal one, google_neighborhood
// requires it.
constexpr std::uint8_t kGoogleMadeVersion = 10;
// The name of the map that stands in before a Google neighbourhood arrives,
// and of one an automatic check brings; empty, B keeps no file of it.
constexpr std::string_view kGoogleStandInName = "Google Maps neighborhood";

// A kept area used again: the budget keeps it longer than those unused,
// and never removes the map in use.
void using_file(const std::string& file) {
  // Call this only once an area has really been found in the file; a failed load must not mark a
  // file as used or replace the map in use.
  note_data_file_used(file);
  note_map_in_use(file);
}
// Takes the area by value so that the caller's loaded copy can be moved through the normalization
// instead of being copied.
Area used_area(const std::string& file, Area area) {
  using_file(file);
  return normalize_area_places(std::move(area));
}

// A download that wrote its file may take the folder past its budget; the
// check keeps what the download has just written, its tiles included.
template <class Download>
Result<Area> download_within_budget(WorkerContext& context, const std::string& file, Download download) {
  // File times may be coarser than the clock: a little before counts too.
  const auto since = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
  // The cutoff above has to be taken before this call, so that files written during the download
  // are newer than it. With a start at second 100 the cutoff is 98, and a tile stamped 99 by a
  // coarse file clock still counts as just written.
  Result<Area> downloaded = download();
  if (downloaded) {
    // Noted before the budget check, which could otherwise weigh the new map without knowing that
    // it is in use. A failed download skips both steps and leaves the previous map noted.
    note_map_in_use(file);
    // The flag is only ever raised here; it stays up until take_over_budget moves it into a reply
    // and lowers it.
    if (keep_data_folder_within_budget({{file}, since}).over_budget()) context.over_budget = true;
  }
  return downloaded;
}

// The bookmark's own area file first (a saved place keeps the map it was
// saved in), then the file named by the point, then any kept area that
// covers the point, as the map check finds it, so that a jump inside a kept
// area downloads nothing; then the download, then older cache versions; the
// failure reported is the download's. A Google-made file there (a bookmark
// saved in Google mode) is no OpenStreetMap map: a download is stored beside
// that file rather than over it.
Result<Area> neighborhood_chain(WorkerContext& context, const WorkerServices& services,
                                const NeighborhoodTarget& target) {
  // A bookmark file that cannot be loaded is not reported: the search simply goes on with the file
  // named by the point.
  if (!target.area_file.empty()) {
    auto own = load_area_cache(target.area_file);
    if (own && own->version != kGoogleMadeVersion) return used_area(target.area_file, std::move(own).value());
  }
  const std::string file = area_cache_name("v9", target.point);
  auto cached = load_area_cache(file);
  // Past this line `cached` is either a failed load or a Google-made area, and the choice of
  // `into` below relies on that.
  if (cached && cached->version != kGoogleMadeVersion) return used_area(file, std::move(cached).value());
  std::string covering_file;
  // The search also fills in covering_file, which is needed because the covering area may have
  // been saved for another point and so under another name.
  if (auto covering = find_cached_area(target.point, "area_v9_", &covering_file)) {
    using_file(covering_file);
    return std::move(*covering);
  }
  // A successful load here means that a Google-made area holds the usual name, so the download
  // goes under the coverage name. With no loadable file the usual name is free, and the next
  // request for this point finds the download there directly.
  const std::string into = cached ? coverage_cache_name(target.point) : file;
  auto downloaded = download_within_budget(
      context, into, [&] { return services.download_neighborhood(context, target, into); });
  if (downloaded) return downloaded;
  // Reached only after a failed download. An outdated map is better than none, and when one loads
  // the download's failure is dropped.
  for (const char* version : kOlderAreaVersions) {
    const std::string older_file = area_cache_name(version, target.point);
    if (auto older = load_area_cache(older_file)) return used_area(older_file, std::move(older).value());
  }
  return downloaded;
}

// A Google neighbourhood kept in the area file of a bookmark is used as it
// was saved, even without places; a stand-in or a file of the other source
// is not.
Result<Area> google_neighborhood(WorkerContext& context, const WorkerServices& services,
                                 const NeighborhoodTarget& target) {
  const std::string file = bookmark_area_file(target.area_file, target.point);
  auto saved = load_area_cache(file);
  if (saved && saved->version == kGoogleMadeVersion &&
      !(saved->places.empty() && saved->name == kGoogleStandInName)) {
    return used_area(file, std::move(saved).value());
  }
  return services.fetch_google_neighborhood(context, target);
}

// `kept`: the area answered comes from a kept file, not a download.
Result<Area> coverage_chain(WorkerContext& context, const WorkerServices& services, const Point& point,
                            bool& kept) {
  std::string file;
  kept = false;
  // Any kept area that covers the point will do, not just one centred on it, so moving about
  // inside a kept area needs no network.
  if (auto cached = find_cached_area(point, "area_v9_", &file)) {
    using_file(file);
    kept = true;
    return std::move(*cached);
  }
  NeighborhoodTarget target{"Neighborhood at " + coordinates_text(point), point};
  const std::string into = coverage_cache_name(point);
  // Cleared first because neighborhood_chain also downloads but never reads this flag; a value
  // left over from there would make a real download look like a kept area.
  context.built_from_kept_tiles = false;
  auto downloaded = download_within_budget(
      context, into, [&] { return services.download_neighborhood(context, target, into); });
  if (downloaded) {
    // Even a successful download call may have been served from tiles already on disk. It then
    // counts as kept, since it proves nothing about the connection.
    kept = std::exchange(context.built_from_kept_tiles, false);
    return downloaded;
  }
  for (const char* prefix : kOlderPrefixes) {
    // `kept` becomes true here although the download has just failed, so the reply's success is
    // not mistaken for a working connection.
    if (auto older = find_cached_area(point, prefix, &file)) {
      using_file(file);
      kept = true;
      return std::move(*older);
    }
  }
  return downloaded;
}

// One answer per request and no catch-all: a request without one does not
// build.
struct Dispatch {
  // Both are references, so a Dispatch must not outlive the call it was made for; whatever has to
  // last until the next request belongs in the context.
  WorkerContext& context;
  const WorkerServices& services;

  // Only an answer that arrived carries it: a failure says its own sentence.
  std::string take_not_kept() { return std::exchange(context.not_kept, {}); }
  // The take functions read and reset in one step, so a note goes out with one reply and is not
  // repeated by the next.
  std::string take_address_refused() { return std::exchange(context.address_refused, {}); }
  bool take_over_budget() { return std::exchange(context.over_budget, false); }

  // The mode holds for the requests received after this one. Those queued before it have already
  // been answered in the old mode, because the worker keeps the order of sending.
  void operator()(request::SetGoogleMode& r) { context.google_mode = r.google_mode; }
  reply::SearchResults operator()(request::SearchPlaces& r) {
    // The service runs before the reply is put together, since it may set the not_kept sentence
    // that take_not_kept then collects.
    auto results = services.search_places(context, r.query, r.bias);
    return reply::SearchResults{std::move(results), take_not_kept()};
  }
  reply::NeighborhoodLoaded operator()(request::LoadNeighborhood& r) {
    auto area = context.google_mode ? google_neighborhood(context, services, r.target)
                                    : neighborhood_chain(context, services, r.target);
    std::optional<Point> point;
    // Must come before the area is moved into the reply, as the test looks at the outcome itself.
    // On failure the point stays empty.
    if (area) point = r.target.point;
    return reply::NeighborhoodLoaded{std::move(area), point, take_not_kept(), take_address_refused(),
                                     take_over_budget()};
  }
  reply::CoverageLoaded operator()(request::LoadCoverage& r) {
    // Passed by reference to coverage_chain, so the reply may be built only after the chain has
    // returned.
    bool kept = false;  // Google answers are never kept
    auto area = context.google_mode
                    ? services.fetch_google_neighborhood(
                          context, NeighborhoodTarget{std::string(kGoogleStandInName), r.point})
                    : coverage_chain(context, services, r.point, kept);
    return reply::CoverageLoaded{r.area_generation,      std::move(area),    take_not_kept(),
                                 take_address_refused(), take_over_budget(), kept};
  }
  reply::WalkingRoute operator()(request::PlanWalkingRoute& r) {
    auto route = context.google_mode
                     ? services.request_google_route(context, r.origin, r.destination, TravelMode::Walking,
                                                     RoutePreference::Fastest)
                     : services.request_osrm_route(context, r.origin, r.destination, TravelMode::Walking);
    return reply::WalkingRoute{r.origin, r.route_generation, std::move(route), take_not_kept()};
  }
  reply::Address operator()(request::LookUpAddress& r) {
    return reply::Address{r.point, r.heading, services.reverse_lookup(context, r.point)};
  }
  reply::PlaceDescription operator()(request::DescribePlace& r) {
    // The reply names the place as the request did, whatever the description turns out to be, so
    // the user interface can tell what the text is about.
    std::string name = r.place.name;
    auto description = services.describe_place(context, r.place, r.automatic);
    return reply::PlaceDescription{r.automatic, std::move(description), std::move(name)};
  }
  reply::DrivingRoute operator()(request::PlanDrivingRoute& r) {
    // Only a placeholder, since a Result has to hold something; each of the three branches below
    // replaces it.
    Result<Route> route = make_error("");
    if (context.google_mode) {
      route = services.request_google_route(context, r.origin, r.destination, TravelMode::Driving,
                                            r.route_preference);
    } else if (r.route_preference == RoutePreference::Fastest) {
      route = services.request_osrm_route(context, r.origin, r.destination, TravelMode::Driving);
    } else {
      // Reached only outside Google mode and for a preference other than Fastest, because the OSRM
      // call takes no preference.
      route = services.request_valhalla_route(context, r.origin, r.destination, r.route_preference);
    }
    return reply::DrivingRoute{r.origin, r.drive_generation, std::move(route), take_not_kept()};
  }
  reply::Weather operator()(request::FetchWeather& r) {
    return reply::Weather{r.explicit_, r.point, services.fetch_weather(context, r.point, r.explicit_)};
  }
  reply::TrafficFlow operator()(request::FetchTrafficFlow& r) {
    return reply::TrafficFlow{r.point, r.heading, r.drive_generation,
                              services.fetch_traffic_flow(context, r.point, r.heading)};
  }
  reply::TrafficIncidents operator()(request::FetchTrafficIncidents& r) {
    return reply::TrafficIncidents{r.drive_generation, services.fetch_traffic_incidents(context, r.point)};
  }
  reply::DriveAddress operator()(request::LookUpDriveAddress& r) {
    return reply::DriveAddress{r.point, r.drive_generation, services.reverse_lookup(context, r.point)};
  }
  reply::Street operator()(request::LookUpStreet& r) {
    return reply::Street{r.point, r.area_generation, services.reverse_lookup(context, r.point)};
  }
};

// Each request's reply when the HTTP client could not be built.
struct FailureReply {
  // Held by reference: the text must outlive this object, as it does within failure_reply.
  const std::string& text;
  Error failure() const { return make_error(text); }

  // Without a client there is no context to keep the mode in, so the request is dropped without a
  // reply.
  void operator()(const request::SetGoogleMode&) const {}
  reply::SearchResults operator()(const request::SearchPlaces&) const {
    return reply::SearchResults{failure()};
  }
  reply::NeighborhoodLoaded operator()(const request::LoadNeighborhood&) const {
    return reply::NeighborhoodLoaded{failure(), std::nullopt};
  }
  reply::CoverageLoaded operator()(const request::LoadCoverage& r) const {
    // The generation is echoed even on failure, so the user interface can match it with its
    // current state; the fields not listed here keep their defaults.
    return reply::CoverageLoaded{r.area_generation, failure()};
  }
  reply::WalkingRoute operator()(const request::PlanWalkingRoute& r) const {
    return reply::WalkingRoute{r.origin, r.route_generation, failure()};
  }
  reply::Address operator()(const request::LookUpAddress& r) const {
    return reply::Address{r.point, r.heading, failure()};
  }
  reply::PlaceDescription operator()(const request::DescribePlace& r) const {
    return reply::PlaceDescription{r.automatic, failure(), r.place.name};
  }
  reply::DrivingRoute operator()(const request::PlanDrivingRoute& r) const {
    return reply::DrivingRoute{r.origin, r.drive_generation, failure()};
  }
  reply::Weather operator()(const request::FetchWeather& r) const {
    return reply::Weather{r.explicit_, r.point, failure()};
  }
  reply::TrafficFlow operator()(const request::FetchTrafficFlow& r) const {
    return reply::TrafficFlow{r.point, r.heading, r.drive_generation, failure()};
  }
  reply::TrafficIncidents operator()(const request::FetchTrafficIncidents& r) const {
    return reply::TrafficIncidents{r.drive_generation, failure()};
  }
  reply::DriveAddress operator()(const request::LookUpDriveAddress& r) const {
    return reply::DriveAddress{r.point, r.drive_generation, failure()};
  }
  reply::Street operator()(const request::LookUpStreet& r) const {
    return reply::Street{r.point, r.area_generation, failure()};
  }
};

// Each request is answered by its own reply (ReplyTo), or by none; a handler
// that answers with another reply does not build.
template <class Handlers, class Request>
std::optional<WorkerReply> answer(Handlers&& handlers, Request& request) {
  using Reply = ReplyTo<std::remove_const_t<Request>>;
  // Overload resolution could pick a handler through a conversion, or a handler could return a
  // neighbouring type that also fits WorkerReply. Comparing the exact types stops both at build
  // time, for example a LookUpStreet answered by a DriveAddress. The const is stripped because
  // failure_reply visits a const request.
  static_assert(std::is_same_v<decltype(handlers(request)), Reply>, "a request answered by another reply");
  // A void result cannot be put into the optional, so this case needs a branch of its own.
  if constexpr (std::is_void_v<Reply>) {
    handlers(request);
    return std::nullopt;
  } else {
    return handlers(request);
  }
}

}  // namespace

// The four ends are matched to the fields of WorkerChannels by position, so a change of order
// there must be repeated here.
WorkerChannels make_worker_channels() {
  auto [request_tx, request_rx] = make_channel<WorkerRequest>();
  auto [reply_tx, reply_rx] = make_channel<WorkerReply>();
  return {std::move(request_tx), std::move(request_rx), std::move(reply_tx), std::move(reply_rx)};
}

// Each entry adapts the common signature to the function behind it, splitting points into latitude
// and longitude or turning the travel mode into a flag. A caller can replace single entries
// without touching the dispatch.
WorkerServices default_worker_services() {
  WorkerServices s;
  s.search_places = [](WorkerContext& context, const std::string& query, const Point& bias) {
    return search_places(context, query, bias);
  };
  s.fetch_google_neighborhood = [](WorkerContext& context, const NeighborhoodTarget& target) {
    return fetch_google_neighborhood(context, target);
  };
  s.download_neighborhood = [](WorkerContext& context, const NeighborhoodTarget& target,
                               const std::string& file) {
    return download_neighborhood(context, target, file);
  };
  s.request_google_route = [](WorkerContext& context, const Point& origin,
                              const RouteDestination& destination, TravelMode mode,
                              RoutePreference preference) {
    return request_google_route(context, origin, destination, mode == TravelMode::Driving, preference);
  };
  s.request_osrm_route = [](WorkerContext& context, const Point& origin, const RouteDestination& destination,
                            TravelMode mode) {
    return request_osrm_route(context, origin.lat, origin.lon, destination, mode == TravelMode::Driving);
  };
  s.request_valhalla_route = [](WorkerContext& context, const Point& origin,
                                const RouteDestination& destination, RoutePreference preference) {
    return request_valhalla_route(context, origin, destination, preference);
  };
  s.reverse_lookup = [](WorkerContext& context, const Point& point) {
    return reverse_lookup(context, point.lat, point.lon);
  };
  // The flag for automatic requests is accepted but not passed on; here both kinds are described
  // in the same way.
  s.describe_place = [](WorkerContext& context, const Place& place, bool) {
    return describe_place(context, place);
  };
  s.fetch_weather = [](WorkerContext& context, const Point& point, bool) {
    return fetch_weather(context, point);
  };
  s.fetch_traffic_flow = [](WorkerContext& context, const Point& point, double) {
    return fetch_traffic_flow(context, point);
  };
  s.fetch_traffic_incidents = [](WorkerContext& context, const Point& point) {
    return fetch_traffic_incidents(context, point);
  };
  return s;
}

std::optional<WorkerReply> perform_worker_request(WorkerContext& context, const WorkerServices& services,
                                                  WorkerRequest request) {
  // A request whose reply has no field for this sentence may have left one behind; without the
  // reset a later reply would carry it.
  context.not_kept.clear();
  Dispatch dispatch{context, services};
  return std::visit([&dispatch](auto& r) { return answer(dispatch, r); }, request);
}

std::optional<WorkerReply> failure_reply(const WorkerRequest& request, const std::string& failure) {
  const FailureReply failures{failure};
  return std::visit([&failures](const auto& r) { return answer(failures, r); }, request);
}

void serve_worker_requests(RequestReceiver requests, ReplySender replies) {
  serve_worker_requests(std::move(requests), std::move(replies), WorkerOptions{});
}

void serve_worker_requests(RequestReceiver requests, ReplySender replies, WorkerOptions options) {
  // Built once, on the thread that uses it. A failure does not end the worker: each later request
  // that expects a reply gets the failure text, so the user interface is not left waiting.
  auto client = options.build_client();
  // Holds a value exactly when the client was built, and the loop below uses that to choose
  // between serving and failing.
  std::optional<WorkerContext> context;
  std::string build_failure;
  if (client) {
    context.emplace();
    context->client = std::move(client).value();
    context->clock = options.clock;
    context->wikipedia_summary_url = std::move(options.wikipedia_summary_url);
    context->wikidata_api_url = std::move(options.wikidata_api_url);
    context->google_hosts = options.google_hosts;
  } else {
    build_failure = client.error();
  }
  // An empty result means that every request sender is gone, which is the normal way for the
  // thread to end.
  while (auto request = requests.receive()) {
    std::optional<WorkerReply> reply =
        context ? perform_worker_request(*context, options.services, std::move(*request))
                : failure_reply(*request, build_failure);
    if (!reply) continue;
    // A true result from send means the reply was not delivered, so further work would reach
    // nobody.
    if (replies.send(std::move(*reply))) return;  // the user interface is gone
  }
}

void end_process_without_teardown(int exit_code) {
  // _Exit runs neither destructors nor atexit handlers and need not flush C streams, hence this
  // call first. It does not reach C++ file streams: text still buffered in an open ofstream is
  // lost.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace vl
