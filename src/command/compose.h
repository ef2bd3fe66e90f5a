// The program's table composed of the tables of its groups and features. Each table is checked
// by the compiler on its own (command.h); the composition refuses a name that two tables share
// and keeps the lookup of a single table: one sorted array, read in place, allocating nothing.
// Threads: compose() from any thread; the composed set is read-only.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"

namespace kovraplus::command {

class ComposedTable {
 public:
  // A view of the rows; valid while this table lives.
  CommandSet set() const { return CommandSet(sorted_, first_); }
  // The first name found in two of the tables, or "" when every name is unique.
  const std::string& duplicate() const { return duplicate_; }

 private:
  friend ComposedTable compose(std::span<const CommandSet> tables);
  std::vector<Command> sorted_;
  std::array<std::uint16_t, MAX_NAME_SIZE + 2> first_{};
  std::string duplicate_;
};

ComposedTable compose(std::span<const CommandSet> tables);
inline ComposedTable compose(std::initializer_list<CommandSet> tables) {
  return compose(std::span<const CommandSet>(tables.begin(), tables.size()));
}

}  // namespace kovraplus::command
