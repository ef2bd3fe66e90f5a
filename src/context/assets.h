// The page's files, embedded at build time, and the answers of the application's own asset scheme.
// Tables are constant data; every function here may be called from any thread.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovraplus::context {

struct AppContext;

struct AssetEntry {
  std::string_view path;  // request path with a leading "/", e.g. "/assets/index-XXXX.js"
  std::string_view data;  // the file as one brotli stream
  std::size_t size = 0;   // decompressed size
};

struct HtmlScriptHashes {
  std::string_view path;
  std::span<const std::string_view> tokens;  // one "'sha256-...'" per inline script, in document order
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by path (byte order)
  // One token per script chunk: the digest of its bytes exactly as served.
  std::span<const std::string_view> global_script_hashes;
  std::span<const HtmlScriptHashes> html_script_hashes;  // sorted by path
};

// The table generated from the page's production build.
const AssetTable& embedded_assets();

// Replaced in an HTML document by a fresh random number per occurrence; each becomes a nonce source
// of script-src in that answer's policy. Write it as <script nonce="__KOVRA_SCRIPT_NONCE__">.
inline constexpr std::string_view SCRIPT_NONCE_PLACEHOLDER = "__KOVRA_SCRIPT_NONCE__";

struct AssetResponse {
  int status = 200;
  std::string mime;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The table key of a request URL: "/index.html", "/assets/x.js". A URL outside `origin` names the page.
// Query and fragment are ignored, the rest is percent-decoded; empty, "." and ".." segments are dropped,
// so a key never climbs above the root.
std::string asset_key(std::string_view url, std::string_view origin);

// The entry at exactly `path`, or nullptr.
const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

// The decompressed bytes of an entry.
Result<std::string> decompress_asset(const AssetEntry& entry);

// Path in, decompressed bytes or nothing out.
std::optional<std::string> get_asset(const AssetTable& table, std::string_view path);

// The script sources that an HTML answer of `path` adds to script-src: the global hashes, then the
// path's own inline-script hashes.
std::vector<std::string_view> script_hashes(const AssetTable& table, std::string_view path);

// The answer to one request of the page under `origin` (e.g. "app://localhost"). A path that names no
// asset falls back to path.html, path/index.html, then index.html; the page's origin never sees a 404.
AssetResponse serve_asset(const AppContext& context, std::string_view request_url, std::string_view origin);

}  // namespace kovraplus::context
