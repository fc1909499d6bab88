#pragma once

// Part of the fake services kit: a bare TCP server on 127.0.0.1 for the
// faults a well-formed HTTP server never shows. The path of the request
// chooses the fault:
//
//   /close                          reads the request, then closes the
//                                   connection without answering
//   /cut                            a 200 reply announcing 100 body bytes,
//                                   closed after 10 of them
//   /trickle-headers?every=MS&lines=N
//                                   the status line at once, then one header
//                                   line every MS ms, N of them, then an
//                                   empty JSON object as the body
//   /trickle-body?every=MS&bytes=N  the headers at once (N body bytes), then
//                                   one space of the body every MS ms
//
// The fault is chosen by the path's first segment, so a service's base
// address can name one ("/close" makes "/close/tiles/16/1/2.json" close
// too). Any other path is answered with status 404. Native only (POSIX sockets);
// Windows tests under Wine reach it through the `fake-services` program.

#include <memory>
#include <string>

namespace vl::testing {

class FaultServer {
 public:
  // Starts listening on a free port; throws when it cannot.
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::testing
