/*
 * Passes each stamp to one process-wide sink held in an atomic pointer, and discards it while none
 * is set.
 */
#include "stream/nats/probe_points.h"

#include <atomic>
#include <chrono>

namespace kovraplus::stream::nats::probe {
namespace {
std::atomic<Sink> g_sink{nullptr};
}  // namespace

bool compiled_in() { return ENABLED; }

void set_sink(Sink sink) { g_sink = sink; }

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void record(Hop hop, std::string_view payload, std::int64_t ns) {
  // Loaded once, so the pointer tested is the pointer called; substr() accepts payloads under 16
  // bytes.
  if (Sink sink = g_sink.load(std::memory_order_relaxed)) sink(hop, payload.substr(0, 16), ns);
}

}  // namespace kovraplus::stream::nats::probe
