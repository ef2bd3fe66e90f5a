/*
 * Finds the nearest ".env" by walking up from a directory, then applies it to the process
 * environment line by line. A line that parse_line cannot use is skipped and the rest still count.
 * Each entry is set before the next line is looked at, so of two lines with the same name the
 * first one holds once its value is valid UTF-8. setenv is not synchronized with readers in other
 * threads, so load_dotenv belongs before any are started.
 */
#include "app/dotenv.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/read_file.h"

namespace kovraplus::app {

namespace {

constexpr std::size_t DOTENV_LIMIT = std::size_t{1} << 20;

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // n counts the continuation bytes that must follow; 9 marks a byte that cannot start a
    // sequence. 0xE2 gives 2, a stray 0x80 gives 9.
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    // Also catches a sequence cut off by the end, before s[i + k] could read past it: a lone 0xC3
    // gives 0 + 1 >= 1.
    if (n == 9 || i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool valid_name(std::string_view n) {
  if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  }
  return true;
}

// NAME=VALUE, optionally after "export "; values may be quoted ('…' literal, "…" with \n \" \\),
// unquoted values end at " #".
std::optional<std::pair<std::string, std::string>> parse_line(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (line.starts_with("export ")) line = trim(line.substr(7));
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  auto name = trim(line.substr(0, eq));
  if (!valid_name(name)) return std::nullopt;
  auto raw = trim(line.substr(eq + 1));
  std::string value;
  if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
    char q = raw.front();
    auto end = raw.find(q, 1);
    while (q == '"' && end != std::string_view::npos && raw[end - 1] == '\\') end = raw.find(q, end + 1);
    if (end == std::string_view::npos) return std::nullopt;
    // Whatever follows the closing quote is dropped: "a b" # x has end = 4 and leaves a b.
    auto inner = raw.substr(1, end - 1);
    if (q == '\'') {
      value = inner;
    } else {
      for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) {
          char e = inner[++i];
          // \t gives a tab, and any other escaped character stands for itself.
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          value += inner[i];
        }
      }
    }
  } else {
    // The blank is part of the match, so a#b stays whole while "a #b" gives "a"; without a match
    // npos takes the whole text.
    auto hash = raw.find(" #");
    value = trim(raw.substr(0, hash));
  }
  return std::pair{std::string(name), std::move(value)};
}

}  // namespace

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  std::error_code ec;
  auto dir = std::filesystem::absolute(start, ec);
  if (ec) return std::nullopt;
  while (true) {
    auto candidate = dir / ".env";
    // With `ec` an unreadable directory counts as having no file instead of throwing, and the walk
    // goes on.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    // The root is its own parent; without this comparison the loop would not end there.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start) {
  auto path = find_dotenv(start);
  if (!path) return std::nullopt;
  // Read close-on-exec: a program started meanwhile must not inherit the file.
  auto text = platform::read_bounded_file(*path, DOTENV_LIMIT);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    // On a last line without a newline, npos + 1 would wrap to 0 and the same text would be read
    // forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    auto entry = parse_line(line);
    if (!entry) continue;
    const char* existing = std::getenv(entry->first.c_str());
    // A variable set to the empty string counts as set and is kept.
    if (existing && valid_utf8(existing)) continue;
    ::setenv(entry->first.c_str(), entry->second.c_str(), 1);
  }
  return path;
}

}  // namespace kovraplus::app
