// Log lines captured in tests.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace kovraplus::test {

// Keeps the message text of every line of the targets it is installed on.
class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back("[" + std::string(msg.logger_name.data(), msg.logger_name.size()) + "] " +
                     std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// The lines the installed targets write from this capture's construction on, at debug level and up.
// Install a target once, before anything of the process logs to it, since a logger's sink list
// must not change while other threads log.
class LogCapture {
 public:
  static void install(std::initializer_list<const char*> targets) {
    static std::mutex mutex;
    static std::set<std::string> done;
    std::lock_guard lock(mutex);
    for (const char* target : targets) {
      if (!done.insert(target).second) continue;
      auto& logger = log::get(target);
      logger.sinks().push_back(sink());
      logger.set_level(spdlog::level::debug);
    }
  }
  explicit LogCapture(std::string_view target) : target_(target) { sink()->clear(); }
  // The lines of this capture's target, without the target itself.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string prefix = "[" + target_ + "] ";
    for (auto& line : sink()->lines()) {
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    }
    return out;
  }
  bool has(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  static std::shared_ptr<LineSink> sink() {
    static auto s = std::make_shared<LineSink>();
    return s;
  }
  std::string target_;
};

}  // namespace kovraplus::test
