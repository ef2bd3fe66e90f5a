/*
 * Decides which commands a window may call, and which files and URLs those commands may reach. The
 * set of grants is built once from constant tables and shared. A command check looks up the key
 * "plugin:<module>|<command>", matches the window label against the grants, and returns pointers
 * to the scopes that apply. The path and URL checks then test a target against a scope: deny
 * patterns first, then at least one allow pattern must match. Windows, paths and URLs all go
 * through the same glob matcher; paths have their symbolic links resolved beforehand.
 */
#include "context/permissions.h"

#include <sys/stat.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <deque>
#include <initializer_list>

namespace kovraplus::context {

namespace {

// ------------------------------------------------------------------ the granted commands

struct Module {
  // Used twice: build_set() puts it into the command key, and check_plugin_command() cuts it out
  // of the key again to find the module's global scope. It must therefore equal the name used in
  // global_scopes.
  std::string_view name;
  std::initializer_list<std::string_view> commands;
};

// Every granted command, by module; the key is "plugin:<module>|<command>".
const std::initializer_list<Module> GRANTED = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file",
      "create",
      "exists",
      "fstat",
      "ftruncate",
      "lstat",
      "mkdir",
      "open",
      "read",
      "read_dir",
      "read_file",
      "read_text_file",
      "read_text_file_lines",
      "read_text_file_lines_next",
      "remove",
      "rename",
      "seek",
      "stat",
      "truncate",
      "unwatch",
      "watch",
      "write",
      "write_file",
      "write_text_file"}},
    {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"os", {"arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"screenshots",
     {"clear_screenshots", "get_monitor_screenshot", "get_screenshotable_monitors",
      "get_screenshotable_windows", "get_window_screenshot", "remove_monitor_screenshot",
      "remove_window_screenshot"}},
    {"shell", {"open"}},
    {"sql", {"close", "execute", "load", "select"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"websocket", {"connect", "send"}},
    {"webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "center",
      "close",
      "create",
      "current_monitor",
      "cursor_position",
      "destroy",
      "get_all_windows",
      "hide",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "request_user_attention",
      "scale_factor",
      "scene_identifier",
      "set_always_on_top",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_focus",
      "set_fullscreen",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_position",
      "set_resizable",
      "set_size",
      "set_skip_taskbar",
      "set_title",
      "set_title_bar_style",
      "show",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
};

// The HTTP commands carry their own scope, all five alike.
const std::initializer_list<std::pair<std::string_view, std::uint32_t>> HTTP_SCOPE_IDS = {
    {"fetch", 1}, {"fetch_cancel", 2}, {"fetch_send", 3}, {"fetch_read_body", 4}, {"fetch_cancel_body", 5}};

Scope http_scope() {
  return Scope{.allow = {"https://*." + std::string(HTTP_SCOPE_BROKER_DOMAIN) + "/*", "ws://*/", "wss://*/",
                         "nats://*"},
               .deny = {}};
}

Scope fs_scope() {
  Scope s;
  const std::initializer_list<std::string_view> app_dirs = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                            "$APPCACHE", "$APPLOG"};
  for (int pass = 0; pass < 2; ++pass) {
    for (std::string_view d : app_dirs) {
      s.allow.emplace_back(d);
      s.allow.push_back(std::string(d) + "/**");
    }
  }
  for (std::string_view d : app_dirs) {
    s.allow.emplace_back(d);
    s.allow.push_back(std::string(d) + "/*");
  }
  for (std::string_view p : {"$RESOURCE/*", "$HOME/Quendral/*", "$DOWNLOAD/*"}) s.allow.emplace_back(p);
  return s;
}

PermissionSet build_set() {
  PermissionSet set;
  // Each command starts from this grant. "sub-*" covers every label with that prefix, such as
  // "sub-1".
  const Grant base{
      .scope_id = std::nullopt, .windows = {"about", "main", "sub-*"}, .webviews = {}, .context = {}};
  for (const Module& m : GRANTED) {
    for (std::string_view c : m.commands) {
      Grant g = base;
      if (m.name == "http") {
        // Ties an HTTP command to its own scope. A command added to the "http" module but not to
        // HTTP_SCOPE_IDS would be granted without a scope id, so check_plugin_command() would
        // attach no command scope to it.
        for (auto& [name, id] : HTTP_SCOPE_IDS) {
          if (name == c) g.scope_id = id;
        }
      }
      set.allowed["plugin:" + std::string(m.name) + "|" + std::string(c)].push_back(std::move(g));
    }
  }
  for (auto& [name, id] : HTTP_SCOPE_IDS) set.command_scopes.emplace(id, http_scope());
  // Global scopes are keyed by module name and reach every granted command of that module, unlike
  // the command scopes above, which are reached through a grant's id.
  set.global_scopes.emplace("fs", fs_scope());
  set.global_scopes.emplace("opener",
                            Scope{.allow = {"mailto:*", "tel:*", "http://*", "https://*"}, .deny = {}});
  return set;
}

// A grant applies only to a local origin, and only if at least one window pattern matches the
// label. An empty pattern list matches no window. The '\0' separator lets "*" run over any
// character of the label.
bool grant_matches(const Grant& g, std::string_view window_label, bool origin_is_local) {
  if (!g.context.local || !origin_is_local) return false;
  return std::any_of(g.windows.begin(), g.windows.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, window_label, '\0'); });
}

// ------------------------------------------------------------------ glob

enum class Token : unsigned char { literal, star, double_star, one };

struct Piece {
  Token token;
  // Meaningful only for a literal; the wildcards leave it 0.
  char c = 0;
};

// Splits a pattern into literals and wildcards. Only '*' and '?' are special: there is no escape
// character, and brackets are plain literals. A run of two or more stars becomes one double_star,
// so "a***b" gives three pieces.
std::vector<Piece> tokens(std::string_view pattern) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
        out.push_back({Token::double_star});
        while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
      } else {
        out.push_back({Token::star});
      }
    } else if (pattern[i] == '?') {
      out.push_back({Token::one});
    } else {
      out.push_back({Token::literal, pattern[i]});
    }
  }
  return out;
}

// ------------------------------------------------------------------ paths

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Matches one scope pattern against a path whose links are already resolved. A pattern without a
// leading "$" is matched against the whole path; otherwise the part before the first "/" names a
// directory in `dirs`. An unknown or empty directory matches nothing.
bool path_pattern_matches(std::string_view pattern, const ScopeDirs& dirs,
                          const std::filesystem::path& real) {
  if (!pattern.starts_with('$')) return glob_match(pattern, real.string(), '/');
  std::size_t slash = pattern.find('/');
  std::string_view var = pattern.substr(0, slash);
  const std::filesystem::path* dir = dirs.find(var);
  if (!dir || dir->empty()) return false;
  // `real` has no links left to follow, so the directory must be resolved the same way; otherwise
  // a directory reached through a link would never be a prefix of it.
  auto base = resolve_real_path(*dir);
  if (!base) return false;
  if (slash == std::string_view::npos) return real == *base;
  // The rest of the pattern applies below the directory, never to the directory itself.
  std::string prefix = base->string();
  // The closing "/" keeps "/data/app" from covering "/data/app2". A base of "/" already ends in
  // one and must not get a second.
  if (prefix.back() != '/') prefix += '/';
  const std::string text = real.string();
  if (text.size() <= prefix.size() || !text.starts_with(prefix)) return false;
  return glob_match(pattern.substr(slash + 1), std::string_view(text).substr(prefix.size()), '/');
}

// ------------------------------------------------------------------ URLs

bool url_pattern_matches(std::string_view pattern, const boost::urls::url_view& url) {
  std::size_t colon = pattern.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (lower(pattern.substr(0, colon)) != lower(url.scheme())) return false;
  std::string_view rest = pattern.substr(colon + 1);
  // Patterns such as "mailto:*" have no authority; they are matched against everything after the
  // URL's scheme and colon.
  if (!rest.starts_with("//")) {
    std::string_view text = url.buffer();
    return glob_match(rest, text.substr(url.scheme().size() + 1), '\0');
  }
  if (!url.has_authority()) return false;
  rest.remove_prefix(2);
  std::size_t path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  std::string_view path = path_at == std::string_view::npos ? std::string_view{} : rest.substr(path_at);
  std::string_view host = authority, port;
  // The last colon starts a port only if no "]" follows it. "[::1]" therefore stays whole as a
  // host, while "[::1]:80" splits into "[::1]" and "80".
  if (std::size_t p = authority.rfind(':');
      p != std::string_view::npos && authority.find(']', p) == std::string_view::npos) {
    host = authority.substr(0, p);
    port = authority.substr(p + 1);
  }
  if (!glob_match(lower(host), lower(url.encoded_host()), '\0')) return false;
  // A pattern without a port accepts any port. A given port is compared as text with the one
  // written in the URL, so ":443" does not match an https URL that leaves its port out.
  if (!port.empty() && port != url.port()) return false;
  if (path.empty()) return true;
  return glob_match(path, url.encoded_path(), '\0');
}

}  // namespace

// Matches the whole text, not a part of it, one pattern piece at a time over all prefixes of the
// text. There is no backtracking: the work grows with pattern length times text length, however
// many stars there are. With '\0' as separator, "*" and "?" accept any character.
bool glob_match(std::string_view pattern, std::string_view text, char separator) {
  const std::vector<Piece> p = tokens(pattern);
  const std::size_t n = text.size();
  auto free = [&](char c) { return separator == '\0' || c != separator; };
  // row[j]: the pieces so far match text[0, j).
  std::vector<char> row(n + 1, 0), next(n + 1, 0);
  // Before any piece, only the empty prefix matches. For "a*" on "abc" the row goes from 1000 to
  // 0100 after "a" and to 0111 after "*"; the last cell is 1, so the text matches.
  row[0] = 1;
  for (const Piece& piece : p) {
    next.assign(n + 1, 0);
    for (std::size_t j = 0; j <= n; ++j) {
      switch (piece.token) {
        case Token::literal:
          next[j] = j > 0 && row[j - 1] && text[j - 1] == piece.c;
          break;
        case Token::one:
          next[j] = j > 0 && row[j - 1] && free(text[j - 1]);
          break;
        case Token::star:
          // row[j] lets the star match nothing; next[j - 1] extends it by one more character. With
          // separator '/', "a*" on "a/b" stops at the slash, so the last cell stays 0.
          next[j] = row[j] || (j > 0 && next[j - 1] && free(text[j - 1]));
          break;
        case Token::double_star:
          next[j] = row[j] || (j > 0 && next[j - 1]);
          break;
      }
    }
    row.swap(next);
  }
  return row[n] != 0;
}

const PermissionSet& permission_set() {
  // Built on first use, once even with concurrent callers, and kept until the program ends, so the
  // scope pointers taken from it stay valid.
  static const PermissionSet set = build_set();
  return set;
}

Result<Scopes> check_plugin_command(std::string_view key, std::string_view window_label,
                                    bool origin_is_local) {
  return check_plugin_command(permission_set(), key, window_label, origin_is_local);
}

// The returned scopes point into `set`, which must outlive them. Its keys must have the form
// "plugin:<module>|<command>", because the module is cut out by position.
Result<Scopes> check_plugin_command(const PermissionSet& set, std::string_view key,
                                    std::string_view window_label, bool origin_is_local) {
  auto refused = [&] { return fail("Command " + std::string(key) + " not allowed by ACL"); };
  // Denials come first, so a matching one wins over any allowed grant.
  if (auto d = set.denied.find(key); d != set.denied.end()) {
    for (const Grant& g : d->second) {
      if (grant_matches(g, window_label, origin_is_local)) return refused();
    }
  }
  auto it = set.allowed.find(key);
  if (it == set.allowed.end()) return refused();
  for (const Grant& g : it->second) {
    // The first matching grant decides; the scope ids of later grants are not merged in.
    if (!grant_matches(g, window_label, origin_is_local)) continue;
    Scopes scopes;
    if (g.scope_id) {
      if (auto s = set.command_scopes.find(*g.scope_id); s != set.command_scopes.end())
        scopes.command = &s->second;
    }
    // "plugin:<module>|<command>": the module names the global scope.
    std::string_view module = key.substr(7, key.find('|') - 7);
    if (auto s = set.global_scopes.find(module); s != set.global_scopes.end()) scopes.global = &s->second;
    return scopes;
  }
  return refused();
}

// Names are compared exactly, with their leading "$". The result points into `vars` and is null
// for an unknown name.
const std::filesystem::path* ScopeDirs::find(std::string_view var) const {
  for (auto& [name, dir] : vars) {
    if (name == var) return &dir;
  }
  return nullptr;
}

// Resolves links one component at a time instead of asking the system for the whole path, so a
// path whose last parts do not exist yet still gets an answer.
Result<std::filesystem::path> resolve_real_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail("not an absolute path");
  constexpr int MAX_LINKS = 40;
  std::deque<std::string> todo;
  for (const auto& part : path.relative_path()) todo.push_back(part.string());
  std::filesystem::path result = "/";
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Applied after earlier links were followed: if "/a/l" links to "/b/c", then "/a/l/../x"
      // becomes "/b/x". At the root it stays at "/".
      result = result.parent_path();
      continue;
    }
    std::filesystem::path candidate = result / part;
    struct stat st {};
    // A component that lstat cannot read is kept as written, just like an ordinary file or
    // directory.
    if (::lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      result = std::move(candidate);
      continue;
    }
    // Counts all links followed for this path, which also ends link cycles.
    if (++links > MAX_LINKS) return fail("too many levels of symbolic links");
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(candidate, ec);
    if (ec) return fail(ec.message());
    // A relative target continues from `result`, which is still the directory that holds the link.
    if (target.is_absolute()) result = "/";
    std::vector<std::string> parts;
    for (const auto& t : target.relative_path()) parts.push_back(t.string());
    // The target's parts go before the rest of the path and are examined themselves, so links
    // inside a target are followed too.
    todo.insert(todo.begin(), parts.begin(), parts.end());
  }
  return result;
}

// Returns the resolved path, the one the patterns were matched against, not the path passed in.
// Relative or unresolvable paths are refused, and an empty allow list refuses everything.
Result<std::filesystem::path> check_scope_path(const Scope& scope, const ScopeDirs& dirs,
                                               const std::filesystem::path& path) {
  auto forbidden = [&] { return fail("forbidden path: " + path.string()); };
  auto real = resolve_real_path(path);
  if (!real) return forbidden();
  auto matches = [&](const std::string& pattern) { return path_pattern_matches(pattern, dirs, *real); };
  if (std::any_of(scope.deny.begin(), scope.deny.end(), matches)) return forbidden();
  if (std::none_of(scope.allow.begin(), scope.allow.end(), matches)) return forbidden();
  return *real;
}

Result<> check_scope_url(const Scope& scope, std::string_view url) {
  auto refused = [&] { return fail("url not allowed on the configured scope: " + std::string(url)); };
  // A full URL with a scheme is required; relative references fail to parse and are refused. The
  // parsed view refers to the characters of `url`, so it is used only within this call.
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return refused();
  auto matches = [&](const std::string& pattern) { return url_pattern_matches(pattern, *parsed); };
  if (std::any_of(scope.deny.begin(), scope.deny.end(), matches)) return refused();
  if (std::none_of(scope.allow.begin(), scope.allow.end(), matches)) return refused();
  return {};
}

}  // namespace kovraplus::context
