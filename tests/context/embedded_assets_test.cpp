// The table generated from the real page build: every served script matches its hash token, and the
// page's policy carries exactly those tokens.
#include "context/app_context.h"
#include "context/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kovraplus::context {
namespace {

using ::testing::HasSubstr;

// Hashes the served bytes anew, so the generated tokens are checked against OpenSSL and not
// against themselves. SHA-256 gives 32 bytes, which are 44 characters in base64.
std::string sha256_token(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr), 1);
  unsigned char base64[128];
  const int n = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(n)) + "'";
}

// The page's inline scripts are written as bare <script> tags; the module script carries a src.
std::vector<std::string> bare_inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; (pos = html.find("<script>", pos)) != std::string::npos;) {
    // Skips the 8 characters of the opening tag. The text up to the closing tag is taken with all
    // its blanks and newlines, since the hash covers them too.
    const std::size_t start = pos + 8;
    const std::size_t end = html.find("</script>", start);
    // An opening tag that is never closed ends the search and adds nothing.
    if (end == std::string::npos) break;
    out.push_back(html.substr(start, end - start));
    pos = end;
  }
  return out;
}

// Gives an empty string when the header is absent. Don't pass that on to script_src, which needs a
// policy that has the directive.
std::string header_or_empty(const AssetResponse& r, std::string_view name) {
  for (auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return {};
}

std::vector<std::string> script_src(const std::string& policy) {
  // The blank in the search text keeps longer names that begin with script-src from matching. If
  // the directive is absent, find returns npos and the substr below throws std::out_of_range. As
  // the last directive it has no ; after it, and substr then runs to the end of the text.
  const std::size_t start = policy.find("script-src ");
  const std::size_t end = policy.find(';', start);
  std::vector<std::string> tokens;
  std::string token;
  for (char c : policy.substr(start, end - start) + " ") {
    if (c == ' ') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  // Leaves out the first token, which is the name of the directive.
  return {tokens.begin() + 1, tokens.end()};
}

TEST(EmbeddedAssets, TableIsSortedAndHoldsThePage) {
  const AssetTable& table = embedded_assets();
  ASSERT_FALSE(table.entries.empty());
  EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                             [](const AssetEntry& a, const AssetEntry& b) { return a.path < b.path; }));
  // is_sorted accepts equal neighbours, so this second check is needed to rule out a path that is
  // stored twice.
  EXPECT_EQ(std::adjacent_find(table.entries.begin(), table.entries.end(),
                               [](const AssetEntry& a, const AssetEntry& b) { return a.path == b.path; }),
            table.entries.end());
  std::size_t stylesheets = 0;
  for (const AssetEntry& e : table.entries) {
    EXPECT_TRUE(e.path.starts_with("/")) << e.path;
    // Looking up each stored path makes the search reach every position, the first and the last
    // included.
    EXPECT_NE(find_asset(table, e.path), nullptr) << e.path;
    if (e.path.ends_with(".css")) ++stylesheets;
  }
  EXPECT_EQ(stylesheets, 1u);
  EXPECT_NE(find_asset(table, "/index.html"), nullptr);
  // The page build has no such file. A request for it would be answered with the page, so its
  // absence is checked in the table itself.
  EXPECT_EQ(find_asset(table, "/favicon.svg"), nullptr);
}

TEST(EmbeddedAssets, EveryHashTokenMatchesTheBytesServed) {
  const AppContext ctx = build_app_context();
  const AssetTable& table = *ctx.assets;

  std::vector<std::string> chunk_tokens;
  // Goes through the table in its path order. The tokens gathered here are later compared in
  // sequence, so the shared list must be in the same order.
  for (const AssetEntry& e : table.entries) {
    if (!e.path.ends_with(".js")) continue;
    const AssetResponse r = serve_asset(ctx, "app://localhost" + std::string(e.path), "app://localhost");
    ASSERT_EQ(r.status, 200) << e.path;
    EXPECT_EQ(r.mime, "text/javascript");
    // The hash is taken over the decompressed body, the same bytes that a browser checks against
    // the policy.
    chunk_tokens.push_back(sha256_token(r.body));
  }
  ASSERT_FALSE(chunk_tokens.empty());
  EXPECT_EQ(std::vector<std::string>(table.global_script_hashes.begin(), table.global_script_hashes.end()),
            chunk_tokens);

  const AssetResponse page = serve_asset(ctx, "app://localhost/", "app://localhost");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.mime, "text/html");
  EXPECT_THAT(page.body, HasSubstr("<title>Kovra Desktop</title>"));
  std::vector<std::string> inline_tokens;
  for (const std::string& script : bare_inline_scripts(page.body))
    inline_tokens.push_back(sha256_token(script));
  // An ASSERT, so that a change in how the page writes its script tags fails here and not as a
  // puzzling difference between the lists below.
  ASSERT_EQ(inline_tokens.size(), 2u);

  // Starts from the configured sources and adds the tokens in the order in which they are served:
  // the chunks, then the inline scripts. This fits because the configured list already holds
  // 'self'; otherwise the served one would have an extra entry.
  std::vector<std::string> expected = script_src(ctx.csp);
  expected.insert(expected.end(), chunk_tokens.begin(), chunk_tokens.end());
  expected.insert(expected.end(), inline_tokens.begin(), inline_tokens.end());
  const std::vector<std::string> served = script_src(header_or_empty(page, "Content-Security-Policy"));
  EXPECT_EQ(served, expected);
  // Counts the tokens on their own: one for each chunk and two for the inline scripts, which also
  // means that the configured sources bring no hash with them.
  EXPECT_EQ(std::count_if(served.begin(), served.end(),
                          [](const std::string& t) { return t.starts_with("'sha256-"); }),
            static_cast<std::ptrdiff_t>(chunk_tokens.size() + 2));
}

TEST(EmbeddedAssets, TheBuildKeepsTheInlineScriptsAsWritten) {
  // The HTML source of the page, at a path that the build passes in as a macro.
  std::ifstream in(KOVRAPLUS_WEB_INDEX_HTML, std::ios::binary);
  ASSERT_TRUE(in) << KOVRAPLUS_WEB_INDEX_HTML;
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string served = serve_asset(build_app_context(), "app://localhost/", "app://localhost").body;
  const auto written = bare_inline_scripts(source);
  // Without this count, two empty lists would compare as equal and the test would prove nothing.
  ASSERT_EQ(written.size(), 2u);
  // Compared byte for byte, so even a change of blanks or line ends made by the page build would
  // show.
  EXPECT_EQ(bare_inline_scripts(served), written);
}

TEST(EmbeddedAssets, ThePageLinksServeAsTheirKinds) {
  const AppContext ctx = build_app_context();
  const std::string html = serve_asset(ctx, "app://localhost/index.html", "app://localhost").body;
  std::size_t linked = 0;
  for (std::string_view attr : {"src=\"", "href=\""}) {
    for (std::size_t pos = 0; (pos = html.find(attr, pos)) != std::string::npos;) {
      pos += attr.size();
      const std::string link = html.substr(pos, html.find('"', pos) - pos);
      // The position is already past the attribute, so skipping a link that points elsewhere still
      // moves the search on.
      if (!link.starts_with("/assets/")) continue;
      ++linked;
      // Looked up in the table directly, because serve_asset would answer a dead link with the
      // page and status 200.
      EXPECT_NE(find_asset(*ctx.assets, link), nullptr) << link;
      const AssetResponse r = serve_asset(ctx, "app://localhost" + link, "app://localhost");
      // A link under /assets/ that does not end in .js has to be a stylesheet; another kind of
      // file linked there would fail here.
      EXPECT_EQ(r.mime, link.ends_with(".js") ? "text/javascript" : "text/css") << link;
      EXPECT_FALSE(r.body.empty());
    }
  }
  EXPECT_EQ(linked, 2u) << "one module script and one stylesheet";
}

}  // namespace
}  // namespace kovraplus::context
