/*
 * Puts the fake services and the fault server behind ServiceHost in one of two ways, chosen at
 * build time. Elsewhere than on Windows both servers are members of the host object, in the test's
 * own process. On Windows the host starts the native fake-services program and deals with it
 * through a scratch folder: reply bodies go in, port numbers and request dumps come out, and a
 * stop file is left at the end. Either way the scripts are handed over once, at the start.
 */
#include "support/service_host.hpp"

#ifndef _WIN32
#include "support/fake_services_faults.hpp"
#endif

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#endif

namespace vl::testing {

#ifndef _WIN32

namespace {

class InProcessHost final : public ServiceHost {
 public:
  // The replies are registered before start() returns, so a test cannot get the URL from the host
  // ahead of them.
  explicit InProcessHost(const std::vector<Script>& scripts) {
    for (const Script& s : scripts) services_.script(s.path, s.reply);
  }
  std::string base_url() const override { return services_.base_url(); }
  std::string fault_url() const override { return faults_.base_url(); }
  std::vector<RecordedRequest> requests() const override { return services_.requests(); }

 private:
  FakeServices services_;
  FaultServer faults_;
};

}  // namespace

std::unique_ptr<ServiceHost> ServiceHost::start(const std::vector<Script>& scripts) {
  return std::make_unique<InProcessHost>(scripts);
}

#else

namespace {

namespace fs = std::filesystem;

// Wine maps the Unix root to drive Z:.
std::string windows_path(const std::string& unix_path) { return "Z:" + unix_path; }

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The constructor returns only once the main port is known, or throws, so a host that exists has a
// base URL to give. dir_ stays a Unix path because the native program receives it as such; each
// access from this side goes through windows_path.
class ProcessHost final : public ServiceHost {
 public:
  explicit ProcessHost(const std::vector<Script>& scripts) {
    const char* bin = std::getenv("VL_NATIVE_BIN");
    if (bin == nullptr || *bin == '\0') throw std::runtime_error("VL_NATIVE_BIN is not set");
    static std::atomic<int> counter{0};
    // The process id keeps test programs apart, and the counter keeps apart several hosts within
    // one of them.
    dir_ = "/tmp/vl_service_host_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
    // Process ids come round again. A port file left by an earlier run would be read below as the
    // port of this one.
    fs::remove_all(windows_path(dir_));
    fs::create_directories(windows_path(dir_ + "/dump"));

    std::string command = windows_path(std::string(bin) + "/fake-services");
    command += " --port-file " + dir_ + "/port --dump " + dir_ + "/dump --stop-file " + dir_ + "/stop";
    command += " --max-seconds 300";
    command += " --fault-port-file " + dir_ + "/fault_port";
    int n = 0;
    for (const Script& s : scripts) {
      std::string body = dir_ + "/body" + std::to_string(n++);
      // The temporary stream closes at the end of the statement, so the body is complete on disk
      // before the program starts. For a second script with path /a, status 200 and no delay, the
      // argument becomes "--script /a=200,0," followed by the path of body1.
      std::ofstream(windows_path(body), std::ios::binary) << s.reply.body;
      command += " --script " + s.path + "=" + std::to_string(s.reply.status) + "," +
                 std::to_string(s.reply.delay.count()) + "," + body;
      for (const auto& [name, value] : s.reply.headers)
        command += " --header " + s.path + "=" + name + ":" + value;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
      throw std::runtime_error("could not start fake-services");
    }
    // A Unix program started from Wine has no process handle to wait on.
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    // A port of 0 means not reported yet, and a failed read leaves it at 0. With 200 tries 50 ms
    // apart the wait lasts about ten seconds before giving up.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      std::ifstream in(windows_path(dir_ + "/port"));
      if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port_ == 0) throw std::runtime_error("fake-services did not report its port");
    // The fault server's port is written before the main one.
    std::ifstream(windows_path(dir_ + "/fault_port")) >> fault_port_;
  }

  // Only leaves the stop file and does not wait for the program to end. The folder is kept, since
  // the program must still find the file there.
  ~ProcessHost() override { std::ofstream(windows_path(dir_ + "/stop")) << "stop\n"; }

  std::string base_url() const override { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string fault_url() const override { return "http://127.0.0.1:" + std::to_string(fault_port_); }

  std::vector<RecordedRequest> requests() const override {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(windows_path(dir_ + "/dump"))) {
      if (entry.path().extension() == ".req") files.push_back(entry.path());
    }
    // A directory is listed in no particular order. Arrival order therefore rests on the dump
    // files having names that sort that way.
    std::sort(files.begin(), files.end());
    std::vector<RecordedRequest> out;
    for (const fs::path& file : files) {
      std::string text = read_all(file);
      RecordedRequest r;
      // A dump is a request line, header lines, an empty line and the body. "GET /a?x=1", "Host:
      // h", an empty line and "hi" give method GET, target /a?x=1, path /a, one header and the
      // body "hi". A target without a question mark is its own path.
      size_t line_end = text.find('\n');
      std::string first = text.substr(0, line_end);
      r.method = first.substr(0, first.find(' '));
      r.target = first.substr(first.find(' ') + 1);
      r.path = r.target.substr(0, r.target.find('?'));
      size_t pos = line_end + 1;
      while (pos < text.size() && text[pos] != '\n') {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        size_t colon = line.find(": ");
        r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        pos = end + 1;
      }
      // The loop stops on the newline of the empty line, so the body starts one further on. The
      // size check keeps substr from throwing when the text ended before an empty line.
      r.body = pos + 1 <= text.size() ? text.substr(pos + 1) : std::string();
      out.push_back(std::move(r));
    }
    return out;
  }

 private:
  std::string dir_;
  int port_ = 0;
  int fault_port_ = 0;
};

}  // namespace

std::unique_ptr<ServiceHost> ServiceHost::start(const std::vector<Script>& scripts) {
  return std::make_unique<ProcessHost>(scripts);
}

#endif

}  // namespace vl::testing
