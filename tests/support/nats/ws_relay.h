// A WebSocket relay in front of a plain ws:// server (nats-server's WebSocket port). It records
// every handshake's request fields in wire order and can refuse handshakes, cut every connection
// or black-hole traffic (connections stay open but nothing is forwarded either way).
// Runs its own I/O thread; every member may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kovraplus::test {

struct RecordedHandshake {
  std::string target;
  std::vector<std::pair<std::string, std::string>> fields;  // as sent, in order

  // The first value of a field, compared without case; empty when absent.
  std::string field(std::string_view name) const;
};

class WsRelay {
 public:
  explicit WsRelay(std::uint16_t upstream_port);
  ~WsRelay();
  WsRelay(const WsRelay&) = delete;
  WsRelay& operator=(const WsRelay&) = delete;

  std::uint16_t port() const;
  // ws://127.0.0.1:<port><path>
  std::string url(const std::string& path = "/") const;

  std::vector<RecordedHandshake> handshakes() const;
  std::size_t handshake_count() const;
  bool wait_for_handshakes(std::size_t count, std::chrono::milliseconds bound) const;

  // The next `count` handshakes are answered with this HTTP status and closed.
  void refuse_next(std::size_t count, unsigned status = 401);
  void cut_all();
  void set_black_hole(bool on);
  std::size_t open_connections() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kovraplus::test
