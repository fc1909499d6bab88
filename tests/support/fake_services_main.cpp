// The fake services kit as a process, for programs running under Wine.
//
//   fake-services --port-file FILE [--log FILE] [--folder PREFIX=DIR]...
//                 [--script PATH=STATUS[,DELAY_MS[,BODY_FILE]]]...
//
// Writes its port to FILE once listening, appends "METHOD TARGET" to the log
// for every request, and runs until SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "support/fake_services.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int usage() {
  std::cerr << "usage: fake-services --port-file FILE [--log FILE] [--folder PREFIX=DIR]... "
               "[--script PATH=STATUS[,DELAY_MS[,BODY_FILE]]]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_file;
  std::string log_file;
  vl::testing::FakeServices services;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    auto eq = value.find('=');
    if (arg == "--port-file") {
      port_file = value;
    } else if (arg == "--log") {
      log_file = value;
    } else if (arg == "--folder" && eq != std::string::npos) {
      services.serve_folder(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--script" && eq != std::string::npos) {
      vl::testing::ScriptedReply reply;
      std::stringstream fields(value.substr(eq + 1));
      std::string status, delay, body;
      std::getline(fields, status, ',');
      std::getline(fields, delay, ',');
      std::getline(fields, body);
      reply.status = std::stoi(status);
      if (!delay.empty()) reply.delay = std::chrono::milliseconds(std::stoi(delay));
      if (!body.empty()) reply.body = read_file(body);
      services.script(value.substr(0, eq), reply);
    } else {
      return usage();
    }
  }
  if (port_file.empty()) return usage();

  std::mutex log_mutex;
  if (!log_file.empty()) {
    services.on_request([&](const vl::testing::RecordedRequest& r) {
      std::lock_guard lock(log_mutex);
      std::ofstream out(log_file, std::ios::app);
      out << r.method << ' ' << r.target << '\n';
    });
  }
  {
    std::ofstream out(port_file + ".tmp");
    out << services.port() << '\n';
  }
  std::rename((port_file + ".tmp").c_str(), port_file.c_str());

  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  services.stop();
  return 0;
}
