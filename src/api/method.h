// The request methods of the program's own calls, from a REST descriptor down to the HTTP core.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace kovraplus::api::http {

enum class Method : std::uint8_t { get, post, put, del };

// "GET", "POST", "PUT", "DELETE".
constexpr std::string_view method_name(Method method) {
  switch (method) {
    case Method::get:
      return "GET";
    case Method::post:
      return "POST";
    case Method::put:
      return "PUT";
    case Method::del:
      return "DELETE";
  }
  return "GET";
}

}  // namespace kovraplus::api::http
