// The OS values the page reads without a command, injected as a page script.
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "app/plugins/call.h"

namespace kovraplus::framework::plugins {

namespace {

// "en_US.UTF-8" -> "en-US"; nothing for the C and POSIX locales.
std::optional<std::string> locale_tag() {
  // The first variable that is set and not empty decides, even when it names C: LC_ALL=C with
  // LANG=de_DE.UTF-8 gives no locale.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string text(v);
    // Encoding and modifier are cut off, so "de_DE@euro" becomes "de_DE" and then "de-DE".
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
    for (char& c : text) {
      if (c == '_') c = '-';
    }
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::string os_page_script() {
  struct utsname u {};
  std::string arch = "unknown", release;
  if (::uname(&u) == 0) {
    arch = u.machine;
    release = u.release;
  }
  // One byte less than the buffer is offered, so the last zero remains as terminator even if a
  // long name is cut.
  std::array<char, 256> host{};
  std::string hostname = ::gethostname(host.data(), host.size() - 1) == 0 ? std::string(host.data()) : "";
  auto locale = locale_tag();

  std::string values = "{platform:\"linux\",family:\"unix\",type:\"linux\",exe_extension:\"\"";
  // json_string quotes and escapes the system's values, which become script source here.
  values += ",arch:" + json_string(arch);
  values += ",version:" + json_string(release);
  values += ",hostname:" + json_string(hostname);
  values += ",locale:" + (locale ? json_string(*locale) : std::string("null"));
  values += "}";
  // A second run on the same page returns early and leaves the frozen object in place.
  return "(function () {\n  var k = window.__KOVRAPLUS__;\n  if (!k || k.os) return;\n  k.os = "
         "Object.freeze(" +
         values + ");\n})();";
}

}  // namespace kovraplus::framework::plugins
