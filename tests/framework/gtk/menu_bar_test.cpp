// The application menu in real GTK windows under Xvfb: the bar's submenus and labels, an own item
// reaching the menu-event handler, a standard item acting on the web view, and the message dialog.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/menu_bar.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;
using test::pump_until;

// GTK hands back a new list whose nodes the caller frees, while the widgets still belong to the
// menu. So only the list is freed here, and the pointers stay good as long as the menu does.
std::vector<GtkWidget*> children(GtkWidget* shell) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// The label comes back as it was set, mnemonic underscore included, so Copy reads "_Copy". A null
// label becomes an empty string, since a std::string cannot be built from null.
std::string label_of(GtkWidget* item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return text ? text : "";
}

// The tests pick entries by position, so the order here matters: File, Edit and Window are 0, 1
// and 2. Separators count too: in Edit, Copy is 2 and Select All is 3.
Menu test_menu() {
  auto quit = menu_item("quit", "Quit");
  auto file = submenu("File", {*quit});
  auto edit = submenu("Edit", {standard_item(StandardItemKind::Undo), separator_item(),
                               standard_item(StandardItemKind::Copy), standard_item(StandardItemKind::SelectAll)});
  auto reload = menu_item("reload", "Reload");
  auto window = submenu("Window", {*reload, separator_item(), standard_item(StandardItemKind::Minimize)});
  return *menu_with_items({*file, *edit, *window});
}

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.menu([](App&) -> Result<Menu> { return test_menu(); });
    // Keeps the ids in arrival order, so a test can check both which items reached the handler and
    // which did not.
    builder.on_menu_event([this](App&, const MenuEvent& e) { events.push_back(e.id); });
    Context context;
    context.package = {"Kovra Plus Test", "1.12.0", "kovraplus"};
    context.identifier = "kovraplus-menu-test";
    // The same page answers every request. Its script sets window.ready, which a test polls before
    // touching the document.
    context.serve_asset = [](const SchemeRequest&) -> SchemeResponse {
      return {.status = 200, .mime = "text/html",
              .body = "<!doctype html><html><body><p id=t>menu text</p><script>window.ready=true;</script></body></html>"};
    };
    auto app = builder.build(std::move(context), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    auto w = app_->create_window({.label = "main", .decorations = false});
    ASSERT_TRUE(w);
    // Casting to a reference throws when the window is of another type, so the pointer is never
    // left null by a failed cast.
    window = &dynamic_cast<GtkWindowImpl&>(**w);
  }

  // GoogleTest calls this even when SetUp stopped at a failed assertion, hence the check for an
  // app.
  void TearDown() override {
    if (app_) {
      for (auto& w : app_->windows()) w->destroy();
      app_.reset();
    }
    // Runs the main loop for about 50 ms after the app is gone, so that work still queued is
    // handled before the next test. The one second is just the upper bound.
    auto deadline = std::chrono::steady_clock::now() + 50ms;
    pump_until([&] { return std::chrono::steady_clock::now() >= deadline; }, 1s);
  }

  // The script's result arrives in a callback, so the loop is pumped until it does. The outer
  // optional says whether an answer came, the inner Result whether the script succeeded. Values
  // are JSON text: an empty string comes back as two quote characters.
  std::string js(const std::string& script) {
    std::optional<Result<std::string>> out;
    window->eval_with_result(script, [&](Result<std::string> r) { out = std::move(r); });
    if (!pump_until([&] { return out.has_value(); }, 10s)) return "timeout";
    return *out ? **out : "error: " + out->error().message;
  }

  // Declared before the app, so it is created earlier and destroyed later.
  test::AppDirs dirs;
  std::optional<App> app_;
  GtkWindowImpl* window = nullptr;
  std::vector<std::string> events;
};

TEST_F(MenuBarTest, BarShowsTheSubmenusAndTheirEntries) {
  GtkWidget* bar = window->menu_bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar));
  EXPECT_TRUE(gtk_widget_is_ancestor(bar, GTK_WIDGET(window->native_window())));
  auto top = children(bar);
  std::vector<std::string> titles;
  for (auto* item : top) titles.push_back(label_of(item));
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Window"}));

  std::vector<std::string> edit;
  for (auto* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[1])))) {
    edit.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "---" : label_of(item));
  }
  EXPECT_EQ(edit, (std::vector<std::string>{"Undo", "---", "_Copy", "Select _All"}));
  auto edit_items = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[1])));
  guint key = 0;
  GdkModifierType mods{};
  // Entry 2 is Copy. The shortcut is held by the accelerator label inside the menu item, not by
  // the item itself.
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(edit_items[2]))), &key, &mods);
  EXPECT_EQ(key, static_cast<guint>(GDK_KEY_c));
  EXPECT_EQ(mods, GDK_CONTROL_MASK);
  auto own = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0])));
  // key still holds the value for Copy, so a zero afterwards must have been written by this call.
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(own[0]))), &key, &mods);
  EXPECT_EQ(key, 0u);  // own items have no shortcut
  // The ampersand becomes GTK's underscore marker, and a literal underscore is doubled so that GTK
  // does not take it for one.
  EXPECT_EQ(gtk::mnemonic_label("Cu&t my_file"), "Cu_t my__file");
}

TEST_F(MenuBarTest, OwnItemReachesTheHandlerWithItsId) {
  auto top = children(window->menu_bar());
  auto window_items = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[2])));
  ASSERT_EQ(label_of(window_items[0]), "Reload");
  // Activation emits its signal synchronously, so events can be compared below without pumping the
  // loop.
  gtk_menu_item_activate(GTK_MENU_ITEM(window_items[0]));
  auto file_items = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0])));
  gtk_menu_item_activate(GTK_MENU_ITEM(file_items[0]));
  EXPECT_EQ(events, (std::vector<std::string>{"reload", "quit"}));
}

TEST_F(MenuBarTest, SelectAllActsOnTheWebViewWithoutTheHandler) {
  ASSERT_TRUE(pump_until([&] { return js("window.ready === true") == "true"; }, 20s));
  EXPECT_EQ(js("window.getSelection().toString()"), "\"\"");
  auto top = children(window->menu_bar());
  auto edit_items = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[1])));
  gtk_menu_item_activate(GTK_MENU_ITEM(edit_items[3]));
  std::string selected;
  // The selection may change some time after the activation, so it is polled. The wait's own
  // result is dropped because the comparison below then shows the last value seen.
  pump_until([&] {
    selected = js("window.getSelection().toString().trim()");
    return selected == "\"menu text\"";
  }, 10s);
  EXPECT_EQ(selected, "\"menu text\"");
  EXPECT_TRUE(events.empty());
}

TEST_F(MenuBarTest, MessageDialogReportsItsAnswer) {
  std::optional<bool> answer;
  app_->show_message_dialog({.title = "Shortcut Information", .message = "Ctrl + F\t: Open", .parent_label = "main"},
                            [&](bool confirmed) { answer = confirmed; });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] {
    // The dialog is not returned to the caller, so it is looked up among the toplevel windows. As
    // above, the list is freed but not its widgets.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data)) dialog = GTK_WIDGET(l->data);
    }
    g_list_free(tops);
    return dialog != nullptr;
  }, 10s));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Shortcut Information");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window->native_window());
  // Answers as a click on OK would, which must reach the callback as true.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(pump_until([&] { return answer.has_value(); }, 5s));
  EXPECT_TRUE(*answer);
}

}  // namespace
}  // namespace kovraplus::framework
