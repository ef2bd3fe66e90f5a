// The row of a declarative REST command (command/rest.h):
//
//   REST("get_order_list_stock", GET_ORDER_LIST_STOCK, Arg<string>{"clientCode"}),
//
// The generic body is instantiated per row; the build stops when a path slot, query pair or body
// entry names no argument of the row, or a path slot names an optional or JSON argument.
// Only table files include this header (it includes command/row.h).
#pragma once

#include <array>
#include <tuple>

#include "command/rest.h"
#include "command/row.h"

namespace kovraplus::command::detail {

// Never defined: reaching one while the compiler builds a table stops the build with its name.
void rest_path_slot_names_no_argument_of_the_row();
void rest_path_slot_is_not_closed();
void rest_path_slot_has_an_unknown_encoder();
void rest_path_slot_takes_a_required_text_or_integer();
void rest_query_pair_names_no_argument_of_the_row();
void rest_body_names_no_argument_of_the_row();
void rest_endpoint_has_no_answer();
void rest_given_body_is_sent_by_a_function();

consteval const ArgInfo* find_arg(std::span<const ArgInfo> args, std::string_view key) {
  for (const ArgInfo& a : args) {
    if (a.type != ArgType::state && a.key == key) return &a;
  }
  return nullptr;
}

consteval void check_endpoint(const rest::Endpoint& e, std::span<const ArgInfo> args) {
  if (e.answer == nullptr) rest_endpoint_has_no_answer();
  if (e.body.kind == rest::BodyKind::given) rest_given_body_is_sent_by_a_function();
  std::string_view path = e.path;
  for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    std::size_t close = path.find('}', open);
    if (close == std::string_view::npos) {
      rest_path_slot_is_not_closed();
      return;
    }
    std::string_view slot = path.substr(open + 1, close - open - 1);
    std::string_view key = slot.substr(0, slot.find(':'));
    if (slot.size() > key.size()) {
      std::string_view encoder = slot.substr(key.size() + 1);
      if (encoder != "segment" && encoder != "alnum" && encoder != "form" && encoder != "query") {
        rest_path_slot_has_an_unknown_encoder();
      }
    }
    const ArgInfo* a = find_arg(args, key);
    if (!a) {
      rest_path_slot_names_no_argument_of_the_row();
      return;
    }
    bool fits = a->type == ArgType::text || a->type == ArgType::int32 || a->type == ArgType::int64 ||
                a->type == ArgType::uint8 || a->type == ArgType::uint32;
    if (!fits || a->optional) rest_path_slot_takes_a_required_text_or_integer();
  }
  for (const rest::QueryPair& q : e.query) {
    if (q.name && !q.fixed && !find_arg(args, q.argument())) rest_query_pair_names_no_argument_of_the_row();
  }
  for (const char* entry : e.body.args) {
    if (entry && !rest::body_member(entry).fixed && !find_arg(args, rest::body_member(entry).argument))
      rest_body_names_no_argument_of_the_row();
  }
}

template <const rest::Endpoint& E, class L, class... T>
asio::awaitable<Answer> rest_body(Ctx& ctx, T... values) {
  const std::array<rest::Value, sizeof...(T)> v{rest::value_of(values)...};
  co_return co_await rest::execute(ctx.app(), E, RowArgs<L>::info, v);
}

template <const rest::Endpoint& E, class L, class Args>
struct RestBody;
template <const rest::Endpoint& E, class L, class... A>
struct RestBody<E, L, std::tuple<A...>> {
  static constexpr auto fn = &rest_body<E, L, typename Slot<A>::type...>;
};

template <const rest::Endpoint& E, class L>
consteval Command rest_row(std::string_view name, L l) {
  check_endpoint(E, RowArgs<L>::info);
  return row<Kind::async, RestBody<E, L, typename RowArgs<L>::Args>::fn>(name, l);
}

}  // namespace kovraplus::command::detail

#define REST(name, endpoint, ...) \
  ::kovraplus::command::detail::rest_row<endpoint>(name, [] { return ::std::tuple{__VA_ARGS__}; })
