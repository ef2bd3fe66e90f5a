/*
 * Builds the application menu as a tree of plain values and answers questions about it. The entry
 * builders fill in the fields their kind uses and refuse empty texts; `menu_with_items` then
 * checks the assembled tree as a whole before it becomes a `Menu`. Lookups walk that tree by id,
 * while standard items are served from fixed tables by kind or performed on a window.
 */
#include "framework/menu.h"

#include <set>

#include "framework/window.h"

namespace kovraplus::framework {

Result<MenuEntry> menu_item(std::string id, std::string label) {
  if (id.empty()) return fail("a menu item needs an id");
  if (label.empty()) return fail("menu item `" + id + "` needs a label");
  return MenuEntry{.kind = MenuEntryKind::Item, .id = std::move(id), .label = std::move(label)};
}

MenuEntry standard_item(StandardItemKind kind) {
  return MenuEntry{.kind = MenuEntryKind::Standard, .label = std::string(standard_label(kind)), .standard = kind};
}

MenuEntry separator_item() {
  return MenuEntry{.kind = MenuEntryKind::Separator};
}

Result<MenuEntry> submenu(std::string label, std::vector<MenuEntry> entries) {
  if (label.empty()) return fail("a submenu needs a label");
  return MenuEntry{.kind = MenuEntryKind::Submenu, .label = std::move(label), .entries = std::move(entries)};
}

namespace {
// Walks depth first with one set for the whole tree, so an id used in one submenu and again in
// another, however deep, is refused at its second insert. Standard items and separators are passed
// over: their ids are empty and would collide.
Result<> collect_ids(const std::vector<MenuEntry>& entries, std::set<std::string, std::less<>>& ids) {
  for (const auto& e : entries) {
    if (e.kind == MenuEntryKind::Item && !ids.insert(e.id).second) {
      return fail("menu item id `" + e.id + "` is used twice");
    }
    if (e.kind == MenuEntryKind::Submenu) {
      if (auto r = collect_ids(e.entries, ids); !r) return r;
    }
  }
  return {};
}

const MenuEntry* find_in(const std::vector<MenuEntry>& entries, std::string_view id) {
  for (const auto& e : entries) {
    // The kind is tested first because other entries have an empty id, which an empty search text
    // would match.
    if (e.kind == MenuEntryKind::Item && e.id == id) return &e;
    if (e.kind == MenuEntryKind::Submenu) {
      if (auto* found = find_in(e.entries, id)) return found;
    }
  }
  return nullptr;
}
}  // namespace

Result<Menu> menu_with_items(std::vector<MenuEntry> submenus) {
  for (const auto& s : submenus) {
    if (s.kind != MenuEntryKind::Submenu) return fail("the top level of a menu holds submenus only");
  }
  std::set<std::string, std::less<>> ids;
  if (auto r = collect_ids(submenus, ids); !r) return fail(std::move(r).error());
  return Menu{.submenus = std::move(submenus)};
}

std::string_view standard_label(StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::Undo: return "Undo";
    case StandardItemKind::Redo: return "Redo";
    case StandardItemKind::Cut: return "Cu&t";
    case StandardItemKind::Copy: return "&Copy";
    case StandardItemKind::Paste: return "&Paste";
    case StandardItemKind::SelectAll: return "Select &All";
    case StandardItemKind::Minimize: return "&Minimize";
    case StandardItemKind::Fullscreen: return "Toggle Full Screen";
  }
  // Reached only by a value outside the enumerators; without a `default`, compilers can warn when
  // a new kind is not handled.
  return {};
}

std::string_view standard_shortcut(StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::Undo: return "Ctrl+Z";
    case StandardItemKind::Redo: return "Ctrl+Y";
    case StandardItemKind::Cut: return "Ctrl+X";
    case StandardItemKind::Copy: return "Ctrl+C";
    case StandardItemKind::Paste: return "Ctrl+V";
    case StandardItemKind::SelectAll: return "Ctrl+A";
    case StandardItemKind::Minimize: return "Ctrl+M";
    case StandardItemKind::Fullscreen: return "";
  }
  return {};
}

// The pointer leads into `menu` itself, so it lasts only while that menu lives and its entries
// stay unchanged.
const MenuEntry* find_menu_item(const Menu& menu, std::string_view id) {
  return find_in(menu.submenus, id);
}

bool perform_window_item(Window& window, StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::Minimize:
      window.minimize();
      return true;
    case StandardItemKind::Fullscreen:
      window.set_fullscreen(!window.is_fullscreen());
      return true;
    // A kind added later also lands here and is reported as not performed.
    default:
      return false;
  }
}

}  // namespace kovraplus::framework
