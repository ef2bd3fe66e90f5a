// Time stamps along a message's way from the socket to its subscription's queue, for the latency
// bench. The stamp points are compiled in only with the build option KOVRAPLUS_NATS_PROBES (off by
// default); without it they are empty and a sink set here is never called.
// Threads: set_sink() before the first connection; the sink is called from the connection's task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kovraplus::stream::nats::probe {

enum class Hop {
  SocketRead,  // the bytes came out of the socket
  Unframed,    // the WebSocket layer handed them over
  Parsed,      // the protocol parser found the message
  Queued,      // the message is in its subscription's queue
};
constexpr std::size_t HOPS = 4;

// `head` is the start of the payload (up to 16 bytes); `ns` a steady_clock reading.
using Sink = void (*)(Hop hop, std::string_view head, std::int64_t ns);

// True when this build has the stamp points.
bool compiled_in();
void set_sink(Sink sink);

}  // namespace kovraplus::stream::nats::probe
