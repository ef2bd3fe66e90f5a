// Plain values the NATS client hands out: messages, header lists, connection events and states.
// Standard library only, so the protocol parser and its fuzz target can use them without Asio.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kovraplus::stream::nats {

// Header fields in the order they were given or received; a name may occur more than once.
using Headers = std::vector<std::pair<std::string, std::string>>;

// One delivered message. The payload holds raw bytes.
struct Message {
  std::string subject;
  std::string reply;  // empty when the publisher gave no reply subject
  std::string payload;
  Headers headers;    // empty for messages without headers
};

enum class EventKind {
  Connected,
  Disconnected,
  LameDuckMode,
  Draining,
  Closed,
  SlowConsumer,  // `sid` names the subscription
  ServerError,   // `text` is the server's -ERR text
  ClientError,   // `text` describes it; `client_error` tells the kinds apart
};

enum class ClientErrorKind {
  Other,
  MaxReconnectsReached,  // the client has used up its reconnection attempts and stopped
};

struct Event {
  EventKind kind = EventKind::Connected;
  std::uint64_t sid = 0;
  std::string text;
  ClientErrorKind client_error = ClientErrorKind::Other;
};

// Pending: no connection made yet. Disconnected: lost, reconnecting, given up or closed.
enum class ConnectionState { Pending, Connected, Disconnected };

}  // namespace kovraplus::stream::nats
