// Must not compile: the body's parameters do not match the row's arguments.
#include <string>

#include "command/row.h"

namespace kovraplus::command {
bool body(std::int64_t page) {
  return page > 0;
}
constexpr auto TABLE = table({
    SYNC("pin_time_remaining", body, Arg<std::string>{"value"}),
});
const void* keep = &TABLE;
}  // namespace kovraplus::command
