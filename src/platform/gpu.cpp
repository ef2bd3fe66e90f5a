/*
 * Looks at the environment first and the render nodes second; a single node that the process may
 * both read and write settles that a GPU draws.
 */
#include "platform/gpu.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace kovraplus::platform {

bool software_rendering_only(const std::filesystem::path& dri) {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty, "0" and "false" leave the decision to the nodes; any other text, "1" and "no"
  // alike, forces the answer true.
  if (forced && *forced && std::string(forced) != "0" && std::string(forced) != "false") return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with("renderD")) continue;
    if (::access(it->path().c_str(), R_OK | W_OK) == 0) return false;
  }
  return true;
}

}  // namespace kovraplus::platform
