#include "framework/names.h"

#include <glib.h>

namespace kovraplus::framework {

bool is_valid_name(std::string_view name) {
  // JSON texts arrive as valid UTF-8; anything else is refused outright.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (!(g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

}  // namespace kovraplus::framework
