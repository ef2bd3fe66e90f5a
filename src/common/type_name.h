// The unqualified name of a type without its template arguments ("Envelope" for
// kovraplus::api::Envelope<X>), as messages and argument lists name records. Compile time; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kovraplus {

template <class T>
constexpr std::string_view type_name() {
  std::string_view p = __PRETTY_FUNCTION__;
  std::size_t b = p.find("T = ") + 4;
  std::string_view full = p.substr(b, p.find_first_of(";]", b) - b);
  full = full.substr(0, full.find('<'));
  std::size_t colon = full.rfind("::");
  return colon == std::string_view::npos ? full : full.substr(colon + 2);
}

}  // namespace kovraplus
