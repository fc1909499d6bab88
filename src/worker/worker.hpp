#pragma once

// The request worker: one background thread that serves WorkerRequest
// messages one at a time, in order, and answers each with one WorkerReply
// (none for SetGoogleMode). It owns the shared HTTP client and the
// WorkerContext; the user interface only sends and polls.

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "common/clock.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "worker/messages.hpp"

namespace vl {

using RequestSender = Sender<WorkerRequest>;
using RequestReceiver = Receiver<WorkerRequest>;
using ReplySender = Sender<WorkerReply>;
using ReplyReceiver = Receiver<WorkerReply>;

struct WorkerChannels {
  RequestSender request_tx;
  RequestReceiver request_rx;
  ReplySender reply_tx;  // clone it for the PC-location threads
  ReplyReceiver reply_rx;
};
WorkerChannels make_worker_channels();

enum class TravelMode { Walking, Driving };

// The request functions the worker calls, each on the worker thread with the
// context lent by reference. Their failure texts reach the reply unchanged.
struct WorkerServices {
  std::function<Result<std::vector<SearchResult>>(WorkerContext&, const std::string& query,
                                                  const Point& bias)>
      search_places;
  std::function<Result<Area>(WorkerContext&, const NeighborhoodTarget& target)> fetch_google_neighborhood;
  // Downloads and stores the area under `cache_file`.
  std::function<Result<Area>(WorkerContext&, const NeighborhoodTarget& target, const std::string& cache_file)>
      download_neighborhood;
  std::function<Result<Route>(WorkerContext&, const Point& origin, const RouteDestination& destination,
                              TravelMode, RoutePreference)>
      request_google_route;
  std::function<Result<Route>(WorkerContext&, const Point& origin, const RouteDestination& destination,
                              TravelMode)>
      request_osrm_route;
  // PreferLocal and AvoidMotorways driving routes in OpenStreetMap mode.
  std::function<Result<Route>(WorkerContext&, const Point& origin, const RouteDestination& destination,
                              RoutePreference)>
      request_valhalla_route;
  // Chooses Google or the OpenStreetMap-side geocoder itself.
  std::function<Result<AddressContext>(WorkerContext&, const Point&)> reverse_lookup;
  std::function<Result<DescriptionText>(WorkerContext&, const Place&, bool automatic)> describe_place;
  std::function<Result<WeatherReport>(WorkerContext&, const Point&, bool explicit_)> fetch_weather;
  std::function<Result<TrafficFlowSegment>(WorkerContext&, const Point&, double heading)> fetch_traffic_flow;
  std::function<Result<std::vector<TrafficIncident>>(WorkerContext&, const Point&)> fetch_traffic_incidents;
};

// The program's request functions; those whose services are not built yet
// answer that they are not available yet.
WorkerServices default_worker_services();

struct WorkerOptions {
  HttpClientFactory build_client = build_http_client;
  WorkerServices services = default_worker_services();
  MonotonicClock* clock = &steady_monotonic_clock();
  std::string wikipedia_summary_url = kWikipediaSummaryUrl;
  std::string wikidata_api_url = kWikidataApiUrl;
  GoogleHosts google_hosts;
};

// The thread body. Returns once every request sender is gone, or when a
// reply cannot be delivered because the reply receiver is gone.
void serve_worker_requests(RequestReceiver requests, ReplySender replies);
void serve_worker_requests(RequestReceiver requests, ReplySender replies, WorkerOptions options);

// Serves one request with the context held: the reply, or nothing for SetGoogleMode.
std::optional<WorkerReply> perform_worker_request(WorkerContext& context, const WorkerServices& services,
                                                  WorkerRequest request);

// The reply a request gets when the HTTP client could not be built: its echo
// fields and `failure` as the outcome; nothing for SetGoogleMode.
std::optional<WorkerReply> failure_reply(const WorkerRequest& request, const std::string& failure);

// The program's worker runs detached and may still be inside a request at
// exit; once the session is saved, end the process here, without running
// static destructors under it. Flushes the C streams first.
[[noreturn]] void end_process_without_teardown(int exit_code);

}  // namespace vl
