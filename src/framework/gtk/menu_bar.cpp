/*
 * Turns a Menu tree into nested GTK menu widgets and shows the message dialog. Building recurses
 * through the entries, and each clickable one gets a heap-allocated action record that its
 * "activate" handler reads later. An own item goes to the core by id. A standard item is first
 * offered to the window and, if not taken there, becomes an editing command for the web view.
 * Signal closures own the heap data here, so it lives exactly as long as the connection and needs
 * no other bookkeeping.
 */
#include "framework/gtk/menu_bar.h"

#include <webkit2/webkit2.h>

#include "framework/gtk/gtk_window.h"

namespace kovraplus::framework::gtk {

namespace {

// Owned by the "activate" connection of one menu item. The window link is weak, so a menu does not
// keep its window alive; `core` is a plain pointer and must outlive the menu.
struct ItemAction {
  App::Inner* core;
  std::weak_ptr<GtkWindowImpl> window;
  MenuEntryKind kind;
  std::string id;
  StandardItemKind standard;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  if (action->kind == MenuEntryKind::Item) {
    action->core->menu_event(action->id);
    return;
  }
  auto window = action->window.lock();
  // The window may already be gone, or be without a web view, when the item fires; the activation
  // is then ignored.
  if (!window || !window->web_view()) return;
  // A true result means the window handled the item itself, so only the remaining kinds reach the
  // editing switch.
  if (perform_window_item(*window, action->standard)) return;
  const char* command = nullptr;
  switch (action->standard) {
    case StandardItemKind::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
    case StandardItemKind::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
    case StandardItemKind::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
    case StandardItemKind::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
    case StandardItemKind::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
    case StandardItemKind::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
    default: return;
  }
  webkit_web_view_execute_editing_command(window->web_view(), command);
}

void show_shortcut(GtkWidget* item, StandardItemKind kind, GtkAccelGroup* accel_group) {
  // Every standard shortcut is Ctrl and one letter: "Ctrl+X".
  std::string_view shortcut = standard_shortcut(kind);
  // Kinds without a shortcut stop here; back() below needs a non-empty string.
  if (shortcut.empty()) return;
  // Only the last character matters: "Ctrl+X" gives 'X', lowered to 'x', since GTK accelerators
  // are registered with the lower-case key.
  guint key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(shortcut.back())));
  auto mods = GDK_CONTROL_MASK;
  if (kind == StandardItemKind::Minimize) {
    gtk_widget_add_accelerator(item, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
    return;
  }
  // The web view performs the editing keys itself; the menu only shows them.
  if (auto* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
}

// Depth first: a submenu is filled by a recursive call before it is attached to its item. All
// levels share one accelerator group and the same window link.
void add_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, App::Inner* core,
                 const std::weak_ptr<GtkWindowImpl>& window, GtkAccelGroup* accel_group) {
  for (const auto& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case MenuEntryKind::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuEntryKind::Submenu: {
        item = gtk_menu_item_new_with_mnemonic(mnemonic_label(entry.label).c_str());
        GtkWidget* sub = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(sub), accel_group);
        add_entries(GTK_MENU_SHELL(sub), entry.entries, core, window, accel_group);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
        break;
      }
      case MenuEntryKind::Item:
      case MenuEntryKind::Standard: {
        item = gtk_menu_item_new_with_mnemonic(mnemonic_label(entry.label).c_str());
        auto* action = new ItemAction{core, window, entry.kind, entry.id, entry.standard};
        // The closure's destroy notify deletes the action when the item's handler is disconnected,
        // which destroying the item does.
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), action,
                              [](gpointer p, GClosure*) { delete static_cast<ItemAction*>(p); },
                              GConnectFlags{});
        if (entry.kind == MenuEntryKind::Standard) show_shortcut(item, entry.standard, accel_group);
        if (entry.kind == MenuEntryKind::Item) gtk_widget_set_name(item, entry.id.c_str());
        break;
      }
    }
    // Applies to submenus too: a disabled one cannot be opened, whatever the state of the entries
    // inside it.
    gtk_widget_set_sensitive(item, entry.enabled);
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace

// Works byte by byte, which leaves UTF-8 intact because both marks are ASCII. "Cut_&Paste" becomes
// "Cut___Paste": GTK shows the first two underscores as one and underlines the P.
std::string mnemonic_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// The bar comes back with GTK's floating reference, which the container it is added to takes over.
// `accel_group` has to be attached to the window for its keys to work.
GtkWidget* build_menu_bar(const Menu& menu, App::Inner* core, std::weak_ptr<GtkWindowImpl> window,
                          GtkAccelGroup* accel_group) {
  GtkWidget* bar = gtk_menu_bar_new();
  add_entries(GTK_MENU_SHELL(bar), menu.submenus, core, window, accel_group);
  return bar;
}

// `done` runs at most once, from whichever comes first: the response or the destruction of the
// dialog. The text is passed through "%s", so a percent sign in it stays literal.
void show_gtk_message_dialog(GtkWindow* parent, const MessageDialog& dialog, MessageDialogDone done) {
  GtkWidget* widget = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags{},
                                             GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  auto* slot = new MessageDialogDone(std::move(done));
  g_signal_connect_data(
      widget, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* callback = static_cast<MessageDialogDone*>(data);
        // Emptied before the call, so the destroy notify that gtk_widget_destroy triggers below
        // finds nothing left to report. Closing the dialog by its title bar gives a response other
        // than OK and so reports false.
        if (auto fn = std::exchange(*callback, nullptr)) fn(response == GTK_RESPONSE_OK);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      slot,
      [](gpointer p, GClosure*) {
        // Destroyed without an answer (its parent went): not confirmed.
        auto* callback = static_cast<MessageDialogDone*>(p);
        if (auto fn = std::exchange(*callback, nullptr)) fn(false);
        delete callback;
      },
      GConnectFlags{});
  gtk_widget_show(widget);
}

}  // namespace kovraplus::framework::gtk
