// Must not compile: a REST row cannot send a body that a command's function builds.
#include "command/rest_row.h"

namespace kovraplus::command {
inline constexpr rest::Endpoint BULK{.method = rest::Method::post,
                                     .path = "bulk",
                                     .body = {.kind = rest::BodyKind::given},
                                     .answer = rest::untyped};
constexpr auto TABLE = table({
    REST("post_bulk_things", BULK, Arg<std::string>{"clientCode"}),
});
}  // namespace kovraplus::command
