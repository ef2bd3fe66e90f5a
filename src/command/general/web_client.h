// The plain web client of the fetch commands, over the program's one HTTP core: one GET with none
// of the program's headers, http and https only (also after a redirect), no connection kept for a
// later call, and bounds on time, redirects and body size.
// Threads: web_get() from a coroutine; it resumes on that coroutine's executor.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "api/http.h"
#include "common/result.h"

namespace kovraplus::command::general {

namespace http = api::http;

// At most 10 redirects, 15 s to reach the server, 60 s in all, 64 MiB of body.
http::ClientSettings web_client_settings();

using HeadCallback = std::function<bool(const http::Response& head)>;

// GET url. Any HTTP status is an answer; a body that broke off after the head shows as the
// answer's body_error. on_head as http::Request::on_head (it runs on the HTTP thread); may be empty.
// Callers inside a coroutine pass named values: g++ 12 may destroy a std::function temporary made
// inside a co_await expression twice.
asio::awaitable<Result<http::Response, http::TransportError>> web_get(std::string url,
                                                                      http::ClientSettings settings,
                                                                      HeadCallback on_head);

}  // namespace kovraplus::command::general
