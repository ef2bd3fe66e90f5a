// The menu model and its place in the application: building, refusals, and the click path on the
// headless backend.
#include <gtest/gtest.h>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "framework/menu.h"

namespace kovraplus::framework {
namespace {

using headless::HeadlessBackend;

// Each refusal comes back as a false result that the caller can test. The empty id, the empty
// label and the empty submenu title are each tried alone, so a failure points at one rule.
TEST(MenuModel, RefusesWhatNoMenuCanShow) {
  EXPECT_FALSE(menu_item("", "Quit"));
  EXPECT_FALSE(menu_item("quit", ""));
  EXPECT_FALSE(submenu("", {}));
  // Two items share the id "same" at different depths: A sits directly in File, B one level
  // further down in Help > More. The clash shows up only if the id check covers the whole tree,
  // not just the entries of one submenu.
  auto a = menu_item("same", "A");
  auto b = menu_item("same", "B");
  auto file = submenu("File", {*a});
  auto help = submenu("Help", {separator_item(), *submenu("More", {*b})});
  auto twice = menu_with_items({*file, *help});
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().message.find("same"), std::string::npos);
  EXPECT_FALSE(menu_with_items({*a}));  // the top level holds submenus only
  // The same item is accepted once its id is unique and it sits below the top level. The lookup
  // has to go down through Help and More to reach it.
  auto nested = menu_with_items({*submenu("Help", {*submenu("More", {*a})})});
  ASSERT_TRUE(nested);
  ASSERT_NE(find_menu_item(*nested, "same"), nullptr);
  EXPECT_EQ(find_menu_item(*nested, "same")->label, "A");
  EXPECT_EQ(find_menu_item(*nested, "More"), nullptr);  // submenus have no id
}

// Labels are compared with their "&" markers in place, so "Cu&t" must come back exactly like that.
// The shortcut is looked up by kind, apart from the item, and Fullscreen expects an empty one.
TEST(MenuModel, StandardItemsCarryTheirDefaultLabelAndShortcut) {
  struct Case {
    StandardItemKind kind;
    const char* label;
    const char* shortcut;
  };
  for (const auto& c : std::vector<Case>{{StandardItemKind::Undo, "Undo", "Ctrl+Z"},
                                         {StandardItemKind::Redo, "Redo", "Ctrl+Y"},
                                         {StandardItemKind::Cut, "Cu&t", "Ctrl+X"},
                                         {StandardItemKind::Copy, "&Copy", "Ctrl+C"},
                                         {StandardItemKind::Paste, "&Paste", "Ctrl+V"},
                                         {StandardItemKind::SelectAll, "Select &All", "Ctrl+A"},
                                         {StandardItemKind::Minimize, "&Minimize", "Ctrl+M"},
                                         {StandardItemKind::Fullscreen, "Toggle Full Screen", ""}}) {
    auto item = standard_item(c.kind);
    EXPECT_EQ(item.kind, MenuEntryKind::Standard);
    EXPECT_EQ(item.label, c.label);
    EXPECT_EQ(standard_shortcut(c.kind), c.shortcut);
  }
}

Context test_context() {
  Context context;
  context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
  context.identifier = "id.test.menu";
  return context;
}

TEST(AppMenu, BuiltOnceBeforeAnyWindowAndClicksReachTheHandler) {
  int builds = 0;
  std::vector<std::string> clicked;
  Builder builder;
  builder.menu([&](App& app) -> Result<Menu> {
    ++builds;
    EXPECT_TRUE(app.windows().empty());
    auto quit = menu_item("quit", "Quit");
    auto off = menu_item("off", "Off");
    // The flag has to be set before the item goes into the tree that the callback returns.
    off->enabled = false;
    return menu_with_items({*submenu("File", {*quit, *off})});
  });
  // The handler writes to a local by reference. That local is declared before the app, so it is
  // destroyed after it.
  builder.on_menu_event([&](App&, const MenuEvent& e) { clicked.push_back(e.id); });
  auto owned = std::make_unique<HeadlessBackend>();
  // The raw pointer is taken before the move, because owned is null afterwards.
  auto* backend = owned.get();
  auto app = builder.build(test_context(), std::move(owned));
  ASSERT_TRUE(app) << app.error().message;
  // The count is already 1 here, before create_window, so build() itself runs the menu callback.
  EXPECT_EQ(builds, 1);
  ASSERT_NE(app->menu(), nullptr);
  ASSERT_TRUE(app->create_window({.label = "main"}));
  EXPECT_TRUE(backend->click_menu_item("main", "quit"));
  EXPECT_FALSE(backend->click_menu_item("main", "off"));      // disabled
  EXPECT_FALSE(backend->click_menu_item("nowhere", "quit"));  // no such window
  // Of the three clicks above, only the accepted one left an id, and it arrived without a pump()
  // call.
  EXPECT_EQ(clicked, (std::vector<std::string>{"quit"}));
  EXPECT_FALSE(backend->click_standard_item("main", StandardItemKind::Copy));  // not in this menu
}

TEST(AppMenu, AFailingMenuBuilderFailsTheBuild) {
  Builder builder;
  // The error returned by the callback must come out of build() with its message unchanged.
  builder.menu([](App&) -> Result<Menu> { return fail("Error Create Sub Menu"); });
  auto app = builder.build(test_context(), std::make_unique<HeadlessBackend>());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "Error Create Sub Menu");
}

TEST(AppMenu, WithoutAMenuThereIsNone) {
  auto owned = std::make_unique<HeadlessBackend>();
  auto* backend = owned.get();
  // Leaving out the menu callback is no error: the build succeeds, menu() is null, and a window
  // can still be created.
  auto app = Builder{}.build(test_context(), std::move(owned));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->menu(), nullptr);
  ASSERT_TRUE(app->create_window({.label = "main"}));
  EXPECT_FALSE(backend->click_menu_item("main", "quit"));
}

TEST(MessageDialogs, ShownOnTheMainThreadAndAnsweredOnce) {
  auto owned = std::make_unique<HeadlessBackend>();
  auto* backend = owned.get();
  auto app = Builder{}.build(test_context(), std::move(owned));
  ASSERT_TRUE(app);
  std::vector<bool> answers;
  app->show_message_dialog({.title = "T", .message = "M"}, [&](bool ok) { answers.push_back(ok); });
  EXPECT_TRUE(backend->dialogs.empty());  // handed over, not shown from the calling turn
  // The request waits until pump() runs, and only then does the backend list the dialog.
  backend->pump();
  ASSERT_EQ(backend->dialogs.size(), 1u);
  EXPECT_EQ(backend->dialogs[0].dialog.title, "T");
  backend->answer_dialog(0, true);
  // The same dialog is answered again with the opposite value. Collecting answers in a vector
  // exposes a repeated callback, which would give {true, false} instead of {true}.
  backend->answer_dialog(0, false);
  EXPECT_EQ(answers, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace kovraplus::framework
