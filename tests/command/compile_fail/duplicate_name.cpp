// Must not compile: the table breaks a naming rule.
#include "command/row.h"

namespace kovraplus::command {
bool body() {
  return false;
}
constexpr auto TABLE = table({
    SYNC("is_dev", body),
    SYNC("is_dev", body),
});
}  // namespace kovraplus::command
