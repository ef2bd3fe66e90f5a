// Serving from a small table built here: request URLs to keys, the fallback chain, types, headers,
// the content policy of HTML answers and failures.
#include "context/assets.h"
#include "context/app_context.h"
#include "log/log.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kovraplus::context {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

constexpr std::string_view ORIGIN = "app://localhost";

std::string brotli(const std::string& bytes) {
  // The buffer starts at the largest size the encoder can need. The variable size goes in as that
  // capacity and comes back as the number of bytes written, to which the string is then cut.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The explicit length keeps the NUL bytes, here and in the font below, whose first byte is already
// a NUL.
const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string TTF_BYTES = std::string("\x00\x01\x00\x00\x00\x0a\x00\x80", 8);
const std::string INDEX_HTML =
    "<!doctype html><html><head><script type=\"module\" src=\"/assets/index-AAAA.js\"></script></head>"
    "<body><div id=\"root\"></div><script>one()</script><script>two()</script></body></html>";

// A table that owns its compressed bytes; entries are kept sorted as the packer writes them.
using Files = std::map<std::string, std::string>;

// The strings live in this object and the table refers to them, so it must outlive any context or
// request that uses the table. Entries may be changed after construction and the table sees it;
// the corruption test depends on that.
struct FixtureTable {
  explicit FixtureTable(Files files,
                        std::vector<std::string_view> global = {"'sha256-GLOBAL1'", "'sha256-GLOBAL2'"},
                        std::vector<std::string_view> index_tokens = {"'sha256-INLINE1'", "'sha256-INLINE2'"})
      : global_hashes(std::move(global)), index_hashes(std::move(index_tokens)) {
    // The map iterates in byte order of its keys, which gives the sorted order that lookups need,
    // whatever order a test lists its files in.
    for (auto& [path, bytes] : files) {
      compressed.push_back(brotli(bytes));
      paths.push_back(path);
      // The recorded size is that of the plain bytes, not of the compressed ones.
      sizes.push_back(bytes.size());
    }
    // Entries are made in a second pass, when the containers they are built from have stopped
    // growing.
    for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], compressed[i], sizes[i]});
    // Only /index.html gets tokens of its own. The record is added even when the files hold no
    // such page.
    html.push_back({"/index.html", index_hashes});
    table = AssetTable{entries, global_hashes, html};
  }
  // Not copyable, because the table in a copy would still refer to the containers of the source
  // object.
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;
  std::deque<std::string> paths, compressed;
  std::vector<std::size_t> sizes;
  std::vector<AssetEntry> entries;
  std::vector<std::string_view> global_hashes, index_hashes;
  std::vector<HtmlScriptHashes> html;
  AssetTable table;
};

// Built on first use and kept until the program ends, so contexts in several tests can point at
// it. Tests that damage or change a table build their own.
FixtureTable& standard_table() {
  static FixtureTable t(Files{
      {"/index.html", INDEX_HTML},
      {"/assets/index-AAAA.js", "console.log('entry')"},
      {"/assets/chunk-BBBB.js", "export const x = 1"},
      {"/assets/style-CCCC.css", "body{}"},
      {"/assets/logo.svg", "<svg/>"},
      {"/assets/logoplus.png", PNG_BYTES},
      {"/assets/Bliss2-Regular.ttf", TTF_BYTES},
      {"/assets/Old-Style.ttf", "true" + std::string(4, '\0')},
      {"/assets/data.bin", "\x01\x02\x03"},
      {"/assets/page.json", "{}"},
      {"/assets/font.woff2", "wOF2"},
      {"/help.html", "<p>help</p>"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/a b.txt", "spaced"},
  });
  return t;
}

// Uses the real configuration, with its policy and headers, and swaps only the assets. The context
// keeps a pointer, so the table must outlive it.
AppContext context_over(const AssetTable& table) {
  AppContext ctx = build_app_context();
  ctx.assets = &table;
  return ctx;
}

std::string header(const AssetResponse& r, std::string_view name) {
  for (auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  // A marker instead of an empty string tells a header that was not sent from one sent with an
  // empty value.
  return "<absent>";
}

// The sources of one directive of a policy.
std::vector<std::string> directive(const std::string& policy, std::string_view name) {
  std::size_t pos = 0;
  // Uses <= so that the end of the text is handled like a separator. For "a b; c d", 8 characters
  // long, the parts are 0 to 3 and 4 to 8; then pos becomes 9 and the loop ends.
  while (pos <= policy.size()) {
    std::size_t end = std::min(policy.find(';', pos), policy.size());
    std::vector<std::string> tokens;
    std::string segment = policy.substr(pos, end - pos), token;
    // The added blank flushes the last token, which would otherwise be lost at the end of the
    // part.
    for (char c : segment + " ") {
      if (c == ' ') {
        if (!token.empty()) tokens.push_back(token);
        token.clear();
      } else {
        token += c;
      }
    }
    // The name must match the whole first token, and only the sources after it are returned. A
    // directive that is absent and one without sources both give an empty list.
    if (!tokens.empty() && tokens.front() == name) return {tokens.begin() + 1, tokens.end()};
    pos = end + 1;
  }
  return {};
}

TEST(AssetKey, NormalisesRequestUrls) {
  // The pairs also fix the order of the steps. Query and fragment go first, so a path inside a
  // query is ignored. Decoding comes before the split into segments, so %2F separates and %2e%2e
  // counts as "..". A % without two hex digits stays as it is. Dropping ".." does not remove the
  // segment before it: /assets/../../etc/passwd keeps "assets". The host localhost.evil shows that
  // starting with the origin's text is not enough to match it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"app://localhost", "/index.html"},
      {"app://localhost/", "/index.html"},
      {"", "/index.html"},
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/assets/index-AAAA.js?v=3", "/assets/index-AAAA.js"},
      {"app://localhost/assets/index-AAAA.js#top", "/assets/index-AAAA.js"},
      {"app://localhost/about?x=1#frag", "/about"},
      {"app://localhost/?x=/assets/a.js", "/index.html"},
      {"app://localhost/a%20b.txt", "/a b.txt"},
      {"app://localhost/assets%2Findex-AAAA.js", "/assets/index-AAAA.js"},
      {"app://localhost/100%", "/100%"},
      {"app://localhost/%zz", "/%zz"},
      {"app://localhost//assets///index-AAAA.js", "/assets/index-AAAA.js"},
      {"app://localhost/./assets/./index-AAAA.js", "/assets/index-AAAA.js"},
      {"app://localhost/about/", "/about"},
      {"app://localhost/.", "/index.html"},
      // ".." never climbs: it is dropped, also when it arrives percent-encoded.
      {"app://localhost/../index.html", "/index.html"},
      {"app://localhost/assets/../../etc/passwd", "/assets/etc/passwd"},
      {"app://localhost/%2e%2e/%2E%2E/secret", "/secret"},
      {"app://localhost/..", "/index.html"},
      {"app://localhost/a..b/..c", "/a..b/..c"},
      // Another origin names the page, never one of its paths.
      {"https://evil.example/assets/index-AAAA.js", "/index.html"},
      {"app://localhost.evil/assets/index-AAAA.js", "/index.html"},
      {"http://localhost/assets/index-AAAA.js", "/index.html"},
  };
  for (auto [url, key] : cases) EXPECT_EQ(asset_key(url, ORIGIN), key) << url;
  // The origin is the caller's, not a constant of the algorithm.
  EXPECT_EQ(asset_key("http://127.0.0.1:5000/assets/x.js?q", "http://127.0.0.1:5000"), "/assets/x.js");
  // The same URL that names a script under the app origin is foreign under this one, so it gives
  // the page.
  EXPECT_EQ(asset_key("app://localhost/assets/x.js", "http://127.0.0.1:5000"), "/index.html");
}

TEST(ServeAsset, FallsBackToThePageForUnknownPaths) {
  const AppContext ctx = context_over(standard_table().table);
  struct Case {
    std::string_view url;
    std::string_view body;
    std::string_view mime;
  };
  // Covers each step of the chain: /help is found as /help.html, /docs as /docs/index.html, and
  // the rest end at the page. A script that does not exist is also answered with HTML and status
  // 200, so the status alone does not tell that a file was found.
  const Case cases[] = {
      {"app://localhost", INDEX_HTML, "text/html"},
      {"app://localhost/", INDEX_HTML, "text/html"},
      {"app://localhost/about", INDEX_HTML, "text/html"},
      {"app://localhost/assets/missing.js", INDEX_HTML, "text/html"},
      {"app://localhost/favicon.svg", INDEX_HTML, "text/html"},
      {"app://localhost/../../etc/passwd", INDEX_HTML, "text/html"},
      {"https://other.example/help", INDEX_HTML, "text/html"},
      {"app://localhost/assets/index-AAAA.js?cache=1", "console.log('entry')", "text/javascript"},
      {"app://localhost/help", "<p>help</p>", "text/html"},
      {"app://localhost/docs", "<p>docs</p>", "text/html"},
      {"app://localhost/docs/", "<p>docs</p>", "text/html"},
      {"app://localhost/a%20b.txt", "spaced", "text/plain"},
  };
  for (const Case& c : cases) {
    const AssetResponse r = serve_asset(ctx, c.url, ORIGIN);
    EXPECT_EQ(r.status, 200) << c.url;
    EXPECT_EQ(r.body, c.body) << c.url;
    EXPECT_EQ(r.mime, c.mime) << c.url;
  }
}

TEST(ServeAsset, LogsEachFallbackStepAtDebug) {
  // The level has to be Debug before the first request, or the fallback messages would be filtered
  // out before they reach the sink. No other target is set up, which keeps the test output clear.
  log::init(log::Settings{.base = log::Level::Debug, .targets = {}, .to_stdout = false, .file = {}});
  auto& logger = log::get("kovraplus::framework::manager");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Level and text only, without a time, so whole lines can be compared. The formatter still adds
  // the newline seen in the expected strings.
  sink->set_pattern("%l|%v");
  logger.sinks().push_back(sink);
  const AppContext ctx = context_over(standard_table().table);

  (void)serve_asset(ctx, "app://localhost/about", ORIGIN);
  EXPECT_THAT(sink->last_formatted(),
              ElementsAre("debug|Asset `/about` not found; fallback to /about.html\n",
                          "debug|Asset `/about` not found; fallback to /about/index.html\n",
                          "debug|Asset `/about` not found; fallback to index.html\n"));
  // A new sink starts with an empty record, so the second check does not see the lines of the
  // first request.
  logger.sinks().pop_back();
  sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%l|%v");
  logger.sinks().push_back(sink);
  (void)serve_asset(ctx, "app://localhost/docs", ORIGIN);
  (void)serve_asset(ctx, "app://localhost/index.html", ORIGIN);
  // Two requests leave only two lines: /docs stops at its second step, where the file exists, and
  // an exact hit on /index.html logs nothing.
  EXPECT_THAT(sink->last_formatted(),
              ElementsAre("debug|Asset `/docs` not found; fallback to /docs.html\n",
                          "debug|Asset `/docs` not found; fallback to /docs/index.html\n"));
  // The logger outlives this test, so the sink is taken off again and the default settings are put
  // back for the tests that follow.
  logger.sinks().pop_back();
  log::init(log::Settings{});
}

TEST(ServeAsset, TypesByExtensionThenSignature) {
  const AppContext ctx = context_over(standard_table().table);
  // The two fonts begin with different signatures, 00 01 00 00 and "true", and must still give the
  // same type. The .bin file has neither a known extension nor a known signature and ends at the
  // general type.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-AAAA.js", "text/javascript"},
      {"/assets/style-CCCC.css", "text/css"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/logoplus.png", "image/png"},
      {"/assets/Bliss2-Regular.ttf", "application/font-sfnt"},
      {"/assets/Old-Style.ttf", "application/font-sfnt"},
      {"/assets/page.json", "application/json"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/data.bin", "application/octet-stream"},
  };
  for (auto [path, mime] : cases) {
    EXPECT_EQ(serve_asset(ctx, std::string(ORIGIN) + std::string(path), ORIGIN).mime, mime) << path;
  }
}

TEST(ServeAsset, SetsOriginAndOpenerHeadersOnEveryAnswer) {
  const AppContext ctx = context_over(standard_table().table);
  for (std::string_view url : {"app://localhost/assets/chunk-BBBB.js", "app://localhost/index.html",
                               "app://localhost/assets/logoplus.png"}) {
    const AssetResponse r = serve_asset(ctx, url, ORIGIN);
    // This header repeats the origin passed by the caller, while the opener header comes from the
    // configured list in the context.
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "app://localhost") << url;
    EXPECT_EQ(header(r, "Cross-Origin-Opener-Policy"), "*") << url;
  }
  // With another origin for both the URL and the caller, the same file is found and the header
  // follows.
  const AssetResponse other =
      serve_asset(ctx, "http://127.0.0.1:7000/assets/chunk-BBBB.js", "http://127.0.0.1:7000");
  EXPECT_EQ(other.body, "export const x = 1");
  EXPECT_EQ(header(other, "Access-Control-Allow-Origin"), "http://127.0.0.1:7000");
}

TEST(ServeAsset, PolicyOnlyOnHtmlWithHashesAfterConfiguredScriptSources) {
  const AppContext ctx = context_over(standard_table().table);
  EXPECT_EQ(
      header(serve_asset(ctx, "app://localhost/assets/chunk-BBBB.js", ORIGIN), "Content-Security-Policy"),
      "<absent>");
  EXPECT_EQ(
      header(serve_asset(ctx, "app://localhost/assets/style-CCCC.css", ORIGIN), "Content-Security-Policy"),
      "<absent>");

  // Read from the configured policy and not written out here, so the test still holds when sources
  // are added. The ASSERT keeps an absent directive from passing as an empty list.
  const std::vector<std::string> configured = directive(ctx.csp, "script-src");
  ASSERT_FALSE(configured.empty());
  // The third URL reaches the page by fallback and must carry the tokens of /index.html, the file
  // served, not those of the path asked for.
  for (std::string_view url : {"app://localhost", "app://localhost/", "app://localhost/about"}) {
    const std::string policy = header(serve_asset(ctx, url, ORIGIN), "Content-Security-Policy");
    std::vector<std::string> expected = configured;
    // The order is part of the check: configured sources, then the tokens shared by all pages,
    // then those of the page's own inline scripts.
    for (auto t : {"'sha256-GLOBAL1'", "'sha256-GLOBAL2'", "'sha256-INLINE1'", "'sha256-INLINE2'"}) {
      expected.push_back(t);
    }
    EXPECT_EQ(directive(policy, "script-src"), expected) << url;
    // The other directives are served as configured.
    EXPECT_EQ(directive(policy, "default-src"), directive(ctx.csp, "default-src"));
    EXPECT_EQ(directive(policy, "connect-src"), directive(ctx.csp, "connect-src"));
    EXPECT_EQ(directive(policy, "media-src"), directive(ctx.csp, "media-src"));
    EXPECT_THAT(policy, Not(HasSubstr("sha256-GLOBAL1' ;"))) << "hashes belong inside script-src";
  }
  // An HTML file without inline scripts of its own gets the global tokens only.
  const std::string help =
      header(serve_asset(ctx, "app://localhost/help.html", ORIGIN), "Content-Security-Policy");
  auto tokens = directive(help, "script-src");
  // With the global tokens in the last two places, no inline token can follow them.
  EXPECT_EQ(std::vector<std::string>(tokens.end() - 2, tokens.end()),
            (std::vector<std::string>{"'sha256-GLOBAL1'", "'sha256-GLOBAL2'"}));
}

TEST(ServeAsset, AddsSelfWhenScriptSrcLacksIt) {
  AppContext ctx = context_over(standard_table().table);
  ctx.csp = "default-src 'self'; script-src blob: ; media-src data:";
  // The additions go to the end of the existing directive: 'self' first, then the four tokens. The
  // blank before the ; and the directives on either side stay as they were.
  EXPECT_EQ(header(serve_asset(ctx, "app://localhost/", ORIGIN), "Content-Security-Policy"),
            "default-src 'self'; script-src blob: 'self' 'sha256-GLOBAL1' 'sha256-GLOBAL2' 'sha256-INLINE1' "
            "'sha256-INLINE2' ; media-src data:");
  ctx.csp = "default-src 'self'";
  // Without any script-src a whole new directive is appended, again with 'self' in front of the
  // tokens.
  EXPECT_EQ(header(serve_asset(ctx, "app://localhost/", ORIGIN), "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-GLOBAL1' 'sha256-GLOBAL2' 'sha256-INLINE1' "
            "'sha256-INLINE2'");
}

TEST(ServeAsset, ReplacesEachScriptNonceWithAFreshNumber) {
  const std::string page =
      "<script nonce=\"__KOVRA_SCRIPT_NONCE__\">a()</script>"
      "<script nonce=\"__KOVRA_SCRIPT_NONCE__\">b()</script>";
  // Both token lists are empty, so the nonces are the last sources of script-src and can be read
  // off its end.
  FixtureTable t(Files{{"/index.html", page}}, {}, {});
  const AppContext ctx = context_over(t.table);

  std::vector<std::string> seen;
  // Two rounds over a page with two placeholders give four numbers. They must differ within one
  // answer as well as between answers.
  for (int round = 0; round < 2; ++round) {
    const AssetResponse r = serve_asset(ctx, "app://localhost/", ORIGIN);
    EXPECT_THAT(r.body, Not(HasSubstr("__KOVRA_SCRIPT_NONCE__")));
    std::vector<std::string> in_body;
    for (std::size_t pos = 0; (pos = r.body.find("nonce=\"", pos)) != std::string::npos;) {
      // Skips the 7 characters of nonce=" so that the number runs from here to the next quote.
      pos += 7;
      const std::string n = r.body.substr(pos, r.body.find('"', pos) - pos);
      ASSERT_FALSE(n.empty());
      ASSERT_TRUE(std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) << n;
      in_body.push_back(n);
    }
    ASSERT_EQ(in_body.size(), 2u);
    const auto script_src = directive(header(r, "Content-Security-Policy"), "script-src");
    const std::vector<std::string> tail(script_src.end() - 2, script_src.end());
    // The numbers in the header must be those in the body and in the same order; a tag whose
    // number is not listed would not be run by the browser.
    EXPECT_THAT(tail, ElementsAre("'nonce-" + in_body[0] + "'", "'nonce-" + in_body[1] + "'"));
    seen.insert(seen.end(), in_body.begin(), in_body.end());
  }
  std::sort(seen.begin(), seen.end());
  // std::unique finds only equal neighbours, hence the sort before it. It returns the end when
  // there was nothing to remove.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "nonces repeat";
}

TEST(ServeAsset, NoncesStandBeforeHashes) {
  FixtureTable t(Files{{"/index.html", "<script nonce=\"__KOVRA_SCRIPT_NONCE__\">a()</script>"}});
  const AppContext ctx = context_over(t.table);
  const auto sources = directive(
      header(serve_asset(ctx, "app://localhost/", ORIGIN), "Content-Security-Policy"), "script-src");
  ASSERT_GE(sources.size(), 5u);
  // The default fixture adds two global and two inline tokens, which take the last four places, so
  // the single nonce must be the fifth from the end.
  EXPECT_THAT(sources[sources.size() - 5], HasSubstr("'nonce-"));
  EXPECT_EQ(sources.back(), "'sha256-INLINE2'");
}

TEST(ServeAsset, CorruptDataAnswers500WithTheErrorText) {
  FixtureTable t(Files{{"/index.html", INDEX_HTML}, {"/assets/a.js", "let a = 1;"}});
  std::string garbage = "\xff\xff\xff\xff not brotli";
  // Index 0 is the script because "/assets" sorts before "/index.html", although the page is
  // listed first as well as last here depends only on the map's order.
  t.entries[0].data = garbage;  // "/assets/a.js"
  const std::string truncated = t.compressed[1].substr(0, t.compressed[1].size() / 2);
  // The replacement bytes are named locals, so they stay alive while the requests below read them.
  t.entries[1].data = truncated;  // "/index.html"
  const AppContext ctx = context_over(t.table);

  // The second URL reaches the damaged page by fallback, which shows that an error at the end of
  // the chain is reported too.
  for (std::string_view url : {"app://localhost/assets/a.js", "app://localhost/about"}) {
    const AssetResponse r = serve_asset(ctx, url, ORIGIN);
    EXPECT_EQ(r.status, 500) << url;
    EXPECT_EQ(r.mime, "text/plain");
    // An exact match: an error answer carries the origin header alone, without the opener header
    // or a policy.
    EXPECT_THAT(r.headers, ElementsAre(Pair("Access-Control-Allow-Origin", "app://localhost")));
    EXPECT_THAT(r.body, HasSubstr("Failed to decompress asset `"));
  }
  // A stream that decodes to more than the recorded size is refused, not cut.
  FixtureTable longer(Files{{"/index.html", "abcdefgh"}});
  // The stream still decodes to 8 bytes while the entry now says 4.
  longer.entries[0].size = 4;
  EXPECT_EQ(serve_asset(context_over(longer.table), "app://localhost/", ORIGIN).status, 500);
  EXPECT_EQ(get_asset(longer.table, "/index.html"), std::nullopt);
  // Without a page at all, a miss has nothing to fall back to.
  FixtureTable empty(Files{{"/assets/a.js", "1"}});
  // The fixture still has a token record for /index.html but no entry with its bytes, so the last
  // step of the chain fails as well.
  EXPECT_EQ(serve_asset(context_over(empty.table), "app://localhost/about", ORIGIN).status, 500);
}

TEST(AssetLookup, FindsExactPathsOnly) {
  const AssetTable& table = standard_table().table;
  EXPECT_EQ(get_asset(table, "/assets/index-AAAA.js"), "console.log('entry')");
  // Near misses around the bisection: a prefix of a stored path, a path without its leading slash,
  // one that sorts behind all entries and an empty one that sorts before them.
  EXPECT_EQ(get_asset(table, "/assets/index-AAAA"), std::nullopt);
  EXPECT_EQ(get_asset(table, "assets/index-AAAA.js"), std::nullopt);
  EXPECT_EQ(get_asset(table, "/zzz"), std::nullopt);
  EXPECT_EQ(get_asset(table, ""), std::nullopt);
  EXPECT_THAT(script_hashes(table, "/index.html"),
              ElementsAre("'sha256-GLOBAL1'", "'sha256-GLOBAL2'", "'sha256-INLINE1'", "'sha256-INLINE2'"));
  // A page without a record of its own still gets the shared tokens.
  EXPECT_THAT(script_hashes(table, "/help.html"), ElementsAre("'sha256-GLOBAL1'", "'sha256-GLOBAL2'"));
}

}  // namespace
}  // namespace kovraplus::context
