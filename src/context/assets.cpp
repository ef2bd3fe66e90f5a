/*
 * Answers the page's requests from a table of compressed files held in memory. A request URL
 * becomes a normalised key, the key is looked up with fallbacks ending at the index page, and the
 * entry found is decompressed and given a MIME type. For HTML, nonce placeholders are then filled
 * with random numbers, and those nonces and the page's recorded script hashes are added to the
 * content security policy. Lookups are binary searches, so the table's lists must be sorted by
 * path.
 */
#include "context/assets.h"

#include "context/app_context.h"
#include "log/log.h"

#include <brotli/decode.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kovraplus::context {
namespace {

constexpr std::string_view LOG_TARGET = "kovraplus::framework::manager";
constexpr std::string_view INDEX_KEY = "/index.html";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
bool equals_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that does not start two hex digits stands for itself.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives "A" (4 * 16 + 1 = 65), while "%4" at the
    // end stays as it is.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Runs of white space give no empty tokens. The tokens are views into `s`, which must outlive
// them.
std::vector<std::string_view> split_sources(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) tokens.push_back(s.substr(start, i - start));
  }
  return tokens;
}

// The policy with `extra` appended to script-src after its own sources ('self' first if it lacked it).
// Every other directive keeps its text byte for byte.
std::string with_script_sources(std::string_view policy, const std::vector<std::string>& extra) {
  std::string out;
  bool found = false;
  std::size_t pos = 0;
  while (true) {
    // Without another ";" the segment runs to the end of the policy, and the loop stops after it.
    const std::size_t end = std::min(policy.find(';', pos), policy.size());
    const std::string_view segment = policy.substr(pos, end - pos);
    const auto tokens = split_sources(segment);
    // Only the first script-src is extended; browsers ignore a repeated directive, so sources
    // added to a later one would have no effect.
    if (!found && !tokens.empty() && equals_ci(tokens.front(), "script-src")) {
      found = true;
      // The white space around the directive is put back, while runs between its sources shrink to
      // one space. The segment has at least one token here, so both searches find something.
      const std::size_t lead = segment.find_first_not_of(" \t\n\r\f");
      const std::size_t trail = segment.find_last_not_of(" \t\n\r\f") + 1;
      out += segment.substr(0, lead);
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) out += ' ';
        out += tokens[i];
      }
      // The search starts after the directive's name.
      if (std::find(tokens.begin() + 1, tokens.end(), "'self'") == tokens.end()) out += " 'self'";
      for (const std::string& source : extra) out += ' ' + source;
      out += segment.substr(trail);
    } else {
      out += segment;
    }
    if (end == policy.size()) break;
    out += ';';
    pos = end + 1;
  }
  // Without a script-src one is added at the end: "img-src *" becomes "img-src *; script-src
  // 'self'" and the extra sources. A ";" already at the end is not doubled, and an empty policy
  // gets no separator.
  if (!found) {
    const std::size_t last = out.find_last_not_of(" \t\n\r\f");
    if (last != std::string::npos && out[last] != ';') out += ';';
    if (!out.empty()) out += ' ';
    out += "script-src 'self'";
    for (const std::string& source : extra) out += ' ' + source;
  }
  return out;
}

// Looks only at the last path segment, so a dot in a folder name does not count: "/v1.2/app" has
// no extension.
std::string_view extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// A known extension decides before the content does. PNG and TrueType have no row in the table and
// are recognised by their first bytes; anything else is a plain byte stream.
std::string mime_type(std::string_view path, std::string_view bytes) {
  static constexpr std::pair<std::string_view, std::string_view> BY_EXTENSION[] = {
      {"html", "text/html"},   {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},     {"svg", "image/svg+xml"},    {"json", "application/json"},
      {"woff2", "font/woff2"}, {"woff", "font/woff"},       {"ico", "image/x-icon"},
      {"txt", "text/plain"},   {"wasm", "application/wasm"}};
  const std::string_view ext = extension(path);
  for (const auto& [e, mime] : BY_EXTENSION) {
    if (equals_ci(ext, e)) return std::string(mime);
  }
  static constexpr std::string_view PNG_SIGNATURE{"\x89PNG\r\n\x1a\n", 8};
  // The length is given because the signature starts with a zero byte, at which a view made from
  // the bare literal would end.
  static constexpr std::string_view TRUETYPE_SIGNATURE{"\x00\x01\x00\x00", 4};
  if (bytes.starts_with(PNG_SIGNATURE)) return "image/png";
  if (bytes.starts_with(TRUETYPE_SIGNATURE) || bytes.starts_with("true")) return "application/font-sfnt";
  return "application/octet-stream";
}

// Replaces every script-nonce placeholder by a fresh random number; returns the policy sources.
Result<std::vector<std::string>> replace_script_nonces(std::string& html) {
  std::vector<std::string> sources;
  std::size_t pos = 0;
  while ((pos = html.find(SCRIPT_NONCE_PLACEHOLDER, pos)) != std::string::npos) {
    std::uint64_t nonce = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&nonce), sizeof nonce) != 1) {
      return fail("Failed to draw a script nonce");
    }
    // Decimal digits need no escaping in the HTML or in the policy. Each placeholder gets a number
    // of its own, and the same text goes to both places so that the browser finds them equal.
    const std::string text = std::to_string(nonce);
    html.replace(pos, SCRIPT_NONCE_PLACEHOLDER.size(), text);
    // The search goes on behind the inserted number.
    pos += text.size();
    sources.push_back("'nonce-" + text + "'");
  }
  return sources;
}

AssetResponse failure(std::string_view origin, std::string text) {
  return AssetResponse{.status = 500,
                       .mime = "text/plain",
                       .headers = {{"Access-Control-Allow-Origin", std::string(origin)}},
                       .body = std::move(text)};
}

}  // namespace

// Turns a request URL into a table key with a leading "/" and no empty, "." or ".." segments. A
// URL outside `origin` leaves nothing to decode and so gets the index page's key.
std::string asset_key(std::string_view url, std::string_view origin) {
  url = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
  // "app://localhost.other/x" is not under "app://localhost".
  std::string_view rest;
  if (url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/')) {
    rest = url.substr(origin.size());
  }
  // Decoding comes after the query is cut, so an encoded "?" stays in the path, and before the
  // split into segments, so an encoded "/" or ".." is handled like a plain one.
  std::string path = percent_decode(rest);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // There is no file system behind the key, but ".." is dropped all the same: a key never names
  // anything above the root, whatever serves it later.
  std::string key;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view segment = std::string_view(path).substr(pos, end - pos);
    // Dot segments are left out, not resolved: "a/../b" gives "/a/b", not "/b".
    if (!segment.empty() && segment != "." && segment != "..") {
      key += '/';
      key += segment;
    }
    pos = end + 1;
  }
  // A path made only of dropped segments, such as "..", ends here with an empty key.
  return key.empty() ? std::string(INDEX_KEY) : key;
}

// Finds the first entry not below `path` and accepts it only on an exact match. The pointer leads
// into the table, and null means there is no such entry.
const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                                   [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  return it != table.entries.end() && it->path == path ? &*it : nullptr;
}

Result<std::string> decompress_asset(const AssetEntry& entry) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("Out of memory while decompressing asset `" + std::string(entry.path) + "`");

  // The recorded size bounds the output: a stream that wants more is not the file that was packed.
  std::string out(entry.size, '\0');
  std::size_t available_in = entry.data.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(entry.data.data());
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  // One call is enough, since the whole input and the whole output buffer are there from the
  // start. A request for more of either is therefore an error, not a reason to loop.
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  const std::string name = "asset `" + std::string(entry.path) + "`";
  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      // Success means only that the stream ended; leftover input or unfilled output shows that the
      // entry disagrees with its recorded size or data.
      if (available_in != 0) return fail("Failed to decompress " + name + ": trailing data");
      if (available_out != 0) return fail("Failed to decompress " + name + ": shorter than recorded");
      return out;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return fail("Failed to decompress " + name + ": truncated data");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return fail("Failed to decompress " + name + ": larger than recorded");
    case BROTLI_DECODER_RESULT_ERROR:
    default:
      return fail("Failed to decompress " + name + ": " +
                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

// An exact lookup without the fallbacks, nonces or headers of serve_asset. A missing entry and one
// that fails to decompress both give nothing.
std::optional<std::string> get_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = find_asset(table, path);
  if (!entry) return std::nullopt;
  auto bytes = decompress_asset(*entry);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

// Lists the hashes common to all pages first, then those of the page at `path`, if it has any. The
// tokens are views into the table's data.
std::vector<std::string_view> script_hashes(const AssetTable& table, std::string_view path) {
  std::vector<std::string_view> tokens(table.global_script_hashes.begin(), table.global_script_hashes.end());
  const auto it = std::lower_bound(table.html_script_hashes.begin(), table.html_script_hashes.end(), path,
                                   [](const HtmlScriptHashes& h, std::string_view p) { return h.path < p; });
  if (it != table.html_script_hashes.end() && it->path == path) {
    tokens.insert(tokens.end(), it->tokens.begin(), it->tokens.end());
  }
  return tokens;
}

AssetResponse serve_asset(const AppContext& context, std::string_view request_url, std::string_view origin) {
  if (context.assets == nullptr) return failure(origin, "No asset table");
  const AssetTable& table = *context.assets;

  const std::string key = asset_key(request_url, origin);
  const AssetEntry* entry = find_asset(table, key);
  if (entry == nullptr) {
    // The steps for "/login" are "/login.html", "/login/index.html" and "/index.html". An unknown
    // path thus gets the index page with status 200, which lets the page do its own routing.
    auto& logger = log::get(LOG_TARGET);
    logger.debug("Asset `{}` not found; fallback to {}.html", key, key);
    entry = find_asset(table, key + ".html");
    if (entry == nullptr) {
      logger.debug("Asset `{}` not found; fallback to {}/index.html", key, key);
      entry = find_asset(table, key + "/index.html");
    }
    if (entry == nullptr) {
      logger.debug("Asset `{}` not found; fallback to index.html", key);
      entry = find_asset(table, INDEX_KEY);
    }
    if (entry == nullptr) return failure(origin, "Asset `index.html` not found");
  }

  auto bytes = decompress_asset(*entry);
  if (!bytes) return failure(origin, bytes.error().message);

  // The type follows the entry that was found, not the requested key: "/login" answered by the
  // index page is text/html.
  AssetResponse response{.status = 200, .mime = mime_type(entry->path, *bytes), .headers = {}, .body = {}};
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.headers.insert(response.headers.end(), context.headers.begin(), context.headers.end());

  // This changes the decompressed text, so it must come before the body is moved into the
  // response. Placeholders are replaced even when no policy is set.
  if (entry->path.ends_with(".html")) {
    auto nonces = replace_script_nonces(*bytes);
    if (!nonces) return failure(origin, nonces.error().message);
    if (!context.csp.empty()) {
      std::vector<std::string> sources = std::move(*nonces);
      // The tokens are copied into strings to join the nonces in one list. Once a nonce or hash is
      // in script-src, browsers that support them ignore its 'unsafe-inline', so an inline script
      // missing from the list does not run.
      for (const std::string_view token : script_hashes(table, entry->path)) sources.emplace_back(token);
      response.headers.emplace_back("Content-Security-Policy", with_script_sources(context.csp, sources));
    }
  }
  response.body = std::move(*bytes);
  return response;
}

}  // namespace kovraplus::context
