// The built-in trusted certificates: the bundle's PEM blocks read into certificates.
// Threads: any.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kovraplus::api {

struct Certificate {
  std::string pem;  // the block as read, every line ending in "\n"
  std::string der;  // its DER bytes
};

// Reads every CERTIFICATE block of `bundle` in order; text outside blocks is ignored. A block that is
// not UTF-8, not base64 or not a certificate fails the whole read with "failed to load all cert".
Result<std::vector<Certificate>> load_pinned_certificates(std::string_view bundle);

}  // namespace kovraplus::api
