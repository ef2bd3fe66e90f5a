// Request header sets: the gateway's (device headers, user agent, accept, tokens), the whole set one
// try of a gateway call sends, and the common set a direct call is completed with. Nothing is
// cached: every build reads the device record and the tokens afresh.
// Threads: any coroutine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

// Names kept in lower case, at most once; a name keeps the place of its first insertion and a
// later insert replaces its value there.
class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  void insert(std::string_view name, std::string value);
  std::optional<std::string> get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

struct AccessTokens {
  std::string app_token;                  // "" when none is held
  std::optional<std::string> user_token;  // read only when asked for
};
asio::awaitable<AccessTokens> get_access_tokens(const framework::App& app, bool with_user_token);

// "Kovra Plus Desktop x86_64 windows kovraplus <version> <series>".
std::string api_user_agent(std::string_view series);

// device-series, device_id, device-type, app-version, source, user-agent, accept, authorization
// and, when with_user_token, accessToken: each once, in the order they go out.
asio::awaitable<HeaderMap> build_request_headers(const framework::App& app, bool with_user_token);

// The set one try of a gateway call sends, built once for it: the set of build_request_headers with
// the call's own headers over it (a name of that set takes the call's value in its place, the
// others follow in their order), then public-key-pins. The senders build it again for the resend
// after a renewal, so that one carries the renewed tokens.
asio::awaitable<HeaderMap> gateway_request_headers(const framework::App& app, bool with_user_token,
                                                   const HeaderMap& own);

// device-series, device_id, device-type, app-version, source, user-agent (the extra set's value
// where it has one, so a set from build_request_headers is not read again), then the extra set's
// other entries in their order, then public-key-pins.
asio::awaitable<HeaderMap> default_api_headers(HeaderMap extra, const framework::App& app);

}  // namespace kovraplus::api
