// The naming rules of command tables. The compiler applies them to every table (a broken rule
// stops the build; see compile_fail/); here the rule itself, and the lookup built on it.
#include <gtest/gtest.h>

#include "command/command.h"
#include "command/test_commands.h"

namespace kovraplus::command {
namespace {

// Pins the naming rule at both ends of its use: compile-time assertions show that check_name works
// in constant expressions, and a run-time table walks its limits. The last test takes a real
// command table and checks that find() matches whole names exactly and that the entries are in
// sorted order.
static_assert(check_name("login") == NameFault::none);
// This name has 37 characters, the longest length allowed; one more letter makes it too long.
static_assert(check_name("get_mutual_fund_portfolio_per_product") == NameFault::none);
static_assert(check_name("logi") == NameFault::too_short);
static_assert(check_name("get_mutual_fund_portfolio_per_productx") == NameFault::too_long);
// Seven characters: a length refused although six and eight are accepted. 34 is the other such
// length.
static_assert(check_name("is_devv") == NameFault::forbidden_length);
static_assert(check_name("Login") == NameFault::bad_character);

TEST(CommandNames, RuleCoversLengthAndAlphabet) {
  struct Case {
    std::string name;
    NameFault fault;
  };
  // The names with a bad character have 5, 6 or 10 bytes, all permitted lengths, so only the
  // alphabet can fail them. The explicit 6 keeps the part after the zero byte.
  const std::vector<Case> cases{
      {"", NameFault::too_short},
      {"abcd", NameFault::too_short},
      {"abcde", NameFault::none},
      {"abcdef", NameFault::none},
      {std::string(7, 'a'), NameFault::forbidden_length},
      {std::string(8, 'a'), NameFault::none},
      {std::string(33, 'a'), NameFault::none},
      {std::string(34, 'a'), NameFault::forbidden_length},
      {std::string(35, 'a'), NameFault::none},
      {std::string(37, 'z'), NameFault::none},
      {std::string(38, 'a'), NameFault::too_long},
      {"get_2fa_code", NameFault::none},
      {"_____", NameFault::none},
      {"Login", NameFault::bad_character},
      {"login ", NameFault::bad_character},
      {"log-in", NameFault::bad_character},
      {"plugin:log", NameFault::bad_character},
      {"caf\xC3\xA9s", NameFault::bad_character},
      {std::string("log\0in", 6), NameFault::bad_character},
  };
  for (const auto& c : cases) EXPECT_EQ(check_name(c.name), c.fault) << '"' << c.name << '"';
}

TEST(CommandNames, LookupFindsEveryNameOfItsTableAndOnlyThose) {
  const CommandSet& set = test::test_commands();
  ASSERT_FALSE(set.commands().empty());
  for (const Command& c : set.commands()) {
    EXPECT_EQ(set.find(c.name), &c) << c.name;
    std::string copy(c.name);  // found by content, not by address
    EXPECT_EQ(set.find(copy), &c) << c.name;
    // Changes the last letter to one it certainly was not: "login" becomes "logix", and the
    // shortened lookup below then tries "logi".
    copy.back() = copy.back() == 'x' ? 'y' : 'x';
    EXPECT_EQ(set.find(copy), nullptr) << copy;
    EXPECT_EQ(set.find(copy.substr(0, copy.size() - 1)), nullptr) << copy;
  }
  for (std::size_t i = 1; i < set.commands().size(); ++i) {
    auto a = set.commands()[i - 1].name, b = set.commands()[i].name;
    // Shorter names come first, equal lengths go alphabetically. The comparison is strict, so a
    // duplicate name fails too.
    EXPECT_TRUE(a.size() < b.size() || (a.size() == b.size() && a < b)) << a << " before " << b;
  }
}

}  // namespace
}  // namespace kovraplus::command
