// The proxy behind the "ipo" and "tradingview" schemes: the frames of the e-IPO and chart sites
// reach their site through the core, with the user's token, the environment flag and a cookie jar
// of the core's own.
// Threads: any coroutine; the jar has its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "api/http.h"
#include "common/result.h"
#include "context/deployment.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

struct ProxyRequest {
  std::string method = "GET";
  std::string uri;
  http::Headers headers;  // in the frame's order; a name may repeat
  std::string body;
};

struct ProxyAnswer {
  std::uint16_t status = 200;
  http::Headers headers;
  std::string body;
};

// "https://host" of the site behind a scheme for an environment value; "" when there is none.
std::string proxy_origin(const context::Deployment& deployment, std::string_view scheme, std::int32_t environment);

// Forwards one frame request to origin + the request's path and query; the error's text is what
// the frame is answered with (500, text/plain).
asio::awaitable<Result<ProxyAnswer>> api_proxy_handler(framework::App app, ProxyRequest request,
                                                       const http::Client& client, std::string origin,
                                                       bool environment_flag);

// The application's jar: one value per cookie name, kept per site so one site's cookies never reach
// the other. An empty value removes the name.
void set_proxy_cookie(const framework::App& app, std::string_view origin, std::string name, std::string value);
// "name=value; name=value" of that site's cookies, "" when it has none.
std::string proxy_cookie_header(const framework::App& app, std::string_view origin);
// Empties the jar of every site (sign-out: the next user never sends this one's cookies).
void clear_proxy_cookies(const framework::App& app);

// The site's set-cookie value as the frame gets it: attributes Domain, Secure and SameSite dropped.
std::string rewrite_set_cookie(std::string_view value);

}  // namespace kovraplus::api
