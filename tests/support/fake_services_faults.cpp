/*
 * Runs a small loopback TCP server that answers requests with broken or slow HTTP replies. An
 * acceptor thread polls the listener and starts a thread for every connection it takes; that
 * thread reads one request, picks a reply by the first path segment, writes raw bytes and closes
 * the socket. The threads share the `stopping` flag and look at it between short waits, which is
 * what lets the destructor join them.
 */
#include "support/fake_services_faults.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace vl::testing {

namespace {

using namespace std::chrono_literals;

// The value of `name` in the query of `target`, or `fallback`.
long query_number(std::string_view target, std::string_view name, long fallback) {
  // For "/trickle-body?every=50&bytes=3" and `bytes`, the loop passes over "every=50" and returns
  // 3. Values are not percent-decoded, and one that is no number gives 0 from strtol, not the
  // fallback.
  auto q = target.find('?');
  if (q == std::string_view::npos) return fallback;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    // The extra 1 takes the '&' along; the last pair has none, so the minimum keeps the cut inside
    // the view.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.substr(0, pair.find('=')) == name && pair.find('=') != std::string_view::npos) {
      return std::strtol(std::string(pair.substr(pair.find('=') + 1)).c_str(), nullptr, 10);
    }
  }
  return fallback;
}

}  // namespace

// `connections` is filled by the acceptor under `mutex`. Finished threads stay in it until the
// destructor joins them.
struct FaultServer::Impl {
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> connections;

  // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
  // gone into a false result; without it SIGPIPE could end the test process.
  bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Sleeps in short steps so that stopping the server is never held up.
  bool pause(std::chrono::milliseconds total) {
    // A total of 50 ms sleeps about 20, 20 and 10. A false result means the server is stopping,
    // and the trickle loops then end.
    auto end = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < end) {
      if (stopping) return false;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(20ms, end - std::chrono::steady_clock::now()));
    }
    return !stopping;
  }

  // The request line's target, after reading the head and any body of the request.
  std::string read_request(int fd) {
    std::string data;
    char buffer[4096];
    size_t head_end = std::string::npos;
    size_t wanted = 0;
    while (!stopping) {
      // The 4 is the blank line's "\r\n\r\n": a head ending at 60 with a 3-byte body is complete
      // at 67 bytes.
      if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
      pollfd p{fd, POLLIN, 0};
      // The 50 ms limit brings a silent client's thread back to the `stopping` check.
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        std::string head = data.substr(0, head_end);
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Header names ignore case, so the head was lowered first. The 17 added below is the
        // length of "\r\ncontent-length:", and strtoul skips the space after it.
        if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
          wanted = std::strtoul(head.c_str() + at + 17, nullptr, 10);
      }
    }
    auto first_space = data.find(' ');
    if (first_space == std::string::npos) return {};
    auto second_space = data.find(' ', first_space + 1);
    return data.substr(first_space + 1, second_space - first_space - 1);
  }

  void serve(int fd) {
    const std::string target = read_request(fd);
    const std::string full_path = target.substr(0, target.find('?'));
    // "/close/tiles/16/1/2.json" is the close fault too: a service's base address can name a fault.
    const std::string path = full_path.substr(0, full_path.find('/', 1));
    if (path == "/close") {
      // Nothing is sent: the connection just ends.
    } else if (path == "/cut") {
      send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n");
      send_all(fd, "{\"elements");
    } else if (path == "/trickle-headers") {
      const auto every = std::chrono::milliseconds(query_number(target, "every", 1000));
      const long lines = query_number(target, "lines", 10);
      bool open = send_all(fd, "HTTP/1.1 200 OK\r\n");
      for (long i = 0; open && i < lines; ++i) {
        // The pause comes first, so with the defaults the head takes about 10 seconds to complete.
        open = pause(every) && send_all(fd, "X-Trickle-" + std::to_string(i) + ": waiting\r\n");
      }
      if (open) send_all(fd, "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    } else if (path == "/trickle-body") {
      const auto every = std::chrono::milliseconds(query_number(target, "every", 1000));
      const long bytes = query_number(target, "bytes", 10);
      bool open = send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(bytes) + "\r\n\r\n");
      for (long i = 0; open && i < bytes; ++i) open = pause(every) && send_all(fd, " ");
    } else {
      send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::close(fd);
  }

  void accept_loop() {
    while (!stopping) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // Without TCP_NODELAY the system could hold small pieces back and join them, which would
      // blur the trickle's timing.
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex);
      connections.emplace_back([this, fd] { serve(fd); });
    }
  }
};

FaultServer::FaultServer() : impl_(std::make_unique<Impl>()) {
  impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (impl_->listener < 0) throw std::runtime_error("fault server: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname below writes the choice back into
  // `address`.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl_->listener, 64) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(impl_->listener);
    // The destructor does not run when the constructor throws, so the listener is closed by hand
    // before this.
    throw std::runtime_error("fault server: could not listen on 127.0.0.1");
  }
  // Set before the acceptor starts, and not changed afterwards.
  impl_->port = ntohs(address.sin_port);
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

// The order matters: once the acceptor is joined, nothing uses the listener or adds connections.
// Joining under the mutex cannot deadlock, since `serve` does not take it.
FaultServer::~FaultServer() {
  impl_->stopping = true;
  impl_->acceptor.join();
  ::close(impl_->listener);
  std::lock_guard lock(impl_->mutex);
  for (std::thread& t : impl_->connections) t.join();
}

int FaultServer::port() const { return impl_->port; }

std::string FaultServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

}  // namespace vl::testing
