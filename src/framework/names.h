// Names the page and the framework share: window labels and event names.
#pragma once

#include <string_view>

namespace kovraplus::framework {

// Letters and digits of any alphabet, "-", "/", ":" and "_"; the text must be valid UTF-8.
bool is_valid_name(std::string_view name);

}  // namespace kovraplus::framework
