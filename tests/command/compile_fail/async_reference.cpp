// Must not compile: a coroutine body would keep a reference into the row's reading.
#include <string>

#include "command/row.h"

namespace kovraplus::command {
asio::awaitable<bool> body(const std::string& clientCode) {
  co_return clientCode.empty();
}
constexpr auto TABLE = table({
    ASYNC("get_account_cash_position", body, Arg<std::string>{"clientCode"}),
});
const void* keep = &TABLE;
}  // namespace kovraplus::command
