// A command entry and a table of them. The set is fixed when the program is built: tables are
// constant expressions, their names checked by the compiler against the naming rules, and a
// lookup reads the name in place and allocates nothing.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "command/answer.h"
#include "command/args.h"
#include "command/ctx.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::command {

// sync: runs on the main thread within the dispatch and answers at once.
// async: runs as a task on the shared runtime and answers when its body ends.
enum class Kind : std::uint8_t { sync, async };

inline constexpr std::size_t MIN_NAME_SIZE = 5;
inline constexpr std::size_t MAX_NAME_SIZE = 37;

// Names are 5 to 37 bytes of lower-case ASCII letters, digits and underscores, never 7 or 34 bytes
// long, and unique in their table.
enum class NameFault : std::uint8_t { none, too_short, too_long, forbidden_length, bad_character };

constexpr NameFault check_name(std::string_view name) {
  if (name.size() < MIN_NAME_SIZE) return NameFault::too_short;
  if (name.size() > MAX_NAME_SIZE) return NameFault::too_long;
  if (name.size() == 7 || name.size() == 34) return NameFault::forbidden_length;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return NameFault::bad_character;
  }
  return NameFault::none;
}

// What an asynchronous command's start gives: the body's task, or, when the arguments were
// refused or the body is not a coroutine, the final answer.
struct Started {
  std::optional<asio::awaitable<Answer>> task;
  Answer answer;
};

struct Command {
  std::string_view name;
  Kind kind = Kind::async;
  std::span<const ArgInfo> args;  // in reading order
  // sync: reads the arguments, runs the body and gives its answer.
  Answer (*run)(const Command&, const framework::InvokePayload&, Ctx&) = nullptr;
  // async: reads the arguments and builds the body's task (on a runtime worker).
  Started (*start)(const Command&, const framework::InvokePayload&, Ctx&) = nullptr;
};

// A read-only view of a table, sorted by name length, then name.
class CommandSet {
 public:
  constexpr CommandSet(std::span<const Command> sorted,
                       std::span<const std::uint16_t, MAX_NAME_SIZE + 2> first)
      : sorted_(sorted), first_(first) {}

  // The command of exactly this name (byte for byte), or null. Allocates nothing.
  const Command* find(std::string_view name) const noexcept;
  std::span<const Command> commands() const { return sorted_; }

 private:
  std::span<const Command> sorted_;
  // Commands of length n are sorted_[first_[n]] up to sorted_[first_[n + 1]].
  std::span<const std::uint16_t, MAX_NAME_SIZE + 2> first_;
};

template <std::size_t N>
struct CommandTable {
  std::array<Command, N> sorted{};
  std::array<std::uint16_t, MAX_NAME_SIZE + 2> first{};
  // Only for a table with static storage (a namespace-scope constexpr variable).
  constexpr CommandSet set() const { return CommandSet(sorted, first); }
};

namespace detail {
// Never defined: reaching one while the compiler builds a table stops the build with its name.
void command_name_is_shorter_than_5_bytes();
void command_name_is_longer_than_37_bytes();
void command_name_is_7_or_34_bytes_long();
void command_name_has_a_character_other_than_a_z_0_9_or_underscore();
void command_name_is_in_the_table_twice();
void command_argument_has_an_empty_key();

consteval void require_name(std::string_view name) {
  switch (check_name(name)) {
    case NameFault::none:
      return;
    case NameFault::too_short:
      command_name_is_shorter_than_5_bytes();
      return;
    case NameFault::too_long:
      command_name_is_longer_than_37_bytes();
      return;
    case NameFault::forbidden_length:
      command_name_is_7_or_34_bytes_long();
      return;
    case NameFault::bad_character:
      command_name_has_a_character_other_than_a_z_0_9_or_underscore();
      return;
  }
}

constexpr bool by_length_then_name(const Command& a, const Command& b) {
  return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
}
}  // namespace detail

// Builds a table from rows (command/row.h); stops the build when two rows share a name.
//   constexpr auto TABLE = table({ASYNC(...), SYNC(...), });
template <std::size_t N>
consteval CommandTable<N> table(const Command (&rows)[N]) {
  CommandTable<N> t;
  std::copy(rows, rows + N, t.sorted.begin());
  std::sort(t.sorted.begin(), t.sorted.end(), detail::by_length_then_name);
  for (std::size_t i = 1; i < N; ++i) {
    if (t.sorted[i].name == t.sorted[i - 1].name) detail::command_name_is_in_the_table_twice();
  }
  std::size_t i = 0;
  for (std::size_t n = 0; n < t.first.size(); ++n) {
    while (i < N && t.sorted[i].name.size() < n) ++i;
    t.first[n] = static_cast<std::uint16_t>(i);
  }
  return t;
}

// A table without rows.
consteval CommandTable<0> table() {
  return {};
}

}  // namespace kovraplus::command
