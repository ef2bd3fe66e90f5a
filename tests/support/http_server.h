// A scripted HTTP/1.1 server on 127.0.0.1 for tests of fetches. Each route answers with raw bytes
// written as given, optionally stalling before, midway or after; connections are closed after one
// answer. Every wait is bounded by the server's stop.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kovraplus::test {

struct Route {
  std::string head;  // status line and headers, without the final blank line
  std::string body;
  // Send this much of the body, then hold the connection open until the server stops.
  std::optional<std::size_t> stall_after;
  // Close the connection after this much of the body (a cut transfer).
  std::optional<std::size_t> cut_after;
  // Send nothing at all and hold the connection.
  bool silent = false;
};

class HttpServer {
 public:
  HttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~HttpServer() {
    stopping_ = true;
    thread_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void route(const std::string& path, Route r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
  }
  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::uint16_t port() const { return port_; }
  // Request lines and headers received, one text per request.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  static Route ok(std::string body, std::string content_type = "") {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size());
    if (!content_type.empty()) head += "\r\nContent-Type: " + content_type;
    return Route{head, std::move(body), {}, {}, false};
  }
  static Route status(int code, const std::string& reason, std::string body) {
    return Route{"HTTP/1.1 " + std::to_string(code) + " " + reason +
                     "\r\nContent-Length: " + std::to_string(body.size()),
                 std::move(body),
                 {},
                 {},
                 false};
  }
  static Route redirect(const std::string& location) {
    return Route{
        "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 5", "moved", {}, {}, false};
  }

 private:
  bool wait_readable(int fd) {
    while (!stopping_) {
      pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
      int n = ::poll(&p, 1, 50);
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
    return false;
  }

  void accept_loop() {
    while (wait_readable(listener_)) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void serve(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && wait_readable(fd)) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::string path;
    if (auto sp = request.find(' '); sp != std::string::npos) {
      path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    }
    Route r;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
      auto it = routes_.find(path);
      r = it == routes_.end() ? status(404, "Not Found", "no route") : it->second;
    }
    if (r.silent) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::close(fd);
      return;
    }
    send_all(fd, r.head + "\r\n\r\n");
    std::size_t limit = r.body.size();
    if (r.stall_after) limit = std::min(limit, *r.stall_after);
    if (r.cut_after) limit = std::min(limit, *r.cut_after);
    send_all(fd, std::string_view(r.body).substr(0, limit));
    if (r.stall_after) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;  // touched by the accept thread only, joined after it
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
};

}  // namespace kovraplus::test
