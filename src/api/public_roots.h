// The public root authorities the authentication client trusts beside the built-in certificates:
// built into the program, so authorities added to the machine's own store do not extend it.
// Threads: any.
#pragma once

#include <string_view>

namespace kovraplus::api {

// PEM blocks of the public roots, one after another. Generated at build time.
std::string_view public_root_certificates();

}  // namespace kovraplus::api
