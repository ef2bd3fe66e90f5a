// The received ids in the session table: joined once each, compared exactly (ids hold "%" and "_"
// and differ in case), split back, per environment, and emptied by the command.
#include "features/push/persistent_ids.h"

#include "push_fixture.h"
#include "runtime/runtime.h"

namespace kovraplus::push::testing {
namespace {

using PersistentIdsTest = PushFeatureTest;

// Blocks until the save has finished, so a row read on the next line already shows its effect.
// Nothing is returned: the tests judge a save by the row and the log.
void save(framework::App app, std::optional<std::string> id) {
  runtime::block_on(save_persistent_id(std::move(app), std::move(id)));
}

TEST_F(PersistentIdsTest, EachIdIsAddedOnceAndComparedExactly) {
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  // Each step starts from the row the step before left, so the order matters: the second "B" is
  // dropped only because "A|B|C" already holds it, and "0:1" must come after the longer ids that
  // begin with it.
  const std::pair<std::optional<std::string>, const char*> steps[] = {
      {"A", "A"},
      {"B", "A|B"},
      {"C", "A|B|C"},
      {"B", "A|B|C"},
      {"b", "A|B|C|b"},                     // case is part of the id
      {std::nullopt, "A|B|C|b"},            // a message without an id
      {"0:17a9x", "A|B|C|b|0:17a9x"},
      {"0:1%_x", "A|B|C|b|0:17a9x|0:1%_x"},  // as a LIKE pattern it would match the id before
      {"0:1%_x", "A|B|C|b|0:17a9x|0:1%_x"},
      {"0:1", "A|B|C|b|0:17a9x|0:1%_x|0:1"},  // the head of stored ids, not one of them
  };
  for (const auto& [id, content] : steps) {
    save(*app, id);
    EXPECT_EQ(row("persistent_id"), content) << id.value_or("(none)");
  }
  // The capture spans the whole loop, so neither a repeated id nor a message without one may log
  // anything.
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

TEST_F(PersistentIdsTest, AfterAResetTheNextIdIsTheWholeContent) {
  set_row("persistent_id", "A|B");
  EXPECT_TRUE(call("reset_persistent_id", "{}").ok);
  // The row stays and holds an empty text. The next save must not join to it, which would give
  // "|0:1%2".
  EXPECT_EQ(row("persistent_id"), "");
  save(*app, "0:1%2");
  EXPECT_EQ(row("persistent_id"), "0:1%2");
}

TEST_F(PersistentIdsTest, TheStoredListIsSplitAtEveryBar) {
  // The case without a row must stay first, because the loop never deletes the row that later
  // cases write. No row and an empty row both give one empty id, not an empty list.
  const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
      {std::nullopt, {""}}, {"", {""}}, {"A|B", {"A", "B"}}, {"A||B", {"A", "", "B"}}, {"0:1%_a", {"0:1%_a"}}};
  for (const auto& [content, ids] : cases) {
    if (content) set_row("persistent_id", *content);
    auto got = runtime::block_on(get_persistent_ids(*app));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, ids) << content.value_or("(no row)");
  }
}

TEST_F(PersistentIdsTest, EachEnvironmentKeepsItsOwnRow) {
  // Environment 0 uses the plain name, while both 1 and -1 use the "_uat" one.
  for (const auto& [environment, key, other] :
       {std::tuple{0, "persistent_id", "persistent_id_uat"}, std::tuple{1, "persistent_id_uat", "persistent_id"},
        std::tuple{-1, "persistent_id_uat", "persistent_id"}}) {
    api::set_api_environment(*app, environment);
    // The other environment's row is filled first, so a save or reset that strays into it shows as
    // a lost "kept".
    set_row(other, "kept");
    save(*app, "X" + std::to_string(environment));
    EXPECT_EQ(row(key), "X" + std::to_string(environment)) << environment;
    EXPECT_EQ(row(other), "kept") << environment;
    auto got = runtime::block_on(get_persistent_ids(*app));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::vector<std::string>{"X" + std::to_string(environment)});
    EXPECT_TRUE(call("reset_persistent_id", "{}").ok);
    EXPECT_EQ(row(key), "");
    EXPECT_EQ(row(other), "kept");
    set_row(key, "");
    set_row(other, "");
    // Environments 1 and -1 share a row, so each pass removes both rows and the next one starts
    // without any.
    ASSERT_TRUE(connection().execute("DELETE FROM session WHERE name IN ('persistent_id', 'persistent_id_uat');"));
  }
}

TEST_F(PersistentIdsTest, TheCommandCreatesTheEmptyRowAndAnswersNull) {
  // Makes sure the empty row seen afterwards was created by the command and not merely emptied.
  ASSERT_FALSE(row("persistent_id"));
  auto answer = call("reset_persistent_id", "{}");
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(row("persistent_id"), "");
}

TEST_F(PersistentIdsTest, AResetThatCannotWriteLeavesTheListAndFailsWithItsText) {
  set_row("persistent_id", "A|B");
  auto c = connection();
  // The trigger aborts every insert into the table, so the list must be stored before it exists.
  // Reading the row still works.
  ASSERT_TRUE(c.execute("CREATE TRIGGER refuse BEFORE INSERT ON session BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  auto answer = call("reset_persistent_id", "{}");
  EXPECT_FALSE(answer.ok);
  // The page's text says "into database" and the log's "in database"; both end with the trigger's
  // message.
  EXPECT_EQ(answer.json, R"("Error resetting persistent_id into database: read only")");
  EXPECT_TRUE(log.has("Error resetting persistent_id in database: read only")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(row("persistent_id"), "A|B");
}

}  // namespace
}  // namespace kovraplus::push::testing
