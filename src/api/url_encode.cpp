/*
 * Escapes text byte by byte for use in URLs, so a UTF-8 character of two bytes gives two "%XX"
 * groups. form_encode has its own loop, because there a blank turns into "+", "*" is kept and "~"
 * is escaped. The other encoders share percent_encode, whose flag decides whether the four
 * unreserved marks stay as they are.
 */
#include "api/url_encode.h"

namespace kovraplus::api {

std::string form_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high four bits pick the first digit, the low four the second: 0xE9 gives HEX[14] and
      // HEX[9], "%E9".
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

namespace {

// Every byte but ASCII letters and digits (and, with `unreserved`, "-", ".", "_", "~") as "%XX".
std::string percent_encode(std::string_view text, bool unreserved) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                (unreserved && (c == '-' || c == '.' || c == '_' || c == '~'));
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string encode_path_segment(std::string_view text) {
  std::string out = percent_encode(text, true);
  // "." and ".." are unreserved but still name other resources as whole segments.
  if (out == ".") return "%2E";
  if (out == "..") return "%2E%2E";
  return out;
}

std::string encode_query_component(std::string_view text) {
  return percent_encode(text, true);
}

std::string encode_alphanumeric(std::string_view text) {
  // With the flag off "." is escaped as well, so ".." needs no case of its own here.
  return percent_encode(text, false);
}

}  // namespace kovraplus::api
