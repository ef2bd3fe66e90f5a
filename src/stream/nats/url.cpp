/*
 * Splits a ws or wss URL into what a connection needs: TLS or not, host, port, Host field and
 * request target. The first check that fails returns its error, so a caller never sees a
 * half-filled result.
 */
#include "stream/nats/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace kovraplus::stream::nats {

Result<ServerUrl> parse_server_url(std::string_view text) {
  if (text.empty()) return fail("invalid server URL: empty");
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return fail("invalid server URL: " + parsed.error().message());
  const boost::urls::url_view& u = *parsed;
  ServerUrl out;
  if (u.scheme() == "wss") {
    out.tls = true;
  } else if (u.scheme() != "ws") {
    return fail("invalid server URL: scheme must be ws or wss");
  }
  if (!u.has_authority() || u.host_address().empty()) return fail("invalid server URL: no host");
  if (u.has_userinfo()) return fail("invalid server URL: user information is not supported");
  out.host = std::string(u.host_address());
  if (u.has_port()) {
    unsigned long port = 0;
    for (char c : u.port()) {
      port = port * 10 + static_cast<unsigned long>(c - '0');
      // Stops before a long digit string can overflow: 655360 leaves the loop at 65536, its fifth
      // digit.
      if (port > 65535) break;
    }
    // A colon with no digits after it counts as a port here and is refused, not replaced by the
    // default.
    if (u.port().empty() || port == 0 || port > 65535) return fail("invalid server URL: bad port");
    out.port = static_cast<std::uint16_t>(port);
  } else {
    out.port = out.tls ? 443 : 80;
  }
  // Unlike host, this keeps IPv6 brackets and an explicit port.
  out.host_header = std::string(u.encoded_host_and_port());
  out.target = std::string(u.encoded_path());
// GCC 12 at -O3 reports an overlapping copy inside the inlined assignment of a one-character
// literal to a string (its bug 105329, a false positive): the literal and the string never overlap.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (out.target.empty()) out.target = "/";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (u.has_query()) out.target.append("?").append(std::string(u.encoded_query()));
  return out;
}

}  // namespace kovraplus::stream::nats
