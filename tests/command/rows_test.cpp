// The command list (command_rows.tsv, the page's wire format) against the tables: every command
// the program registers has the row's name, kind and arguments, keys and types in reading order.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/commands/table.h"
#include "command/dispatcher.h"
#include "command/test_commands.h"

namespace kovraplus::command {
namespace {

struct Row {
  std::string kind;
  std::string table;              // the feature or general group that registers it
  std::vector<std::string> args;  // "key:type", or "NatsState"
};

// "JSON (any value)" is any JSON; "text (JSON of R)" is a text the body parses itself.
std::string normalized(std::string arg) {
  if (auto pos = arg.find(":JSON (any value)"); pos != std::string::npos) arg = arg.substr(0, pos) + ":JSON";
  if (auto pos = arg.find(":text (JSON of "); pos != std::string::npos) arg = arg.substr(0, pos) + ":text";
  return arg;
}

const std::map<std::string, Row>& rows() {
  static const std::map<std::string, Row> out = [] {
    std::map<std::string, Row> m;
    std::ifstream in(COMMAND_ROWS_FILE);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string name, kind, table, args;
      std::getline(fields, name, '\t');
      std::getline(fields, kind, '\t');
      std::getline(fields, table, '\t');
      std::getline(fields, args, '\t');
      Row row{kind, table, {}};
      if (args != "none") {
        for (std::size_t start = 0;;) {
          auto end = args.find("; ", start);
          row.args.push_back(normalized(args.substr(start, end - start)));
          if (end == std::string::npos) break;
          start = end + 2;
        }
      }
      if (!m.emplace(name, std::move(row)).second) ADD_FAILURE() << "listed twice: " << name;
    }
    return m;
  }();
  return out;
}

std::vector<std::string> args_of(const Command& c) {
  std::vector<std::string> out;
  for (const ArgInfo& a : c.args) {
    out.push_back(a.type == ArgType::state ? describe(a) : std::string(a.key) + ":" + describe(a));
  }
  return out;
}

void expect_matches_rows(const CommandSet& set, const std::set<std::string>& not_listed = {}) {
  for (const Command& c : set.commands()) {
    std::string name(c.name);
    if (not_listed.contains(name)) continue;
    auto it = rows().find(name);
    if (it == rows().end()) {
      ADD_FAILURE() << name << " is registered but not in the command list";
      continue;
    }
    EXPECT_EQ(c.kind == Kind::sync ? "sync" : "async", it->second.kind) << name;
    EXPECT_EQ(args_of(c), it->second.args) << name;
  }
}

TEST(CommandRows, TheListHoldsEveryCommandOnceUnderTheNamingRules) {
  const auto& all = rows();
  ASSERT_EQ(all.size(), 231u);
  std::size_t sync = 0, with_state = 0, nothing_from_page = 0, shortest = 99, longest = 0;
  for (const auto& [name, row] : all) {
    EXPECT_EQ(check_name(name), NameFault::none) << name;
    shortest = std::min(shortest, name.size());
    longest = std::max(longest, name.size());
    sync += row.kind == "sync";
    bool state = std::find(row.args.begin(), row.args.end(), "NatsState") != row.args.end();
    with_state += state;
    nothing_from_page += row.args.size() == (state ? 1u : 0u);
  }
  EXPECT_EQ(sync, 14u);
  EXPECT_EQ(with_state, 22u);
  EXPECT_EQ(nothing_from_page, 62u);
  EXPECT_EQ(shortest, 5u);
  EXPECT_EQ(longest, 37u);
}

TEST(CommandRows, EveryRegisteredCommandMatchesItsRow) {
  // Commands join the program as their bodies are built; each one must match the list.
  expect_matches_rows(program_commands());
}

TEST(CommandRows, EachFeaturesAndGroupsRowsStandInItsOwnTable) {
  // Where each registered command stands, by table name; and the names of the tables built so far.
  std::map<std::string, std::string> registered_in;
  std::set<std::string> tables;
  for (auto named : {app::commands::group_tables(), app::commands::feature_tables()}) {
    for (const app::commands::NamedTable& t : named) {
      EXPECT_TRUE(tables.insert(std::string(t.name)).second) << "two tables named " << t.name;
      for (const Command& c : t.commands.commands()) registered_in[std::string(c.name)] = t.name;
    }
  }
  ASSERT_TRUE(tables.contains("order_lists") && tables.contains("trading_rules") && tables.contains("general"));
  for (const auto& [name, row] : rows()) {
    auto it = registered_in.find(name);
    if (it != registered_in.end()) {
      EXPECT_EQ(row.table, it->second) << name << " is listed under " << row.table << " but registered in "
                                       << it->second;
    } else {
      // Not built yet: it names the feature folder it will be built in.
      EXPECT_TRUE(!row.table.empty() && row.table.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos)
          << name << ": " << row.table;
    }
  }
  for (const auto& [name, table] : registered_in) {
    EXPECT_TRUE(rows().contains(name)) << name << " of " << table << " is not in the command list";
  }
}

TEST(CommandRows, TestTableRowsMatchTheListToo) {
  // The test table copies real rows (with every argument type); its probes are its own.
  expect_matches_rows(test::test_commands(), {"wait_for_peer", "probe_sync", "probe_async"});
}

}  // namespace
}  // namespace kovraplus::command
