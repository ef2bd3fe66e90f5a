// The program's table composed of several: lookup across them, and a name two tables share.
#include <gtest/gtest.h>

#include "app/commands/table.h"
#include "command/compose.h"
#include "command/dispatcher.h"
#include "command/row.h"

namespace kovraplus::command {
namespace {

bool body() {
  return true;
}

constexpr auto FIRST = table({SYNC("get_db_url", body), SYNC("check_update", body)});
constexpr auto SECOND = table({SYNC("get_fraksi", body), SYNC("pause_pin", body)});
constexpr auto CLASH = table({SYNC("market_status", body), SYNC("get_db_url", body)});

TEST(ComposedTable, FindsEveryTablesCommandsAndRefusesASharedName) {
  ComposedTable both = compose({FIRST.set(), SECOND.set(), table().set()});
  EXPECT_EQ(both.duplicate(), "");
  CommandSet set = both.set();
  EXPECT_EQ(set.commands().size(), 4u);
  for (const char* name : {"get_db_url", "check_update", "get_fraksi", "pause_pin"}) {
    const Command* c = set.find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name, name);
  }
  EXPECT_EQ(set.find("get_fraks"), nullptr);
  EXPECT_EQ(set.find("get_fraksii"), nullptr);

  EXPECT_EQ(compose({FIRST.set(), SECOND.set(), CLASH.set()}).duplicate(), "get_db_url");
}

TEST(ComposedTable, TheProgramsTablesShareNoName) {
  // program_commands() stops the program on a shared name; reaching the lookup is the check.
  EXPECT_NE(program_commands().find("get_fraksi"), nullptr);
  EXPECT_NE(program_commands().find("check_update"), nullptr);
}

}  // namespace
}  // namespace kovraplus::command
