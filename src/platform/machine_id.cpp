/*
 * Tries two files in turn and returns the first trimmed text that is not empty, holding on to the
 * first failure for the message when neither serves.
 */
#include "platform/machine_id.h"

#include <glib.h>

#include "platform/read_file.h"

namespace kovraplus::platform {

namespace {

// A machine id is 32 hex digits and a line feed; anything near this size is not one.
constexpr std::size_t MACHINE_ID_LIMIT = 4096;

std::string trim(std::string_view s) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

Result<std::string> read_machine_guid(const std::filesystem::path& root) {
  std::string first_error;
  for (const char* relative : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
    auto path = root / relative;
    auto text = read_bounded_file(path, MACHINE_ID_LIMIT);
    if (!text) {
      // The first reason is kept, so a missing etc/machine-id is what the caller reads about even
      // if the second file fails in another way.
      if (first_error.empty()) first_error = text.error().message;
      continue;
    }
    auto id = trim(*text);
    if (id.empty()) {
      if (first_error.empty()) first_error = path.string() + ": the file is empty";
      continue;
    }
    // Bad UTF-8 ends the search at once instead of moving on to the second file. With the length
    // given, a NUL byte inside the id counts as invalid too.
    if (!g_utf8_validate(id.data(), static_cast<gssize>(id.size()), nullptr)) {
      return fail(path.string() + ": the machine id is not valid UTF-8");
    }
    return id;
  }
  return fail("The machine id cannot be read: " + first_error);
}

}  // namespace kovraplus::platform
