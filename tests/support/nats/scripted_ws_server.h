// A WebSocket server that plays a script per accepted connection, for feeding a client bytes a
// real server would never send. Each connection's script runs on its own thread with blocking
// calls; the server is destroyed only after every script has returned.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kovraplus::test {

class ScriptedPeer {
 public:
  virtual ~ScriptedPeer() = default;
  // 0 for the first connection the server accepted, 1 for the next, ...
  virtual std::size_t index() const = 0;
  // One binary frame per call.
  virtual bool send(std::string_view bytes) = 0;
  // Reads frames until what was received since the last match contains `needle`.
  virtual bool read_until(std::string_view needle, std::chrono::milliseconds bound) = 0;
  // Everything received so far.
  virtual const std::string& received() const = 0;
  // WebSocket close handshake, or a bare TCP close.
  virtual void close() = 0;
  virtual void drop() = 0;
};

// The usual opening: INFO, wait for the client's CONNECT and PING, answer PONG.
bool nats_greeting(ScriptedPeer& peer, std::chrono::milliseconds bound = std::chrono::seconds(5));

class ScriptedWsServer {
 public:
  using Script = std::function<void(ScriptedPeer&)>;
  explicit ScriptedWsServer(Script script);
  ~ScriptedWsServer();
  ScriptedWsServer(const ScriptedWsServer&) = delete;
  ScriptedWsServer& operator=(const ScriptedWsServer&) = delete;

  std::uint16_t port() const;
  std::string url() const;
  std::size_t connections() const;
  bool wait_for_connections(std::size_t count, std::chrono::milliseconds bound) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kovraplus::test
