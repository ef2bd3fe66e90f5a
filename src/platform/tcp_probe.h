// Whether a TCP server can be reached: a connect with a time-out, nothing sent.
// Threads: any; it blocks for the lookup and up to `timeout` for the connect, so callers on the
// runtime run it on the blocking pool.
#pragma once

#include <chrono>
#include <string>

namespace kovraplus::platform {

// Resolves host and port with the system's resolver, takes the first address only, and connects
// to it within `timeout`. True when the connection was established; false on a failed lookup, a
// refusal, a time-out or any other failure. The socket is closed at once.
bool tcp_connect_with_timeout(const std::string& host, const std::string& port, std::chrono::seconds timeout);

}  // namespace kovraplus::platform
