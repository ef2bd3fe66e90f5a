// The permission set granted to the page: which "plugin:<module>|<command>" keys the windows may
// invoke, and the scopes that limit what the file-system, HTTP and opener commands may touch.
// Fixed at build time; nothing here changes at run time.
//
// Threads: any. The set is built once on first use and read-only after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace kovraplus::context {

// The broker's domain of the first HTTP scope entry ("https://*.<domain>/*"). A build setting; the
// sandbox deployment's value until deployments carry it.
inline constexpr std::string_view HTTP_SCOPE_BROKER_DOMAIN = "sandbox.localhost";

// Glob patterns: "*" matches any run of characters without `separator`, "**" any run at all, "?"
// one character other than `separator`; everything else matches itself. A separator of '\0'
// lets "*" match anything.
bool glob_match(std::string_view pattern, std::string_view text, char separator);

// Patterns of one scope: for the file system, paths that may begin with a base-directory variable
// ("$APPLOG/**"); for HTTP and the opener, URL patterns ("https://*", "mailto:*"). Deny wins.
struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct ExecutionContext {
  bool local = true;       // pages served from the embedded assets
  std::string remote_url;  // the URL pattern of a remote grant (none in this program)
};

struct Grant {
  std::optional<std::uint32_t> scope_id;
  std::vector<std::string> windows;   // window-label patterns
  std::vector<std::string> webviews;  // webview-label patterns
  ExecutionContext context;
};

struct PermissionSet {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::uint32_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;  // by plugin name
};

// The resolved set of this program.
const PermissionSet& permission_set();

// What a granted command may touch: the scope of its grant (HTTP commands) and its plugin's
// global scope ("fs", "opener"); null where there is none. Both point into permission_set().
struct Scopes {
  const Scope* command = nullptr;
  const Scope* global = nullptr;
};

// The one check before a plugin command runs. Fails with "Command <key> not allowed by ACL" when
// the key is not granted, the window label matches none of the grant's patterns, or the page is not
// of the program's own origin.
Result<Scopes> check_plugin_command(std::string_view key, std::string_view window_label,
                                    bool origin_is_local);
Result<Scopes> check_plugin_command(const PermissionSet& set, std::string_view key,
                                    std::string_view window_label, bool origin_is_local);

// The directories behind the variables of path patterns ("$APPDATA" -> ~/.local/share/<id>).
// A variable without a directory matches nothing.
struct ScopeDirs {
  std::vector<std::pair<std::string, std::filesystem::path>> vars;
  const std::filesystem::path* find(std::string_view var) const;
};

// The path as the system would reach it: absolute, every symbolic link on the way resolved
// (also a dangling one, to where it points), "." and ".." applied to the real parent. Parts that
// do not exist are taken as written. Fails for a relative path or a symbolic-link loop.
// Blocking (file-system calls).
Result<std::filesystem::path> resolve_real_path(const std::filesystem::path& path);

// The real path of `path` when the file-system scope admits it, else "forbidden path: <path>".
// Blocking.
Result<std::filesystem::path> check_scope_path(const Scope& scope, const ScopeDirs& dirs,
                                               const std::filesystem::path& path);

// Accepts a URL that parses and matches an allow entry, else
// "url not allowed on the configured scope: <url>". A pattern "scheme://host[:port][path]" matches
// URLs of that scheme whose host matches the host pattern ("*" spans dots), on that port when one
// is given, and, when the pattern has a path, whose path matches it ("*" spans "/"). A pattern
// "scheme:rest" without "//" matches the text after the scheme.
Result<> check_scope_url(const Scope& scope, std::string_view url);

}  // namespace kovraplus::context
