// The fake services kit as a process, for programs running under Wine.
//
//   fake-services --port-file FILE [--log FILE] [--folder PREFIX=DIR]...
//                 [--script PATH=STATUS[,DELAY_MS[,BODY_FILE]]]...
//                 [--header PATH=NAME:VALUE]... [--dump DIR]
//                 [--stop-file FILE] [--max-seconds N] [--fault-port-file FILE]
//
// Writes its port to FILE once listening, appends "METHOD TARGET" to the log
// for every request, and runs until SIGTERM or SIGINT.
// --header adds a reply header to the script of PATH (given before it).
// --dump writes every request whole to DIR/NNNNNN.req, numbered from 0 in
// arrival order: "METHOD TARGET", one "NAME: VALUE" line per header, an empty
// line, then the body bytes. A Windows test under Wine cannot signal a Unix
// process, so --stop-file (ends once FILE exists) and --max-seconds end it.
// --fault-port-file also starts the kit's fault server (fake_services_faults.hpp)
// and writes its port to that file.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/fake_services.hpp"
#include "support/fake_services_faults.hpp"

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
               "[--script PATH=STATUS[,DELAY_MS[,BODY_FILE]]]... [--header PATH=NAME:VALUE]... "
               "[--dump DIR] [--stop-file FILE] [--max-seconds N] [--fault-port-file FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_file;
  std::string log_file;
  std::string dump_dir;
  std::string stop_file;
  int max_seconds = 0;
  std::string fault_port_file;
  std::map<std::string, vl::testing::ScriptedReply> scripts;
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
      scripts[value.substr(0, eq)] = reply;
    } else if (arg == "--header" && eq != std::string::npos) {
      std::string header = value.substr(eq + 1);
      auto colon = header.find(':');
      auto script = scripts.find(value.substr(0, eq));
      if (colon == std::string::npos || script == scripts.end()) return usage();
      script->second.headers.emplace_back(header.substr(0, colon), header.substr(colon + 1));
    } else if (arg == "--dump") {
      dump_dir = value;
    } else if (arg == "--stop-file") {
      stop_file = value;
    } else if (arg == "--fault-port-file") {
      fault_port_file = value;
    } else if (arg == "--max-seconds") {
      max_seconds = std::stoi(value);
    } else {
      return usage();
    }
  }
  if (port_file.empty()) return usage();
  for (const auto& [path, reply] : scripts) services.script(path, reply);

  std::mutex log_mutex;
  int dumped = 0;
  if (!log_file.empty() || !dump_dir.empty()) {
    services.on_request([&](const vl::testing::RecordedRequest& r) {
      std::lock_guard lock(log_mutex);
      if (!log_file.empty()) {
        std::ofstream out(log_file, std::ios::app);
        out << r.method << ' ' << r.target << '\n';
      }
      if (!dump_dir.empty()) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.req", dumped++);
        std::string path = dump_dir + "/" + name;
        {
          std::ofstream out(path + ".part", std::ios::binary);
          out << r.method << ' ' << r.target << '\n';
          for (const auto& [key, value] : r.headers) out << key << ": " << value << '\n';
          out << '\n' << r.body;
        }
        std::rename((path + ".part").c_str(), path.c_str());
      }
    });
  }

  auto write_port = [](const std::string& file, int port) {
    {
      std::ofstream out(file + ".tmp");
      out << port << '\n';
    }
    std::rename((file + ".tmp").c_str(), file.c_str());
  };
  std::optional<vl::testing::FaultServer> faults;
  if (!fault_port_file.empty()) {
    faults.emplace();
    write_port(fault_port_file, faults->port());
  }
  write_port(port_file, services.port());

  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  auto started = std::chrono::steady_clock::now();
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!stop_file.empty() && std::filesystem::exists(stop_file)) break;
    if (max_seconds > 0 && std::chrono::steady_clock::now() - started > std::chrono::seconds(max_seconds))
      break;
  }
  services.stop();
  return 0;
}
