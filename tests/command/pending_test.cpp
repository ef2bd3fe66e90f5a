// The pending list (pending_commands.txt) against the program's table: every command of the
// command list is either registered or pending, never both and never neither, so the page's typed
// `invoke` (generated from both files) offers exactly the commands the core answers.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "app/commands/table.h"
#include "command/dispatcher.h"

namespace kovraplus::command {
namespace {

// The first column of each line that is neither empty nor a comment.
std::multiset<std::string> names_in(const char* file) {
  std::multiset<std::string> out;
  std::ifstream in(file);
  EXPECT_TRUE(in) << "cannot read " << file;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    out.insert(line.substr(0, line.find('\t')));
  }
  return out;
}

TEST(PendingCommands, EveryListedCommandIsRegisteredOrPendingNeverBoth) {
  const auto listed = names_in(COMMAND_ROWS_FILE);
  const auto pending = names_in(PENDING_COMMANDS_FILE);
  const CommandSet& program = program_commands();
  for (const std::string& name : pending) {
    EXPECT_EQ(pending.count(name), 1u) << name << " is pending twice";
    EXPECT_TRUE(listed.contains(name)) << name << " is pending but not in the command list";
    EXPECT_EQ(program.find(name), nullptr) << name << " is registered now: take it off pending_commands.txt";
  }
  for (const std::string& name : listed) {
    if (!pending.contains(name)) {
      EXPECT_NE(program.find(name), nullptr) << name << " is neither registered nor pending";
    }
  }
}

}  // namespace
}  // namespace kovraplus::command
