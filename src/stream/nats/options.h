// Everything a NATS client connection is configured with: every interval, limit and time-out is
// named here with its default.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "stream/nats/types.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::stream::nats {

struct ClientOptions {
  // ws://host[:port]/path or wss://host[:port]/path.
  std::string server_url;
  // Fields added to the WebSocket handshake of the first attempt, in this order.
  Headers handshake_headers;
  // wss: PEM certificates trusted in addition to the system roots (tests, private roots).
  std::string extra_ca_pem;

  // Reconnection attempts in a row before the client gives up; -1 tries forever.
  int max_reconnects = 5;
  // Wait before each reconnection attempt when no delay callback is set.
  std::chrono::milliseconds reconnect_delay{2000};
  // Bound of one attempt: TCP, TLS and WebSocket handshakes up to the server's answer to CONNECT.
  std::chrono::milliseconds connect_timeout{10000};
  // Liveness: a PING every interval; this many unanswered ones mark the connection stale.
  std::chrono::milliseconds ping_interval{5000};
  int max_pings_out = 2;
  // Bound of a flush (the server's answer to a PING) and of queueing its command.
  std::chrono::milliseconds request_timeout{10000};
  // Bound of close(), drain() and of the closing handshake.
  std::chrono::milliseconds close_timeout{5000};
  // On: connect() returns a client at once and the first connection is made in the background
  // with the reconnection rules. Off: connect() waits for the first attempt and fails with it.
  bool retry_on_initial_connect = false;
  // The server does not send back what this client publishes.
  bool no_echo = false;

  // Messages buffered per subscription; more are dropped and reported as a slow consumer.
  std::size_t subscription_capacity = 65536;
  // Commands (publish, subscribe, flush, close) queued for the connection.
  std::size_t command_capacity = 2048;
  // Bytes taken from the socket per read.
  std::size_t read_buffer = 65535;
  // Longest control line accepted from the server, CRLF included.
  std::size_t max_control_line = 4096;
  std::string inbox_prefix = "_INBOX";

  // Called for every connection event: from the client's own task, in order, and for Draining
  // from drain()'s caller. Must be thread-safe and must not block.
  std::function<void(Event)> event_callback;
  // Called before each reconnection attempt with its number (1, 2, ... since the last
  // connection); the attempt waits for the returned delay.
  std::function<std::chrono::milliseconds(std::uint64_t attempt)> reconnect_delay_callback;
  // Called before every attempt after the first; its headers replace the handshake headers for
  // that attempt and an error fails the attempt.
  std::function<asio::awaitable<Result<Headers>>()> reconnect_header_callback;
};

}  // namespace kovraplus::stream::nats
