#include "api/headers.h"

#include "common/text.h"
#include "context/app_context.h"
#include "context/deployment.h"
#include "platform/device_info.h"
#include "platform/machine_id.h"
#include "store/session_cache.h"

namespace kovraplus::api {

namespace {

constexpr std::string_view PRODUCT = "Kovra Plus Desktop";

// Firmware strings may hold control bytes, which no header value may carry.
std::string field_safe(std::string text) {
  for (char& c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) c = ' ';
  }
  return text;
}

std::string series() {
  return field_safe(platform::device_info_or_unknown().series);
}

std::string machine_id() {
  auto id = platform::read_machine_guid();
  return id ? field_safe(*id) : std::string();
}

// The device headers in the gateway's order. A name `given` holds takes its value from there, and
// the device record is read only for what it lacks (the user agent always names the record's series).
void insert_device_headers(HeaderMap& h, const HeaderMap& given) {
  std::optional<std::string> device_series;
  auto read_series = [&device_series]() -> const std::string& {
    if (!device_series) device_series = series();
    return *device_series;
  };
  auto put = [&](std::string_view name, auto value) {
    auto held = given.get(name);
    h.insert(name, held ? std::move(*held) : std::string(value()));
  };
  put("device-series", read_series);
  put("device_id", machine_id);
  put("device-type", [] { return "DESKTOP"; });
  put("app-version", [] { return context::VERSION; });
  put("source", [] { return "KPLUS"; });
  put("user-agent", [&read_series] { return api_user_agent(read_series()); });
}

// The gateway's set with the call's own over it: a name of the set keeps its place and takes the
// call's value, the call's other headers follow in their order.
HeaderMap gateway_headers(const HeaderMap& own, AccessTokens tokens) {
  HeaderMap h;
  insert_device_headers(h, own);
  h.insert("accept", "application/json");
  h.insert("authorization", "Bearer " + tokens.app_token);
  if (tokens.user_token) h.insert("accessToken", std::move(*tokens.user_token));
  for (const auto& [name, value] : own.entries()) h.insert(name, value);
  return h;
}

}  // namespace

void HeaderMap::insert(std::string_view name, std::string value) {
  std::string key = text::to_ascii_lower(name);
  for (auto& [n, v] : entries_) {
    if (n == key) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<std::string> HeaderMap::get(std::string_view name) const {
  std::string key = text::to_ascii_lower(name);
  for (const auto& [n, v] : entries_) {
    if (n == key) return v;
  }
  return std::nullopt;
}

asio::awaitable<AccessTokens> get_access_tokens(const framework::App& app, bool with_user_token) {
  AccessTokens tokens;
  auto app_token = co_await store::get_app_access_token(app);
  if (app_token) tokens.app_token = std::move(*app_token);
  if (with_user_token) {
    auto user = co_await store::get_user_access_token(app);
    tokens.user_token = user ? std::move(*user) : "Cannot access access token: " + user.error().message;
  }
  co_return tokens;
}

std::string api_user_agent(std::string_view device_series) {
  std::string ua(PRODUCT);
  ua += " x86_64 windows ";
  ua += context::PACKAGE_NAME;
  ua += ' ';
  ua += context::VERSION;
  ua += ' ';
  ua += device_series;
  return ua;
}

asio::awaitable<HeaderMap> build_request_headers(const framework::App& app, bool with_user_token) {
  AccessTokens tokens = co_await get_access_tokens(app, with_user_token);
  co_return gateway_headers(HeaderMap(), std::move(tokens));
}

asio::awaitable<HeaderMap> gateway_request_headers(const framework::App& app, bool with_user_token,
                                                   const HeaderMap& own) {
  AccessTokens tokens = co_await get_access_tokens(app, with_user_token);
  HeaderMap h = gateway_headers(own, std::move(tokens));
  h.insert("public-key-pins", context::deployment(app)->public_key_pins);
  co_return h;
}

asio::awaitable<HeaderMap> default_api_headers(HeaderMap extra, const framework::App& app) {
  HeaderMap h;
  insert_device_headers(h, extra);
  for (auto& [name, value] : extra.entries()) {
    if (!h.contains(name)) h.insert(name, std::move(value));
  }
  h.insert("public-key-pins", context::deployment(app)->public_key_pins);
  co_return h;
}

}  // namespace kovraplus::api
