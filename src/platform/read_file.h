// Reading the small text files of the system (/etc, /proc, /sys) with a bound on their size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace kovraplus::platform {

// The file's bytes, at most `limit` of them (a longer file is refused, not cut). Errors carry the
// path and the system's text: "/etc/machine-id: No such file or directory".
Result<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit);

// The system's text for an errno value.
std::string system_error_text(int code);

}  // namespace kovraplus::platform
