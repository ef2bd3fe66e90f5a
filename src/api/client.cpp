#include "api/client.h"

#include <charconv>

#include "api/environment.h"
#include "context/deployment.h"
#include "json/codec.h"

namespace kovraplus::api {

namespace {

std::string query_text(const QueryValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<V, double>) {
          // As JSON writes it: a whole number keeps ".0".
          std::string out;
          json::detail::append_double(out, v);
          return out;
        } else {
          char buf[64];
          auto r = std::to_chars(buf, buf + sizeof buf, v);
          return std::string(buf, r.ptr);
        }
      },
      value);
}

}  // namespace

Result<http::Client, http::TransportError> build_rest_client(std::optional<std::chrono::milliseconds> timeout) {
  auto d = context::deployment();
  http::ClientSettings s{.trust = http::Trust::pinned_only,
                         .https_only = true,
                         .title_case_headers = true,
                         .http1_only = true,
                         .tls12_minimum = true,
                         .reuse_connections = false,
                         .timeout = timeout};
  return http::build_client(s, d->pinned_certificates, "");
}

Result<http::Client, http::TransportError> build_pinned_http_client() {
  auto d = context::deployment();
  http::ClientSettings s{.trust = http::Trust::pinned_and_public,
                         .https_only = true,
                         .title_case_headers = true,
                         .http1_only = true,
                         .tls12_minimum = true,
                         .reuse_connections = false};
  return http::build_client(s, d->pinned_certificates, d->public_roots_file);
}

http::Client default_http_client() {
  auto d = context::deployment();
  auto client = http::build_client(http::ClientSettings{}, "", d->system_roots_file);
  // Without pinned certificates nothing of the build can fail.
  return client ? std::move(*client) : http::Client{};
}

Result<std::string> build_authorization_header(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return fail("Error creating Authorization header: failed to parse header value");
    }
  }
  return std::string(value);
}

QueryMap build_query_map(std::optional<QueryPairs> pairs) {
  QueryMap map;
  if (!pairs) return map;
  for (auto& [name, value] : *pairs) map.insert_or_assign(std::move(name), std::move(value));
  return map;
}

std::string append_query(std::string url, const QueryMap& query) {
  if (query.empty()) return url;
  auto fragment = url.find('#');
  std::string tail;
  if (fragment != std::string::npos) {
    tail = url.substr(fragment);
    url.resize(fragment);
  }
  auto q = url.find('?');
  if (q == std::string::npos) {
    url += '?';
  } else if (q + 1 < url.size() && url.back() != '&') {
    url += '&';
  }
  bool first = true;
  for (const auto& [name, value] : query) {
    if (!first) url += '&';
    first = false;
    url += form_encode(name);
    url += '=';
    url += form_encode(query_text(value));
  }
  return url + tail;
}

}  // namespace kovraplus::api
