/*
 * Builds the program's HTTP clients and the text that goes into their requests. The REST client is
 * cached per application and rebuilt when the installed deployment changes, while the other two
 * are built anew on each call. On the request side, name and value pairs become an ordered map,
 * which is then form-encoded onto a URL.
 */
#include "api/client.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "api/environment.h"
#include "api/url_encode.h"
#include "framework/app_state.h"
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
          // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot
          // run out of room.
          char buf[64];
          auto r = std::to_chars(buf, buf + sizeof buf, v);
          return std::string(buf, r.ptr);
        }
      },
      value);
}

// Both clients of the gateway: HTTPS only, TLS 1.2 or newer, HTTP/1.1 title-case names, a fresh
// connection per call.
http::ClientSettings gateway_settings(http::Trust trust) {
  return http::ClientSettings{.trust = trust,
                              .https_only = true,
                              .title_case_headers = true,
                              .http1_only = true,
                              .tls12_minimum = true,
                              .reuse_connections = false};
}

}  // namespace

namespace {

// Every REST call of an application trusts the same certificates, so they are parsed once per
// installed deployment rather than per call; a newly installed deployment gets a client of its own.
struct RestClientOfDeployment {
  std::mutex mutex;
  // Weak, so the cache does not keep a replaced deployment alive; once that one is gone, lock()
  // gives null, which never equals the current deployment.
  std::weak_ptr<const context::Deployment> deployment;
  std::optional<http::Client> client;
};

}  // namespace

Result<http::Client, http::TransportError> build_rest_client(const framework::App& app,
                                                             std::optional<std::chrono::milliseconds> timeout) {
  auto built = framework::shared_state<RestClientOfDeployment>(app);
  auto d = context::deployment(app);
  // Held through the build, so simultaneous first calls parse the certificates once and the later
  // ones find the finished client.
  std::lock_guard lock(built->mutex);
  if (!built->client || built->deployment.lock() != d) {
    auto client = http::build_client(gateway_settings(http::Trust::pinned_only), d->pinned_certificates, "");
    // A failed build leaves both cached fields as they were, so the next call tries again.
    if (!client) return fail(std::move(client).error());
    built->client = std::move(*client);
    built->deployment = d;
  }
  // The time-out is set on a copy, so one call's limit does not reach the cached client or other
  // calls.
  http::Client client = *built->client;
  client.settings.timeout = timeout;
  return client;
}

Result<http::Client, http::TransportError> build_pinned_http_client(const context::Deployment& deployment) {
  return http::build_client(gateway_settings(http::Trust::pinned_and_public), deployment.pinned_certificates,
                            deployment.public_roots_file);
}

http::Client default_http_client(const context::Deployment& deployment) {
  auto client = http::build_client(http::ClientSettings{}, "", deployment.system_roots_file);
  // Without pinned certificates nothing of the build can fail.
  return client ? std::move(*client) : http::Client{};
}

Result<std::string> build_authorization_header(std::string_view value) {
  for (unsigned char c : value) {
    // The bytes are read as unsigned, so those from 0x80 up pass instead of counting as negative.
    // CR and LF are refused, which keeps a value from starting another header line.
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
  // The query must come before the fragment, so the fragment is cut off and put back last:
  // "/p?a=1#top" with b=2 gives "/p?a=1&b=2#top".
  auto fragment = url.find('#');
  std::string tail;
  if (fragment != std::string::npos) {
    tail = url.substr(fragment);
    url.resize(fragment);
  }
  // Picks the separator: "/p" gets "?", "/p?a=1" gets "&", and "/p?" or "/p?a=1&" gets none
  // because it already ends in one.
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
