// The program's HTTP client configurations over the one HTTP core, and the small builders around
// them (authorization value, query map).
// Threads: any.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api/http.h"
#include "common/result.h"
#include "context/deployment.h"
#include "framework/app.h"

namespace kovraplus::api {

// REST requests: the built-in certificates only (and the chain must hold one), HTTPS only,
// TLS 1.2 or newer, HTTP/1.1 title-case names, a fresh connection per call. The REST clients of
// one application share its deployment's parsed certificates; no other client sees them.
Result<http::Client, http::TransportError> build_rest_client(const framework::App& app,
                                                             std::optional<std::chrono::milliseconds> timeout);
// Authentication calls: the built-in certificates and the public roots, HTTPS only, no time-out.
Result<http::Client, http::TransportError> build_pinned_http_client(const context::Deployment& deployment);
// The client's defaults over the system's roots (proxy and fetcher).
http::Client default_http_client(const context::Deployment& deployment);

// The value of an "authorization" header: "Error creating Authorization header: <cause>" when it
// holds a control character other than tab.
Result<std::string> build_authorization_header(std::string_view value);

using QueryValue = std::variant<std::string, std::int64_t, double, bool>;
using QueryPairs = std::vector<std::pair<std::string, QueryValue>>;
// Ascending byte order of names; of repeated names the last value stays.
using QueryMap = std::map<std::string, QueryValue>;
QueryMap build_query_map(std::optional<QueryPairs> pairs);
// The URL with the map appended form-encoded ("&" after a query it already has).
std::string append_query(std::string url, const QueryMap& query);

}  // namespace kovraplus::api
