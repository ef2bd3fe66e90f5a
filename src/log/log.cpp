/*
 * Hands out one spdlog logger per target and sends the messages of all of them to a shared list of
 * sinks. A process-wide registry keeps the settings, the sinks and the loggers behind one mutex:
 * init replaces the first two and pushes them into loggers that already exist, while get builds a
 * new logger from whatever is set at that moment, so the two may run in either order. Each sink
 * has its own LineFormatter, which passes the message text through mask_secrets while building the
 * line, so what that function recognises is replaced before standard output or the size-limited
 * file receives it.
 */
#include "log/log.h"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "common/private_files.h"

namespace kovraplus::log {

namespace {

spdlog::level::level_enum to_spdlog(Level l) {
  switch (l) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Off: return spdlog::level::off;
  }
  return spdlog::level::info;
}

const char* level_name(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    case spdlog::level::err: return "ERROR";
    // Level has no critical, so spdlog's critical shares the label of err.
    case spdlog::level::critical: return "ERROR";
    default: return "OFF";
  }
}

// [2026-01-31][09:05:07][kovraplus::nats][INFO] message
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    std::time_t t = std::chrono::system_clock::to_time_t(msg.time);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) gmtime_r(&t, &tm);
    char stamp[80];
    // tm counts years from 1900 and months from 0: 126 and 0 print as 2026-01.
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d][", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    dest.append(std::string_view(stamp));
    dest.append(msg.logger_name.begin(), msg.logger_name.end());
    dest.push_back(']');
    dest.push_back('[');
    dest.append(std::string_view(level_name(msg.level)));
    dest.append(std::string_view("] "));
    // The payload already has its arguments substituted, so a secret passed as an argument is
    // masked too. The logger name above is written as it is.
    auto masked = mask_secrets(std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(masked.data(), masked.data() + masked.size());
    dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

// Keeps one file of at most `limit` bytes: the write that would pass the limit deletes the file and
// starts a new one with that message. A single message over the limit still goes whole into an
// empty file.
class LimitedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LimitedFileSink(std::filesystem::path path, std::size_t limit) : path_(std::move(path)), limit_(limit) {
    if (path_.has_parent_path()) make_private_folders(path_.parent_path());
    open();
  }
  ~LimitedFileSink() override {
    if (file_) std::fclose(file_);
  }

 protected:
  // base_sink calls this and flush_ with its mutex held, and that lock is what guards file_ and
  // size_. Neither may log through this sink, which would take the same mutex again.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // With a limit of 40000 and 39950 bytes in the file, a 50-byte line makes exactly 40000 and is
    // appended, while a 60-byte line makes 40010 and starts the file over.
    if (size_ > 0 && size_ + line.size() > limit_) {
      if (file_) std::fclose(file_);
      file_ = nullptr;
      std::error_code ec;
      std::filesystem::remove(path_, ec);
      open();
    }
    if (!file_) return;
    size_ += std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  void open() {
    // The log tells what the user did: for the user alone, and not handed to child processes.
    size_ = 0;
    int fd = open_private_file(path_, O_WRONLY | O_APPEND);
    if (fd < 0) return;
    file_ = ::fdopen(fd, "ab");
    // fdopen takes over the descriptor only when it succeeds; after a failure it must still be
    // closed here.
    if (!file_) {
      ::close(fd);
      return;
    }
    if (file_) {
      // Whatever the file already holds counts towards the limit, so size_ starts from its length
      // and not from zero.
      std::fseek(file_, 0, SEEK_END);
      long pos = std::ftell(file_);
      size_ = pos > 0 ? static_cast<std::size_t>(pos) : 0;
    }
  }

  std::filesystem::path path_;
  std::size_t limit_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};

// The mutex guards the other three members. Loggers are added but never erased, because get hands
// out plain references to them. std::less<> lets the map be searched with a string_view without
// building a string.
struct Registry {
  std::mutex mutex;
  Settings settings;
  std::vector<spdlog::sink_ptr> sinks;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

// The first call creates the registry with a standard output sink, which serves the loggers until
// init runs. The language makes initialising a local static thread-safe, so concurrent first calls
// receive the same object.
Registry& registry() {
  static Registry* r = [] {
    auto* reg = new Registry;  // lives to the end of the process; loggers may run during exit
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(std::make_unique<LineFormatter>());
    reg->sinks.push_back(out);
    return reg;
  }();
  return *r;
}

// The longest matching prefix decides, whatever its place in the list; between equal prefixes the
// later entry wins. Without a match the base level stays.
Level resolve(const Settings& s, std::string_view target) {
  Level level = s.base;
  std::size_t best = 0;
  for (auto& [prefix, l] : s.targets) {
    // Asking for "::" after the prefix stops an override for "kovraplus::http" from also covering
    // "kovraplus::http2".
    bool match = target == prefix || (target.starts_with(prefix) && target.substr(prefix.size()).starts_with("::"));
    if (match && prefix.size() >= best) {
      best = prefix.size();
      level = l;
    }
  }
  return level;
}

bool iequals_any(std::string_view key, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (key.size() != n.size()) continue;
    bool eq = true;
    for (std::size_t i = 0; i < n.size() && eq; ++i) {
      eq = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(n[i]));
    }
    if (eq) return true;
  }
  return false;
}

// Only the key is lowered before comparing, so part must be given in lower case.
bool icontains(std::string_view key, std::string_view part) {
  if (part.size() > key.size()) return false;
  for (std::size_t i = 0; i + part.size() <= key.size(); ++i) {
    bool eq = true;
    for (std::size_t j = 0; j < part.size() && eq; ++j) {
      eq = std::tolower(static_cast<unsigned char>(key[i + j])) == part[j];
    }
    if (eq) return true;
  }
  return false;
}

// The longer words match anywhere in the key, so "access_token" and "newPassword" count. The short
// names must be the whole key, or "shipping" would count because of "pin".
bool secret_key(std::string_view key) {
  return icontains(key, "password") || icontains(key, "passwd") || icontains(key, "secret") ||
         icontains(key, "token") || iequals_any(key, {"pin", "newpin", "oldpin", "authorization", "otp"});
}

bool b64url(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '='; }
bool token_char(char c) { return b64url(c) || c == '.' || c == '+' || c == '/' || c == '~'; }

}  // namespace

// One pass from left to right that tries three patterns at each position: JWT, bearer token,
// secret-named field. The first two must come before the third, because that step consumes a whole
// word and would carry the scan past their start. Text that fits no pattern is copied unchanged.
std::string mask_secrets(std::string_view m) {
  constexpr std::string_view MASK = "***";
  std::string out;
  out.reserve(m.size());
  std::size_t i = 0;
  while (i < m.size()) {
    // A JWT: three base64url segments, the header starting with "eyJ".
    if (m.substr(i).starts_with("eyJ") && (i == 0 || !b64url(m[i - 1]))) {
      std::size_t j = i, dots = 0;
      while (j < m.size() && (b64url(m[j]) || m[j] == '.')) dots += m[j++] == '.';
      // "eyJa.eyJb.c" has two dots and becomes "***". With fewer dots the text is treated as an
      // ordinary word below.
      if (dots >= 2) {
        out += MASK;
        i = j;
        continue;
      }
    }
    // "Bearer <token>"
    if ((m[i] == 'B' || m[i] == 'b') && icontains(m.substr(i, 7), "bearer ") && (i == 0 || !b64url(m[i - 1]))) {
      std::size_t j = i + 7;
      while (j < m.size() && m[j] == ' ') ++j;
      std::size_t k = j;
      while (k < m.size() && token_char(m[k])) ++k;
      // The word and its spaces are kept, so "Bearer abc" gives "Bearer ***". With nothing after
      // the spaces there is no token to hide.
      if (k > j) {
        out.append(m.substr(i, j - i));
        out += MASK;
        i = k;
        continue;
      }
    }
    // A secret-named field: "key": "value", key=value, key: value
    if (std::isalpha(static_cast<unsigned char>(m[i])) && (i == 0 || !(std::isalnum(static_cast<unsigned char>(m[i - 1])) || m[i - 1] == '_'))) {
      std::size_t j = i;
      while (j < m.size() && (std::isalnum(static_cast<unsigned char>(m[j])) || m[j] == '_' || m[j] == '-')) ++j;
      std::string_view key = m.substr(i, j - i);
      if (secret_key(key)) {
        std::size_t k = j;
        // In JSON the key's closing quote stands between the name and the colon.
        if (k < m.size() && m[k] == '"') ++k;
        while (k < m.size() && m[k] == ' ') ++k;
        if (k < m.size() && (m[k] == ':' || m[k] == '=')) {
          ++k;
          while (k < m.size() && m[k] == ' ') ++k;
          std::size_t v = k;
          if (v < m.size() && m[v] == '"') {
            std::size_t e = v + 1;
            while (e < m.size() && m[e] != '"') e += m[e] == '\\' ? 2 : 1;
            // A backslash steps over two characters, so an escaped quote does not end the value.
            // If the message is cut off right after a backslash, that step passes the end and has
            // to be pulled back.
            if (e > m.size()) e = m.size();
            out.append(m.substr(i, v + 1 - i));
            out += MASK;
            // The closing quote is not consumed here; the next round copies it, so "pin":"12"
            // becomes "pin":"***".
            i = e;
            continue;
          }
          std::size_t e = v;
          while (e < m.size() && !std::isspace(static_cast<unsigned char>(m[e])) && m[e] != '&' && m[e] != ',' &&
                 m[e] != ';' && m[e] != '}' && m[e] != ']')
            ++e;
          // "Authorization: Bearer <token>": the scheme word and its credentials go together.
          if (iequals_any(m.substr(v, e - v), {"bearer", "basic"})) {
            while (e < m.size() && m[e] == ' ') ++e;
            while (e < m.size() && token_char(m[e])) ++e;
          }
          // null, true and false reveal nothing secret and stay readable, as does an empty value.
          if (e > v && m.substr(v, e - v) != "null" && m.substr(v, e - v) != "true" && m.substr(v, e - v) != "false") {
            out.append(m.substr(i, v - i));
            out += MASK;
            i = e;
            continue;
          }
        }
      }
      // Copying the whole word at once keeps the scan from trying a key again in the middle of it.
      out.append(key);
      i = j;
      continue;
    }
    out += m[i++];
  }
  return out;
}

Settings program_settings(const std::filesystem::path& log_dir) {
  Settings s;
  s.base = Level::Info;
  s.targets = {
      {"kovraplus::framework", Level::Error},        // the desktop framework's own messages
      {"kovraplus::http::transport", Level::Off},   // HTTP transport
      {"kovraplus::http::util", Level::Off},        // its utility layer
      {"kovraplus::sql::query", Level::Off},        // the SQL layer's query log
      {"kovraplus::http::connection", Level::Off},  // the HTTP client's connection log
      {"kovraplus::nats::client", Level::Info},     // the market-data client
      {"kovraplus::http2", Level::Info},            // the HTTP/2 layer
  };
  s.to_stdout = true;
  s.file = log_dir / "kovraplus.log";
  s.file_limit = 40000;
  return s;
}

// Existing loggers are changed in place, so references obtained from get before this call stay
// valid and follow the new settings. The settings are stored as well, since get resolves the
// levels of later loggers from them.
void init(const Settings& settings) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.settings = settings;
  // This drops only the registry's share of the old sinks; a sink, and its open file, lives on
  // until the loop below has replaced the list in the last logger holding it.
  r.sinks.clear();
  if (settings.to_stdout) {
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(std::make_unique<LineFormatter>());
    r.sinks.push_back(out);
  }
  if (!settings.file.empty()) {
    auto file = std::make_shared<LimitedFileSink>(settings.file, settings.file_limit);
    file->set_formatter(std::make_unique<LineFormatter>());
    r.sinks.push_back(file);
  }
  for (auto& [target, logger] : r.loggers) {
    logger->sinks() = r.sinks;
    logger->set_level(to_spdlog(resolve(settings, target)));
  }
}

spdlog::logger& get(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it == r.loggers.end()) {
    auto logger = std::make_shared<spdlog::logger>(std::string(target), r.sinks.begin(), r.sinks.end());
    logger->set_level(to_spdlog(resolve(r.settings, target)));
    // Flushing at the lowest level means that each message that passes the logger's level is
    // flushed at once.
    logger->flush_on(spdlog::level::trace);
    it = r.loggers.emplace(std::string(target), std::move(logger)).first;
  }
  return *it->second;
}

}  // namespace kovraplus::log
