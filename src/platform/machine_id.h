// The machine's identity: the systemd/D-Bus machine id, the value that stays with one installation.
// Threads: any (reads a small file; callers on the runtime use the blocking pool).
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace kovraplus::platform {

// <root>/etc/machine-id, or <root>/var/lib/dbus/machine-id when that is missing or empty, with
// white space trimmed at both ends. Fails with the reading's text when neither gives a value, or
// when the value is not valid UTF-8.
Result<std::string> read_machine_guid(const std::filesystem::path& root = "/");

}  // namespace kovraplus::platform
