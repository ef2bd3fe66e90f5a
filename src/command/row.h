// Rows of a command table, one line each:
//
//   SYNC("get_cargo_pkg_name", general::get_cargo_pkg_name),
//   ASYNC("get_account_cash_position", account::get_account_cash_position, Arg<std::string>{"clientCode"}),
//   ASYNC("nats_subscribe", stream::nats_subscribe, Arg<std::string>{"subject"}, State<NatsState>{}),
//
// The body takes (Ctx&, the arguments in row order) or just the arguments; a State<T> argument
// arrives as T&. A SYNC body runs on the main thread and returns its result. An ASYNC body runs on
// a runtime worker and returns asio::awaitable<R> (or a plain result); it takes its arguments by
// value, as the task outlives the reading. Results are turned into answers as command/answer.h says.
//
// Only table files include this header: it instantiates the readers and handlers of every row.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "command/command.h"

namespace kovraplus::command::detail {

template <class T>
struct StateRef {
  T* state = nullptr;
};

template <class A>
struct Slot;
template <class T>
struct Slot<Arg<T>> {
  using type = T;
};
template <class T>
struct Slot<State<T>> {
  using type = StateRef<T>;
};

template <class T>
bool read_slot(const Arg<T>*, const ArgRead& r, Ctx&, T& out) {
  if constexpr (fixed_arg<T>) {
    return read_arg(r, out);
  } else {
    return read_record_arg<T>(r, out);
  }
}

template <class T>
bool read_slot(const State<T>*, const ArgRead&, Ctx& ctx, StateRef<T>& out) {
  out.state = &ctx.state<T>();
  return true;
}

template <class T>
T&& pass(T& value) {
  return std::move(value);
}
template <class T>
T& pass(StateRef<T>& ref) {
  return *ref.state;
}

template <class T>
struct is_awaitable : std::false_type {};
template <class T>
struct is_awaitable<asio::awaitable<T>> : std::true_type {};

// A coroutine body must not hold references into the row's reading: only Ctx& and state (T&) may
// be references.
template <class F>
struct takes_arguments_by_value : std::true_type {};
template <class R, class... P>
struct takes_arguments_by_value<R (*)(P...)>
    : std::bool_constant<((!std::is_reference_v<P> ||
                           (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)) &&
                          ...)> {};

template <class Tuple>
struct Row;

template <class... A>
struct Row<std::tuple<A...>> {
  using Values = std::tuple<typename Slot<A>::type...>;

  // In row order; stops at the first failure.
  static bool read(const Command& c, const framework::InvokePayload& p, Ctx& ctx, Values& values,
                   std::string& error) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (read_slot(static_cast<const A*>(nullptr), ArgRead{p, c.name, c.args[I].key, error}, ctx,
                        std::get<I>(values)) &&
              ...);
    }
    (std::index_sequence_for<A...>{});
  }

  template <auto Fn>
  static constexpr bool with_ctx =
      std::is_invocable_v<decltype(Fn), Ctx&, decltype(pass(std::declval<typename Slot<A>::type&>()))...>;
  template <auto Fn>
  static constexpr bool without_ctx =
      std::is_invocable_v<decltype(Fn), decltype(pass(std::declval<typename Slot<A>::type&>()))...>;

  template <auto Fn>
  static decltype(auto) call(Ctx& ctx, Values& values) {
    return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
      if constexpr (with_ctx<Fn>) {
        return std::invoke(Fn, ctx, pass(std::get<I>(values))...);
      } else {
        return std::invoke(Fn, pass(std::get<I>(values))...);
      }
    }
    (std::index_sequence_for<A...>{});
  }
};

template <class R>
asio::awaitable<Answer> answer_task(asio::awaitable<R> task) {
  if constexpr (std::is_void_v<R>) {
    co_await std::move(task);
    co_return Answer::null();
  } else {
    co_return to_answer(co_await std::move(task));
  }
}

template <auto Fn, class Args>
Answer run_sync(const Command& c, const framework::InvokePayload& p, Ctx& ctx) {
  using R = Row<Args>;
  static_assert(R::template with_ctx<Fn> || R::template without_ctx<Fn>,
                "the body's parameters do not match the row's arguments");
  typename R::Values values{};
  std::string error;
  if (!R::read(c, p, ctx, values, error)) return Answer::error(error);
  using Out = decltype(R::template call<Fn>(ctx, values));
  static_assert(!is_awaitable<Out>::value, "a SYNC body returns its result, not a coroutine");
  if constexpr (std::is_void_v<Out>) {
    R::template call<Fn>(ctx, values);
    return Answer::null();
  } else {
    return to_answer(R::template call<Fn>(ctx, values));
  }
}

template <auto Fn, class Args>
Started start_async(const Command& c, const framework::InvokePayload& p, Ctx& ctx) {
  using R = Row<Args>;
  static_assert(R::template with_ctx<Fn> || R::template without_ctx<Fn>,
                "the body's parameters do not match the row's arguments");
  typename R::Values values{};
  std::string error;
  if (!R::read(c, p, ctx, values, error)) return Started{std::nullopt, Answer::error(error)};
  using Out = decltype(R::template call<Fn>(ctx, values));
  if constexpr (is_awaitable<Out>::value) {
    static_assert(takes_arguments_by_value<decltype(Fn)>::value,
                  "an ASYNC coroutine body takes its arguments by value (only Ctx& and state by reference)");
    if constexpr (std::is_same_v<Out, asio::awaitable<Answer>>) {
      return Started{R::template call<Fn>(ctx, values), {}};
    } else {
      return Started{answer_task(R::template call<Fn>(ctx, values)), {}};
    }
  } else if constexpr (std::is_void_v<Out>) {
    R::template call<Fn>(ctx, values);
    return Started{std::nullopt, Answer::null()};
  } else {
    return Started{std::nullopt, to_answer(R::template call<Fn>(ctx, values))};
  }
}

// The argument list of a row, kept in static storage for the row's entry.
template <class L>
struct RowArgs {
  using Args = decltype(L{}());
  static constexpr auto info =
      std::apply([](const auto&... a) { return std::array<ArgInfo, sizeof...(a)>{info_of(a)...}; }, L{}());
};

template <Kind K, auto Fn, class L>
consteval Command row(std::string_view name, L) {
  require_name(name);
  for (const ArgInfo& a : RowArgs<L>::info) {
    if (a.type != ArgType::state && a.key.empty()) command_argument_has_an_empty_key();
  }
  Command c;
  c.name = name;
  c.kind = K;
  c.args = RowArgs<L>::info;
  if constexpr (K == Kind::sync) {
    c.run = &run_sync<Fn, typename RowArgs<L>::Args>;
  } else {
    c.start = &start_async<Fn, typename RowArgs<L>::Args>;
  }
  return c;
}

}  // namespace kovraplus::command::detail

#define SYNC(name, fn, ...)                                                 \
  ::kovraplus::command::detail::row<::kovraplus::command::Kind::sync, &fn>( \
      name, [] { return ::std::tuple{__VA_ARGS__}; })
#define ASYNC(name, fn, ...)                                                 \
  ::kovraplus::command::detail::row<::kovraplus::command::Kind::async, &fn>( \
      name, [] { return ::std::tuple{__VA_ARGS__}; })
