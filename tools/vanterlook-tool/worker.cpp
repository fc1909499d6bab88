// worker REQUEST_JSON: sends one request through a real worker (the
// environment's endpoints, the VANTERLOOK_DATA folder) and prints the reply
// in its JSON form; exit 1 when the reply carries a failure. SetGoogleMode
// has no reply and prints nothing. Here alone VANTERLOOK_WIKIPEDIA_URL (the
// summary address up to its final "/") and VANTERLOOK_WIKIDATA_URL (the
// api.php address) replace the program's fixed description services.

#include <iostream>
#include <thread>

#include "command.hpp"
#include "data/system.hpp"
#include "data/worker.hpp"

namespace {

int run_worker(const vl::tool::Args& args) {
  if (args.size() != 1) return vl::tool::usage_error("worker");
  auto request = vl::read_worker_request(args[0]);
  if (!request) {
    std::cerr << "vanterlook-tool worker: " << request.error() << '\n';
    return 2;
  }
  vl::WorkerOptions options;
  if (auto url = vl::environment_text("VANTERLOOK_WIKIPEDIA_URL")) options.wikipedia_summary_url = *url;
  if (auto url = vl::environment_text("VANTERLOOK_WIKIDATA_URL")) options.wikidata_api_url = *url;
  auto channels = vl::make_worker_channels();
  std::thread worker([rx = std::move(channels.request_rx), tx = std::move(channels.reply_tx),
                      options = std::move(options)]() mutable {
    vl::serve_worker_requests(std::move(rx), std::move(tx), std::move(options));
  });
  (void)channels.request_tx.send(std::move(request).value());
  { auto done = std::move(channels.request_tx); }  // the worker ends after this request
  worker.join();
  auto reply = channels.reply_rx.try_receive();
  if (!reply) return 0;
  std::cout << vl::write_worker_reply(*reply) << '\n';
  return vl::reply_succeeded(*reply) ? 0 : 1;
}

const vl::tool::Registration reg{
    "worker", "REQUEST_JSON",
    "sends one request, e.g. {\"FetchWeather\":{...}}, to a worker and prints the reply", run_worker};

}  // namespace
