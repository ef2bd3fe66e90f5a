// The program's table: the general groups of src/command and the table of every feature named in
// src/features/CMakeLists.txt, composed at first use (app/commands/table.cpp).
// Threads: any; the composed set is read-only.
#pragma once

#include <span>
#include <string_view>

#include "command/command.h"

namespace kovraplus::framework {
struct Invocation;
}

namespace kovraplus::command {

// Installed by the run routine: Builder::invoke_handler(command::invoke_handler). Dispatches over
// program_commands().
bool invoke_handler(framework::Invocation&& invocation);

// The program's commands: the groups' and features' tables composed at first use. A name in two
// tables stops the program there, naming the command in the log.
const CommandSet& program_commands();

}  // namespace kovraplus::command

namespace kovraplus::app::commands {

// A table of the composition, under the name its rows carry in tests/command/command_rows.tsv.
struct NamedTable {
  std::string_view name;
  command::CommandSet commands;
};

// The general groups of this table (bodies in src/command), named after their headers.
std::span<const NamedTable> group_tables();

// Every feature of the list in src/features/CMakeLists.txt, in its order, named after its folder;
// generated from that list.
std::span<const NamedTable> feature_tables();

}  // namespace kovraplus::app::commands
