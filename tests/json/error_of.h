// The reader's message for a text that does not decode as T, or "<decoded>".
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace kovraplus::json::testing {

template <class T>
std::string error_of(std::string_view text) {
  auto r = decode<T>(text);
  return r ? std::string("<decoded>") : r.error().message;
}

}  // namespace kovraplus::json::testing
