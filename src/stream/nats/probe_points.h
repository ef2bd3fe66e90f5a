// The client's side of probe.h: stamp points guarded by ENABLED, so that without the build option
// they compile to nothing.
#pragma once

#include "stream/nats/probe.h"

namespace kovraplus::stream::nats::probe {

#ifdef KOVRAPLUS_NATS_PROBES
constexpr bool ENABLED = true;
#else
constexpr bool ENABLED = false;
#endif

std::int64_t now_ns();
void record(Hop hop, std::string_view payload, std::int64_t ns);

}  // namespace kovraplus::stream::nats::probe
