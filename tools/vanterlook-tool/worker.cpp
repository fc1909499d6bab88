// worker REQUEST_JSON...: sends the requests in order through one real worker
// (the environment's endpoints, the VANTERLOOK_DATA folder) and prints each
// reply in its JSON form, one a line; exit 1 when a reply carries a failure.
// SetGoogleMode has no reply and prints nothing, so
//   worker '{"SetGoogleMode":{"google_mode":true}}' '{"SearchPlaces":...}'
// asks Google. Here alone VANTERLOOK_WIKIPEDIA_URL (the summary address up
// to its final "/") and VANTERLOOK_WIKIDATA_URL (the api.php address)
// replace the program's fixed description services, and
// VANTERLOOK_GOOGLE_PLACES_URL, VANTERLOOK_GOOGLE_GEOCODING_URL and
// VANTERLOOK_GOOGLE_ROUTES_URL (scheme and host) its fixed Google hosts.

#include <iostream>
#include <thread>

#include "command.hpp"
#include "data/system.hpp"
#include "worker/worker.hpp"

namespace {

vl::GoogleHosts google_hosts_from_environment() {
  vl::GoogleHosts hosts;
  if (auto v = vl::environment_text("VANTERLOOK_GOOGLE_PLACES_URL")) hosts.places = *v;
  if (auto v = vl::environment_text("VANTERLOOK_GOOGLE_GEOCODING_URL")) hosts.geocoding = *v;
  if (auto v = vl::environment_text("VANTERLOOK_GOOGLE_ROUTES_URL")) hosts.routes = *v;
  return hosts;
}

int run_worker(const vl::tool::Args& args) {
  if (args.empty()) return vl::tool::usage_error("worker");
  std::vector<vl::WorkerRequest> requests;
  for (const std::string& arg : args) {
    auto request = vl::read_worker_request(arg);
    if (!request) {
      std::cerr << "vanterlook-tool worker: " << request.error() << '\n';
      return 2;
    }
    requests.push_back(std::move(request).value());
  }
  vl::WorkerOptions options;
  if (auto url = vl::environment_text("VANTERLOOK_WIKIPEDIA_URL")) options.wikipedia_summary_url = *url;
  if (auto url = vl::environment_text("VANTERLOOK_WIKIDATA_URL")) options.wikidata_api_url = *url;
  options.google_hosts = google_hosts_from_environment();
  auto channels = vl::make_worker_channels();
  std::thread worker([rx = std::move(channels.request_rx), tx = std::move(channels.reply_tx),
                      options = std::move(options)]() mutable {
    vl::serve_worker_requests(std::move(rx), std::move(tx), std::move(options));
  });
  for (vl::WorkerRequest& request : requests) (void)channels.request_tx.send(std::move(request));
  { auto done = std::move(channels.request_tx); }  // the worker ends after these requests
  worker.join();
  int exit_code = 0;
  while (auto reply = channels.reply_rx.try_receive()) {
    std::cout << vl::write_worker_reply(*reply) << '\n';
    if (!vl::reply_succeeded(*reply)) exit_code = 1;
  }
  return exit_code;
}

const vl::tool::Registration reg{
    "worker", "REQUEST_JSON...",
    "sends the requests in order, e.g. {\"FetchWeather\":{...}}, to one worker and "
    "prints each reply",
    run_worker};

}  // namespace
