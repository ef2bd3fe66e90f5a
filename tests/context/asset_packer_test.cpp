// The build-time packer on a small page build: which inline scripts get a token, the order of the
// table, and that a second run produces the same bytes without touching unchanged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Computes the token independently of the packer, in the quoted form a content policy uses. The 32
// byte digest becomes 44 base64 characters, well within the buffer, and the length returned by
// EVP_EncodeBlock leaves out the terminating NUL.
std::string sha256_token(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char base64[128];
  const int n = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(n)) + "'";
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AssetPacker : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kovraplus-packer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the packer as a separate process and returns the raw status of std::system, which is 0
  // only on success. Single quotes keep blanks in paths together for the shell, and stderr is
  // dropped so that the run expected to fail stays quiet.
  int pack(const fs::path& dist, const fs::path& out) {
    const std::string command =
        std::string("'") + ASSET_PACKER_PATH + "' '" + dist.string() + "' '" + out.string() + "' 2>/dev/null";
    return std::system(command.c_str());
  }

  fs::path root_;
};

const std::string INLINE_ONE = "\n  one();\n";
// Six script tags, of which three must get a token. Left out are the two with a src, one in
// capitals and one with an unquoted value, and the one inside a comment. The last tag counts as
// inline, because data-src is not src.
const std::string PAGE =
    "<!doctype html><html><head>\n"
    "<SCRIPT type=\"module\" crossorigin src=\"/assets/a.js\"></SCRIPT>\n"
    "<!-- <script>commented()</script> -->\n"
    "<script src=/assets/b.js></script>\n"
    "</head><body><script>" +
    INLINE_ONE +
    "</script>"
    "<script type=\"text/javascript\">two()</script>"
    "<script data-src=\"x\">three()</script></body></html>";

TEST_F(AssetPacker, HashesInlineScriptsAndChunksInPathOrder) {
  const fs::path dist = root_ / "dist";
  write(dist / "index.html", PAGE);
  // Written before a.js on purpose: the expected order comes from the paths, not from the order of
  // creation.
  write(dist / "assets" / "b.js", "export const b = 2;\n");
  write(dist / "assets" / "a.js", "import './b.js';\n");
  write(dist / "sub" / "dir" / "page.html", "<p>no scripts</p>");
  // The length is given because the bytes contain NULs, at which a plain literal would be cut.
  write(dist / "logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  ASSERT_EQ(pack(dist, root_ / "out"), 0);

  const std::string table = read(root_ / "out" / "embedded_assets.cpp");
  std::vector<std::string> tokens;
  // Collects the tokens in the order in which they stand in the generated source. Base64 has no
  // single quote, so the next quote after the opening one closes the token, and the search goes on
  // behind it.
  for (std::size_t pos = 0; (pos = table.find("'sha256-", pos)) != std::string::npos;) {
    const std::size_t end = table.find('\'', pos + 1);
    tokens.push_back(table.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  const std::vector<std::string> expected = {sha256_token("import './b.js';\n"),
                                             sha256_token("export const b = 2;\n"),  // the chunks, by path
                                             sha256_token(INLINE_ONE), sha256_token("two()"),
                                             sha256_token("three()")};  // /index.html's inline scripts
  EXPECT_THAT(tokens, ElementsAreArray(expected));
  // The number in the array name counts HTML files in path order, and first(n) gives how many
  // inline scripts the file has. A page without scripts still gets its own array, with a count of
  // 0.
  EXPECT_THAT(table, HasSubstr("{\"/index.html\", std::span(HTML_SCRIPT_HASHES_0).first(3)}"));
  EXPECT_THAT(table, HasSubstr("{\"/sub/dir/page.html\", std::span(HTML_SCRIPT_HASHES_1).first(0)}"));

  // Entries stand sorted by path, so lookups can bisect.
  std::vector<std::size_t> at;
  for (const char* path : {"\"/assets/a.js\", {", "\"/assets/b.js\", {", "\"/index.html\", {",
                           "\"/logo.png\", {", "\"/sub/dir/page.html\", {"}) {
    // Records where each entry starts in the text; positions that rise in the order of this list
    // mean that the entries are in path order.
    at.push_back(table.find(path));
    ASSERT_NE(at.back(), std::string::npos) << path;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

TEST_F(AssetPacker, IsDeterministicAndLeavesUnchangedOutputsAlone) {
  const fs::path dist = root_ / "dist";
  write(dist / "index.html", PAGE);
  write(dist / "assets" / "a.js", std::string(200000, 'x') + "console.log(1)");
  write(dist / "assets" / "style.css", "body{background:#1a1a1a}");
  ASSERT_EQ(pack(dist, root_ / "one"), 0);
  ASSERT_EQ(pack(dist, root_ / "two"), 0);
  for (const char* name : {"embedded_assets.bin", "embedded_assets.cpp"}) {
    EXPECT_EQ(read(root_ / "one" / name), read(root_ / "two" / name)) << name;
  }

  const auto before = fs::last_write_time(root_ / "one" / "embedded_assets.cpp");
  // Sets the time back by an hour, so that a rewrite would show clearly even where the file system
  // stores coarse times.
  fs::last_write_time(root_ / "one" / "embedded_assets.cpp", before - std::chrono::hours(1));
  // Read back instead of reusing the computed value, since the file system may round what it
  // stores.
  const auto backdated = fs::last_write_time(root_ / "one" / "embedded_assets.cpp");
  ASSERT_EQ(pack(dist, root_ / "one"), 0);
  EXPECT_EQ(fs::last_write_time(root_ / "one" / "embedded_assets.cpp"), backdated);

  // A source folder that does not exist has to fail the run and not yield an empty table.
  EXPECT_NE(pack(root_ / "missing", root_ / "three"), 0);
}

}  // namespace
