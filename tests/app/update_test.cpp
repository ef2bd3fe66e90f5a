// The update flow against a local HTTPS update server: manifest check, version order, the
// package's signature, download progress, the install step and the dialogs of check_update.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/update.h"
#include "common/base64.h"
#include "fake_gateway/fake_gateway.h"
#include "framework/headless/headless_backend.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::app {
namespace {

using namespace std::chrono_literals;
using test::FakeGateway;
using test::FakeResponse;

// A minisign key pair made here, writing the formats the update flow reads.
class Signer {
 public:
  // Makes a fresh Ed25519 pair and a random 8-byte key id, so two Signers in one test differ in
  // both.
  Signer() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
    key_id_.resize(8);
    RAND_bytes(reinterpret_cast<unsigned char*>(key_id_.data()), 8);
  }
  ~Signer() { EVP_PKEY_free(key_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  // Builds the two-line minisign public key text and wraps it in base64 once more, so a reader has
  // to decode twice. The inner base64 covers 42 bytes: the 2-byte tag Ed, the 8-byte key id and
  // the 32-byte raw key.
  std::string pubkey_base64() const {
    std::string pk(32, '\0');
    std::size_t len = pk.size();
    EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(pk.data()), &len);
    std::string text = "untrusted comment: minisign public key " + hex(key_id_) + "\n" +
                       base64_encode("Ed" + key_id_ + pk) + "\n";
    return base64_encode(text);
  }

  struct Options {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1765000000\tfile:kovraplus\tversion:1.13.0";
    std::string signed_comment;  // when set, the global signature covers this instead
  };
  // Writes a four-line minisign signature for data and wraps the whole text in base64. Two
  // signatures go into it: one over the message, and a global one that ties the trusted comment to
  // the first, so neither can be swapped alone.
  std::string signature(std::string_view data, const Options& o) const {
    std::string message(data);
    // Prehashed signatures cover the 64-byte BLAKE2b-512 digest instead of the data, and the tag
    // ED below tells a reader which message to rebuild. The legacy form signs the data itself
    // under the tag Ed.
    if (o.prehashed) {
      unsigned char out[64];
      unsigned int n = 0;
      EVP_Digest(data.data(), data.size(), out, &n, EVP_blake2b512(), nullptr);
      message.assign(reinterpret_cast<char*>(out), n);
    }
    std::string sig = sign(message);
    // The global signature covers the 64 raw signature bytes followed by the comment text, without
    // its line prefix or newline. When signed_comment is set, the text below still prints
    // trusted_comment, so the two disagree and the global check has to fail.
    std::string global = sign(sig + (o.signed_comment.empty() ? o.trusted_comment : o.signed_comment));
    std::string text = "untrusted comment: signature from minisign secret key\n" +
                       base64_encode((o.prehashed ? "ED" : "Ed") + key_id_ + sig) + "\ntrusted comment: " +
                       o.trusted_comment + "\n" + base64_encode(global) + "\n";
    return base64_encode(text);
  }
  // The default is a prehashed signature whose trusted comment names version 1.13.0; a package
  // meant to install under another version needs its own comment.
  std::string signature(std::string_view data) const { return signature(data, Options{}); }

 private:
  static std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte of 0x80 or more read as a signed char would shift to a
    // negative index. For 0xAF the nibbles are 10 and 15, giving AF.
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }
  std::string sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the digest argument stays null and the message goes
    // through the one-shot EVP_DigestSign instead of update calls.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    std::string sig(64, '\0');
    std::size_t len = sig.size();
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }

  EVP_PKEY* key_ = nullptr;
  std::string key_id_;
};

using kovraplus::test::read_file;

TEST(ReleaseVersions, Order) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // 1.9.0 against 1.12.0 separates numeric from text order. The row with 20 and 21 digit
  // identifiers exceeds 64 bits, so a comparison that parses them into a machine integer would not
  // do.
  for (const auto& c : std::vector<Case>{{"1.12.0", "1.12.0", 0},
                                         {"1.13.0", "1.12.0", 1},
                                         {"1.12.1", "1.12.0", 1},
                                         {"2.0.0", "1.99.99", 1},
                                         {"1.9.0", "1.12.0", -1},
                                         {"v1.12.0", "1.12.0", 0},
                                         {"1.12.0-beta.1", "1.12.0", -1},
                                         {"1.12.0+build.7", "1.12.0", 0},
                                         // pre-release identifiers: numbers as numbers
                                         {"1.13.0-rc.9", "1.13.0-rc.10", -1},
                                         {"1.13.0-rc.2", "1.13.0-rc.10", -1},
                                         {"1.13.0-rc.10", "1.13.0-rc.10", 0},
                                         {"1.13.0-rc.10", "1.13.0-rc.2.1", 1},
                                         {"1.0.0-2", "1.0.0-11", -1},
                                         {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", -1},
                                         // a number before any other identifier, others as text
                                         {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
                                         {"1.0.0-1", "1.0.0-alpha", -1},
                                         {"1.0.0-rc.1a", "1.0.0-rc.1", 1},
                                         {"1.0.0-beta.11", "1.0.0-rc.1", -1},
                                         {"1.0.0-Beta", "1.0.0-beta", -1},
                                         // the shorter list first when the rest is equal
                                         {"1.0.0-alpha", "1.0.0-alpha.1", -1},
                                         {"1.0.0-rc.1", "1.0.0-rc.1.0", -1},
                                         {"1.0.0-rc.1+build.9", "1.0.0-rc.1", 0}}) {
    auto a = parse_release_version(c.a);
    auto b = parse_release_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    int order = compare_versions(*a, *b);
    // The result is reduced to its sign, so its magnitude does not matter: 5 gives 1 - 0 = 1, and
    // -3 gives 0 - 1 = -1.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    int reverse = compare_versions(*b, *a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order) << c.b << " vs " << c.a;
  }
  for (const char* bad : {"", "1", "1.2", "1.2.x", "1.2.3.4", "a.b.c", "1.2.3-", " 1.2.3"}) {
    EXPECT_FALSE(parse_release_version(bad)) << bad;
  }
}

TEST(UpdateSignature, OnlyTheExactBytesUnderTheConfiguredKeyPass) {
  Signer signer, stranger;
  const std::string package = "the new program\x01\x02";
  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string key;
    bool ok;
  };
  // Rows change one ingredient against a passing baseline. In the comment row the signature over
  // the package is good and the key matches, so the global signature is what refuses it. The
  // stranger's signature is well formed for these bytes, but its key id and key are both foreign.
  std::vector<Case> cases{
      {"prehashed", package, signer.signature(package), signer.pubkey_base64(), true},
      {"legacy", package, signer.signature(package, {.prehashed = false}), signer.pubkey_base64(), true},
      {"one byte changed", package + "x", signer.signature(package), signer.pubkey_base64(), false},
      {"truncated", package.substr(0, 4), signer.signature(package), signer.pubkey_base64(), false},
      {"another key", package, stranger.signature(package), signer.pubkey_base64(), false},
      {"comment altered", package, signer.signature(package, {.signed_comment = "timestamp:0"}),
       signer.pubkey_base64(), false},
      {"not base64", package, "%%%", signer.pubkey_base64(), false},
      {"empty", package, "", signer.pubkey_base64(), false},
      {"no key", package, signer.signature(package), "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<bool>(verify_signature(c.data, c.signature, c.key)), c.ok) << c.name;
  }
}

UpdaterConfig config_for(const std::string& pubkey) {
  return UpdaterConfig{.pubkey = pubkey, .current_version = "1.12.0", .target = "linux-x86_64"};
}

// Values are pasted into the JSON without escaping, so a caller can pass an escape sequence
// through: a backslash and n in the version become a newline once parsed. An argument holding a
// quote would break the document.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& platform = "linux-x86_64") {
  return R"({"version":")" + version + R"(","notes":"Faster charts","date":"2026-12-01T00:00:00Z","platforms":{")" +
         platform + R"(":{"url":")" + url + R"(","signature":")" + signature + R"("}}})";
}

// The manifest is unsigned; the version in the signed comment decides which build a package is.
TEST(UpdateSignature, TheSignedVersionMustBeTheOfferedOneAndNewer) {
  Signer signer;
  const std::string package = "the new program";
  // These signatures are cryptographically valid for package, so a refusal below can come only
  // from the version named in the trusted comment.
  auto signed_as = [&](const std::string& comment) {
    return signer.signature(package, {.trusted_comment = comment});
  };
  struct Case {
    const char* name;
    std::string signature;
    std::string offered;
    std::string running;
    bool ok;
  };
  // A release passes when the comment names exactly one version, that version equals the offered
  // one, and it is newer than the running one. The row with 1.12.0 throughout meets the first two
  // conditions and fails the third.
  const std::vector<Case> cases{
      {"the offered version", signed_as("timestamp:1\tfile:kovraplus\tversion:1.13.0"), "1.13.0", "1.12.0", true},
      {"a leading v and spaces", signed_as("timestamp:1 version:v1.13.0 file:kovraplus"), "1.13.0", "1.12.0", true},
      {"an older build", signed_as("timestamp:1\tversion:1.11.0"), "1.13.0", "1.12.0", false},
      {"a newer build than offered", signed_as("version:1.14.0"), "1.13.0", "1.12.0", false},
      {"the running version", signed_as("version:1.12.0"), "1.12.0", "1.12.0", false},
      {"no version", signed_as("timestamp:1\tfile:kovraplus"), "1.13.0", "1.12.0", false},
      {"two versions", signed_as("version:1.13.0 version:1.11.0"), "1.13.0", "1.12.0", false},
      {"not a version", signed_as("version:latest"), "1.13.0", "1.12.0", false},
  };
  for (const auto& c : cases) {
    Release release{.version = c.offered, .current_version = c.running, .signature = c.signature};
    UpdaterConfig config{.pubkey = signer.pubkey_base64(), .current_version = c.running};
    auto r = verify_release_package(package, release, config);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.name << ": " << (r ? "" : r.error().message);
  }
}

TEST(UpdateManifest, OnlyANewerVersionIsOffered) {
  auto config = config_for("k");
  struct Case {
    std::string body;
    bool ok;
    bool offered;
  };
  // Two kinds of no are kept apart. An equal or older version is a success holding an empty
  // optional, while a missing platform, an empty URL, a bad version or broken JSON is an error.
  // The key and signature are dummies, which shows that parsing does not judge them.
  for (const auto& c : std::vector<Case>{
           {manifest("1.13.0", "https://u.test/p", "s"), true, true},
           {manifest("1.12.0", "https://u.test/p", "s"), true, false},
           {manifest("1.11.9", "https://u.test/p", "s"), true, false},
           {manifest("1.13.0", "https://u.test/p", "s", "windows-x86_64"), false, false},
           {manifest("1.13.0", "", "s"), false, false},
           {manifest("one", "https://u.test/p", "s"), false, false},
           {R"({"notes":"x"})", false, false},
           {"not json", false, false},
       }) {
    auto r = release_from_manifest(c.body, config);
    ASSERT_EQ(static_cast<bool>(r), c.ok) << c.body;
    if (!r) continue;
    EXPECT_EQ(r->has_value(), c.offered) << c.body;
    if (*r) {
      EXPECT_EQ((*r)->version, "1.13.0");
      EXPECT_EQ((*r)->current_version, "1.12.0");
      EXPECT_EQ((*r)->notes, "Faster charts");
      EXPECT_EQ((*r)->url, "https://u.test/p");
    }
  }
}

// Semantic Versioning 2.0.0's grammar, after an optional leading "v": the manifest's version and
// the running one are read only when they keep to it.
TEST(ReleaseVersions, OnlyTheSemanticVersioningGrammarIsRead) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{
           {"0.0.0", true},
           {"1.0.0", true},
           {"v1.0.0", true},
           {"10.20.30", true},
           {"1.0.0-0", true},
           {"1.0.0-rc.1", true},
           {"1.0.0-rc.0", true},
           {"1.0.0-0a.01b", true},  // not numbers: leading zeros allowed
           {"1.0.0-alpha-1.--", true},
           {"1.0.0+build.01", true},  // build metadata: any digits
           {"1.0.0-rc.1+build.7-x", true},
           {"1.0.0-rc.01", false},
           {"1.0.0-00", false},
           {"1.0.0-rc..1", false},
           {"1.0.0-rc.", false},
           {"1.0.0-.rc", false},
           {"1.0.0-rc_1", false},
           {"1.0.0-rc.1\n", false},
           {"1.0.0\n", false},
           {"1.0.0-rc.1+build\n", false},
           {"1.0.0+", false},
           {"1.0.0+build..1", false},
           {"1.0.0+a+b", false},
           {"01.0.0", false},
           {"1.01.0", false},
           {"1.0.01", false},
           {"00.0.0", false},
           {"+1.0.0", false},
           {"1.+2.0", false},
           {"1.0.0 ", false},
           {"1.0.0-rc 1", false},
           {"vv1.0.0", false},
           {"1.0.0-\xc3\xa9", false},
       }) {
    EXPECT_EQ(static_cast<bool>(parse_release_version(c.text)), c.valid) << c.text;
  }
  // A manifest offering such a version is refused as a bad manifest, not read as no update.
  auto config = config_for("k");
  // The last entry holds a JSON escape, so the parsed version ends in a real newline. Looking for
  // the words invalid version proves that the version check refused the manifest, not some other
  // rule.
  for (const char* offered : {"1.13.0-rc.01", "01.13.0", "1.13.0-rc..1", "1.13.0\\n"}) {
    auto r = release_from_manifest(manifest(offered, "https://u.test/p", "s"), config);
    ASSERT_FALSE(r) << offered;
    EXPECT_NE(r.error().message.find("invalid version"), std::string::npos) << r.error().message;
  }
}

TEST(UpdaterBuilder, NeedsAnEndpointAndAKey) {
  Signer signer;
  context::UpdaterSettings settings{.active = true, .endpoints = {"https://u.test/latest.json"},
                                    .pubkey = signer.pubkey_base64()};
  auto ok = make_updater(settings, "1.12.0", "");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->target, "linux-x86_64");
  EXPECT_FALSE(ok->executable.empty());
  // Each copy lacks one requirement: an endpoint, the key or the active flag. They share one
  // message, so a caller cannot tell from it which setting was missing.
  for (auto broken : {context::UpdaterSettings{.active = true, .endpoints = {}, .pubkey = settings.pubkey},
                      context::UpdaterSettings{.active = true, .endpoints = settings.endpoints, .pubkey = ""},
                      context::UpdaterSettings{.active = false, .endpoints = settings.endpoints, .pubkey = settings.pubkey}}) {
    auto r = make_updater(broken, "1.12.0", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Cannot create updater builder");
  }
}

// Shares one temporary directory, HTTPS server and key pair among the update steps. A test sets
// the server's answers, runs a check and hands the release to install; progress and restarts
// record what the hooks saw. gtest builds a new fixture for each test, so the counters start at
// zero.
class UpdateServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    roots = FakeGateway::write_pem_file(dir.path().string(), "roots.pem", FakeGateway::pinned_chain().old_root_pem);
    executable = dir.path() / "kovraplus";
    std::ofstream(executable, std::ios::binary) << "the old program";
    ::chmod(executable.c_str(), 0755);
    package.assign(300 * 1024, '\0');
    // 251 is prime, so the pattern repeats every 251 bytes and does not line up with power-of-two
    // buffer sizes: a dropped or swapped piece changes the content. The first bytes are 0, 131 and
    // 262 % 251 = 11.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 131 % 251);
  }

  UpdaterConfig config() const {
    return UpdaterConfig{.endpoints = {gateway.base() + "/latest.json"},
                         .pubkey = signer.pubkey_base64(),
                         .current_version = "1.12.0",
                         .target = "linux-x86_64",
                         .roots_file = roots,
                         .executable = executable};
  }

  // The download path stays /kovraplus-1.13.0 whatever version is offered, so a test registers the
  // package under that one path. A later call replaces the manifest answered before.
  void offer(const std::string& version, const std::string& signature) {
    gateway.on("GET", "/latest.json",
               FakeResponse::json(200, manifest(version, gateway.base() + "/kovraplus-1.13.0", signature)));
  }

  Result<> install(Release release) {
    UpdateHooks hooks{.make_updater = [this]() -> Result<UpdaterConfig> { return config(); },
                      .on_progress =
                          [this](const DownloadProgress& p) {
                            std::lock_guard lock(progress_mutex);
                            progress.push_back(p);
                          },
                      .restart = [this](framework::App&) { ++restarts; }};
    return runtime::block_on(run_update_install(*app_for_hooks(), std::move(release), std::move(hooks)));
  }

  // run_update_install takes an application for the restart; a headless one does.
  framework::App* app_for_hooks() {
    // Created on first use and then reused, so repeated installs in one test share an application.
    // backend is a borrowed pointer into headless and stays null until this has run.
    if (!app) {
      headless.emplace();
      app.emplace(headless->app());
      backend = &headless->backend();
    }
    return &*app;
  }

  // Goes through the real check, so the release comes from the manifest on the server. A failed
  // check is recorded without ending the test, and the empty Release returned then avoids
  // dereferencing nothing.
  Release checked_release() {
    auto r = runtime::block_on(check_for_update(config()));
    EXPECT_TRUE(r && *r) << (r ? "no release" : r.error().message);
    return r && *r ? **r : Release{};
  }

  // A partial download or temporary file left beside the program would be a third entry, so this
  // detects missing cleanup after success and after failure.
  bool directory_holds_only_the_program() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++n;
    }
    return n == 2;  // the program and the roots file
  }

  test::TempDir dir;
  FakeGateway gateway;
  Signer signer;
  std::string roots;
  std::filesystem::path executable;
  std::string package;
  std::mutex progress_mutex;
  std::vector<DownloadProgress> progress;
  int restarts = 0;
  std::optional<kovraplus::test::HeadlessApp> headless;
  framework::headless::HeadlessBackend* backend = nullptr;
  // Declared after headless, so it is destroyed first, while the headless application it was made
  // from still exists.
  std::optional<framework::App> app;
};

TEST_F(UpdateServerTest, CheckComparesTheOfferedVersion) {
  // 1.2.0 is the telling row: as text it sorts after 1.12.0, as numbers before it. The signed
  // comment names 1.13.0 in every round, and 1.12.1 is still offered, because the signed version
  // is judged at install and not during the check.
  for (auto [version, offered] : std::vector<std::pair<std::string, bool>>{
           {"1.13.0", true}, {"1.12.0", false}, {"1.2.0", false}, {"1.12.1", true}}) {
    offer(version, signer.signature(package));
    auto r = runtime::block_on(check_for_update(config()));
    ASSERT_TRUE(r) << version << ": " << r.error().message;
    EXPECT_EQ(r->has_value(), offered) << version;
  }
  auto requests = gateway.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path(), "/latest.json");
}

TEST_F(UpdateServerTest, CheckFailuresAreReported) {
  gateway.on("GET", "/latest.json", FakeResponse::text(500, "down"));
  auto failed = runtime::block_on(check_for_update(config()));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("500"), std::string::npos);

  // A second endpoint is tried when the first fails.
  offer("1.13.0", signer.signature(package));
  auto c = config();
  c.endpoints.insert(c.endpoints.begin(), "https://127.0.0.1:1/latest.json");
  auto fallback = runtime::block_on(check_for_update(c));
  ASSERT_TRUE(fallback) << fallback.error().message;
  EXPECT_TRUE(fallback->has_value());

  // Plain HTTP is not used for updates.
  c = config();
  c.endpoints = {"http://127.0.0.1:" + std::to_string(gateway.port()) + "/latest.json"};
  EXPECT_FALSE(runtime::block_on(check_for_update(c)));
}

TEST_F(UpdateServerTest, AServerOutsideTheTrustedRootsIsRefused) {
  FakeGateway stranger(test::GatewayTrust::PublicOnly);
  // The manifest is a valid offer, so a refusal cannot be blamed on its content. The config keeps
  // the fixture's roots, under which this server's certificate does not verify, and the connection
  // ends before a request is sent.
  stranger.on("GET", "/latest.json", FakeResponse::json(200, manifest("1.13.0", stranger.base() + "/p", "s")));
  auto c = config();
  c.endpoints = {stranger.base() + "/latest.json"};
  auto r = runtime::block_on(check_for_update(c));
  ASSERT_FALSE(r);
  EXPECT_TRUE(stranger.requests().empty());  // nothing was asked of it
}

TEST_F(UpdateServerTest, SignedNewerPackageIsInstalledWithProgress) {
  offer("1.13.0", signer.signature(package));
  gateway.on("GET", "/kovraplus-1.13.0", FakeResponse{.status = 200, .body = package});
  auto installed = install(checked_release());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(executable), package);
  struct stat st {};
  ASSERT_EQ(::stat(executable.c_str(), &st), 0);
  // st_mode also carries the file type, 0100755 for a regular file, so the mask keeps the
  // permission bits. They have to match those set in SetUp, because a program without the execute
  // bit could not be started again.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(directory_holds_only_the_program());

  std::lock_guard lock(progress_mutex);
  ASSERT_GE(progress.size(), 2u);  // 300 KiB comes in several pieces
  std::size_t sum = 0, last = 0;
  // received is a running total that includes the current piece: chunks of 1000 and 500 report
  // 1000 and 1500. Demanding strict growth also rules out empty chunks.
  for (const auto& p : progress) {
    sum += p.chunk;
    EXPECT_EQ(p.received, sum);
    EXPECT_GT(p.received, last);
    last = p.received;
    EXPECT_EQ(p.total, package.size());
  }
  EXPECT_EQ(sum, package.size());
}

TEST_F(UpdateServerTest, RefusedPackagesLeaveTheProgramUnchanged) {
  Signer stranger;
  std::string tampered = package;
  tampered[1000] ^= 1;
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string signature;
  };
  std::vector<Case> cases{
      {"changed byte", FakeResponse{.status = 200, .body = tampered}, signer.signature(package)},
      {"another key", FakeResponse{.status = 200, .body = package}, stranger.signature(package)},
      {"cut download", FakeResponse{.status = 200, .body = package, .reset_after = 100 * 1024},
       signer.signature(package)},
      {"garbage signature", FakeResponse{.status = 200, .body = package}, "bm90IGEgc2lnbmF0dXJl"},
      {"not found", FakeResponse::text(404, "gone"), signer.signature(package)},
      // An older build, validly signed, offered under a newer version.
      {"older signed version", FakeResponse{.status = 200, .body = package},
       signer.signature(package, {.trusted_comment = "timestamp:1765000000\tfile:kovraplus\tversion:1.11.0"})},
      {"no signed version", FakeResponse{.status = 200, .body = package},
       signer.signature(package, {.trusted_comment = "timestamp:1765000000\tfile:kovraplus"})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The manifest offers 1.13.0 in every case, so the check succeeds and the refusal has to come
    // from the download or the verification. The cut case drops the connection after 100 of 300
    // KiB.
    offer("1.13.0", c.signature);
    gateway.on("GET", "/kovraplus-1.13.0", c.answer);
    auto installed = install(checked_release());
    EXPECT_FALSE(installed);
    EXPECT_EQ(read_file(executable), "the old program");
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(directory_holds_only_the_program());
  }
}

TEST_F(UpdateServerTest, InstallStepReplacesTheFileAtomically) {
  // Whoever still has the old program open keeps reading the old bytes.
  std::ifstream held(executable, std::ios::binary);
  ASSERT_TRUE(install_release(config(), package));
  std::stringstream old;
  // held was opened before the install. Replacing the directory entry leaves its file alone, while
  // writing into the file in place would show new or mixed bytes here.
  old << held.rdbuf();
  EXPECT_EQ(old.str(), "the old program");
  EXPECT_EQ(read_file(executable), package);

  auto c = config();
  c.executable = dir.path() / "missing-dir" / "kovraplus";
  EXPECT_FALSE(install_release(c, package));
}

TEST_F(UpdateServerTest, PageUpdaterOffersAndInstallsByRid) {
  offer("1.13.0", signer.signature(package));
  gateway.on("GET", "/kovraplus-1.13.0", FakeResponse{.status = 200, .body = package});
  PageUpdater updater([this]() -> Result<UpdaterConfig> { return config(); });
  auto offered = runtime::block_on(updater.check());
  ASSERT_TRUE(offered) << offered.error().message;
  // The string is compared whole, so field names and their order are fixed. The manifest's notes
  // appear as body, and rid is the handle to pass back for the install.
  EXPECT_EQ(*offered,
            R"({"rid":1,"version":"1.13.0","currentVersion":"1.12.0","date":"2026-12-01T00:00:00Z","body":"Faster charts"})");
  auto unknown = runtime::block_on(updater.download_and_install(7));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "no update is available to install");
  auto installed = runtime::block_on(updater.download_and_install(1));
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(executable), package);

  offer("1.12.0", signer.signature(package));
  auto none = runtime::block_on(updater.check());
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "null");

  // Without a usable updater (this build carries no key) nothing is offered.
  PageUpdater keyless([]() -> Result<UpdaterConfig> { return fail("Cannot create updater builder"); });
  auto nothing = runtime::block_on(keyless.check());
  // This is a success with null, unlike check_update, which reports the same failure as an error.
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, "null");
}

// check_update on a headless application: the dialog for each outcome, and the install on OK.
class CheckUpdateTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    // The order counts: app_for_hooks sets backend, and the dispatcher captures that pointer by
    // value on the next line, so swapping them would capture null. Work sent to the main thread
    // then waits in the backend until pump runs it.
    app_for_hooks();
    runtime::set_main_dispatcher([b = backend](std::function<void()> fn) { b->post_to_main(std::move(fn)); });
    auto w = app->create_window({.label = "main"});
    ASSERT_TRUE(w);
  }

  UpdateHooks hooks() {
    return UpdateHooks{.make_updater = [this]() -> Result<UpdaterConfig> { return config(); },
                       .on_progress = [](const DownloadProgress&) {},
                       .restart = [this](framework::App&) { ++restarts; },
                       .on_installed = [this](const Result<>& r) {
                         // Stored before install_done, so whoever sees install_done true also sees
                         // the outcome of the install.
                         installed_ok = static_cast<bool>(r);
                         install_done = true;
                       }};
  }

  // Pumps first, because a dialog posted to the main thread is not there until then. EXPECT_EQ
  // does not stop on a mismatch, so the throw prevents indexing an empty list. The reference
  // points into backend->dialogs and dies when that is cleared.
  const framework::MessageDialog& only_dialog() {
    backend->pump();
    EXPECT_EQ(backend->dialogs.size(), 1u);
    if (backend->dialogs.empty()) throw std::runtime_error("no dialog");
    return backend->dialogs[0].dialog;
  }

  bool wait_installed() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Pumping inside the wait is essential: main-thread steps of the install run on this thread,
    // and plain sleeping would leave them queued until the 10 second deadline.
    while (!install_done && std::chrono::steady_clock::now() < deadline) {
      backend->pump();
      std::this_thread::sleep_for(5ms);
    }
    return install_done;
  }

  std::atomic<bool> install_done{false};
  std::atomic<bool> installed_ok{false};
};

TEST_F(CheckUpdateTest, SameVersionIsUpToDate) {
  offer("1.12.0", signer.signature(package));
  ASSERT_TRUE(runtime::block_on(check_update(*app, hooks())));
  const auto& d = only_dialog();
  EXPECT_EQ(d.title, "You're up-to-date!");
  EXPECT_EQ(d.message, "Kovra Plus Desktop 1.12.0 (linux-x86_64) is currently the newest version available.");
  EXPECT_EQ(d.parent_label, "main");
}

TEST_F(CheckUpdateTest, UnreachableSourceShowsTheError) {
  auto h = hooks();
  h.make_updater = [this]() -> Result<UpdaterConfig> {
    auto c = config();
    c.endpoints = {"https://127.0.0.1:1/latest.json"};
    return c;
  };
  // An unreachable source is not an error result: check_update succeeds and the failure reaches
  // the user through the dialog.
  ASSERT_TRUE(runtime::block_on(check_update(*app, std::move(h))));
  const auto& d = only_dialog();
  EXPECT_EQ(d.title, "Failed to get update");
  EXPECT_FALSE(d.message.empty());
}

TEST_F(CheckUpdateTest, NoUpdaterIsAnError) {
  auto h = hooks();
  h.make_updater = []() -> Result<UpdaterConfig> { return fail("no key"); };
  auto r = runtime::block_on(check_update(*app, std::move(h)));
  ASSERT_FALSE(r);
  // The hook's own text, no key, is replaced by the fixed message, and the caller gets an error
  // with no dialog. The pump that follows lets a queued dialog appear before the list is found
  // empty.
  EXPECT_EQ(r.error().message, "Cannot create updater builder");
  backend->pump();
  EXPECT_TRUE(backend->dialogs.empty());
}

TEST_F(CheckUpdateTest, NewerReleaseInstallsOnlyWhenConfirmed) {
  offer("1.13.0", signer.signature(package));
  gateway.on("GET", "/kovraplus-1.13.0", FakeResponse{.status = 200, .body = package});

  ASSERT_TRUE(runtime::block_on(check_update(*app, hooks())));
  EXPECT_EQ(only_dialog().title, "Updates available");
  EXPECT_EQ(only_dialog().message, "Do you want to download this version?");
  backend->answer_dialog(0, false);
  backend->pump();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(install_done);
  EXPECT_EQ(read_file(executable), "the old program");

  // only_dialog expects exactly one entry and answer_dialog uses index 0, so the answered dialog
  // has to go before the second round.
  backend->dialogs.clear();
  ASSERT_TRUE(runtime::block_on(check_update(*app, hooks())));
  EXPECT_EQ(only_dialog().title, "Updates available");
  backend->answer_dialog(0, true);
  ASSERT_TRUE(wait_installed());
  EXPECT_TRUE(installed_ok);
  EXPECT_EQ(read_file(executable), package);
  EXPECT_EQ(restarts, 1);
}

}  // namespace
}  // namespace kovraplus::app
