// Loading of a ".env" file into the process environment at start.
#pragma once

#include <filesystem>
#include <optional>

namespace kovraplus::app {

// The first ".env" in `start` or its nearest parent directory that has one.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Puts each NAME=VALUE of the nearest ".env" into the environment, keeping a variable that is
// already set to valid UTF-8 text. A missing or unreadable file changes nothing and says nothing.
// Returns the file that was read.
std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start);

}  // namespace kovraplus::app
