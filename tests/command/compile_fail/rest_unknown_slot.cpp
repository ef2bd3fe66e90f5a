// Must not compile: a path slot names no argument of the row.
#include "command/rest_row.h"

namespace kovraplus::command {
inline constexpr rest::Endpoint LIST{.path = "list/{clientCode}", .answer = rest::untyped};
constexpr auto TABLE = table({
    REST("get_order_list_stock", LIST, Arg<std::string>{"client"}),
});
}  // namespace kovraplus::command
