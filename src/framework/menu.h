// The application menu: own items (a text id the menu-event handler dispatches on), the toolkit's
// standard items by kind, separators and submenus. A plain value: built once by the application's
// menu builder, then only read by the backends, which show it in every window.
//
// Threads: the values are plain data; the builder and the menu-event handler run on the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kovraplus::framework {

class App;
class Window;

// Items whose action the framework performs itself on the window whose menu was used.
enum class StandardItemKind { Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Fullscreen };

enum class MenuEntryKind { Item, Standard, Separator, Submenu };

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Item;
  std::string id;     // own items only
  std::string label;  // "&" marks the access-key letter; standard items show their default label
  StandardItemKind standard = StandardItemKind::Undo;  // standard items only
  bool enabled = true;
  std::vector<MenuEntry> entries;  // submenus only
};

// The top level: submenus, left to right.
struct Menu {
  std::vector<MenuEntry> submenus;
};

struct MenuEvent {
  std::string id;  // the own item's id
};

// An own item: enabled, no shortcut, not checkable. Fails on an empty id or label.
Result<MenuEntry> menu_item(std::string id, std::string label);
MenuEntry standard_item(StandardItemKind kind);
MenuEntry separator_item();
// Fails on an empty label.
Result<MenuEntry> submenu(std::string label, std::vector<MenuEntry> entries);
// Fails when an entry is not a submenu, or when two own items share an id.
Result<Menu> menu_with_items(std::vector<MenuEntry> submenus);

// The label a standard item shows ("Cu&t") and its shortcut ("Ctrl+X"; empty when it has none).
std::string_view standard_label(StandardItemKind kind);
std::string_view standard_shortcut(StandardItemKind kind);

// The own item with this id anywhere in the menu, or null.
const MenuEntry* find_menu_item(const Menu& menu, std::string_view id);

// Performs a standard item's action on a window where the action needs no web view of its own
// (minimize, toggle full screen). Returns false for the editing kinds, which the backend performs.
bool perform_window_item(Window& window, StandardItemKind kind);

using MenuBuilder = std::function<Result<Menu>(App&)>;
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

}  // namespace kovraplus::framework
