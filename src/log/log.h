// Logging: one facility, messages tagged with the module path of their origin ("kovraplus::api").
// Any thread may log. Before log::init runs, messages go to standard output only.
#pragma once

#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovraplus::log {

enum class Level { Trace, Debug, Info, Warn, Error, Off };

struct Settings {
  Level base = Level::Info;
  // Overrides of the base level by target prefix ("kovraplus::nats" also covers "kovraplus::nats::x").
  std::vector<std::pair<std::string, Level>> targets;
  bool to_stdout = true;
  std::filesystem::path file;  // empty: no file output
  std::size_t file_limit = 40000;
};

// The settings the program runs with: base Info, the framework's own target at Error, the transports'
// noisy targets off, the market-data client and HTTP/2 at Info, file "kovraplus.log" in log_dir.
Settings program_settings(const std::filesystem::path& log_dir);

// Installs the outputs and levels. Called once by the run routine; tests may call it again.
void init(const Settings& settings);

// The logger of one target; created on first use with the level its target resolves to.
spdlog::logger& get(std::string_view target);

// Replaces JWTs, bearer tokens and password-like fields in a message by "***".
std::string mask_secrets(std::string_view message);

}  // namespace kovraplus::log
