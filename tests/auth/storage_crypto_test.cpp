/*
 * Encrypts values and reads them back through every home the storage key can have: a private file,
 * the desktop keyring, or the memory of one run. The key store is process-wide, so a test first
 * points it somewhere with use_file, which also drops the remembered key; calling use_file again
 * between encrypting and decrypting plays the part of a restart. A value that survives that step
 * proves the key was stored, and one that is refused proves it was not. The base64 and libsecret
 * helpers look at the stored form and the keyring item without going through the code under test.
 * The keyring fixtures skip unless KOVRAPLUS_TEST_KEYRING is set.
 */
#include "auth/storage_crypto.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kovraplus::auth {
namespace {

namespace fs = std::filesystem;

// Refusals must begin with this exact text. expect_refused checks it, so rewording the message in
// the storage code fails nearly every negative test here.
constexpr std::string_view PREFIX = "Error decrypting content: ";

// An independent base64 (OpenSSL's) to look inside the stored form and to forge inputs.
std::string b64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes after the text. For 45 bytes that is 4 * 15 + 1 = 61, and the resize to
  // the returned 60 drops the NUL again.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string b64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  EXPECT_GE(n, 0) << text;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so its result has to be shortened by the
  // number of "=" signs. For "YQ==" it returns 3, pad is 2, and the one real byte "a" remains.
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat so that a symbolic link reports its own type. With stat, a link to a regular file
// would pass the S_ISREG check made on the key file.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// The ASSERT leaves this helper only, not the calling test, so a caller that goes on to read
// r.error() is still running after a failure here. rfind with position 0 can match at the very
// start alone, which makes it a prefix test.
void expect_refused(const Result<std::string>& r) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message.rfind(PREFIX, 0), 0u) << r.error().message;
}

// Each test gets its own key file and starts as a freshly started program would.
class StorageCryptoTest : public ::testing::Test {
 protected:
  // With try_keyring off, the tests of this fixture stay away from whatever keyring the person
  // running them has.
  void SetUp() override { use_file(key_file(), false); }
  // Runs before dir_ is destroyed, so the process-wide settings no longer name a path inside this
  // test's folder when the next test starts.
  void TearDown() override { use_file({}, false); }

  // The "data" folder is not created here on purpose of the tests: the first encryption has to
  // make it, and KeyFileIsPrivateAndSurvivesARestart relies on finding neither folder nor file.
  fs::path key_file() const { return dir_.path() / "data" / "storage.key"; }

  // As a restart would: new settings, nothing remembered.
  static void use_file(const fs::path& file, bool try_keyring) {
    // Both calls are needed. With the settings alone, a key remembered from before could still
    // decrypt the old values, and the restart checks would prove nothing.
    configure_key_store(KeyStoreSettings{.fallback_file = file, .try_keyring = try_keyring});
    reset_key_cache_for_testing();
  }

  test::TempDir dir_;
};

TEST_F(StorageCryptoTest, RoundTripsValuesOfEveryShape) {
  // The shapes are empty, a single byte, sixteen bytes, multi-byte UTF-8, and a long value. In the
  // last, twelve characters replace twelve, so its length stays 4096.
  const std::vector<std::string> values = {
      "",
      "a",
      "0123456789abcdef",
      "ağır işçi — 株式 🚀 Ünïcödé",
      std::string(4096, 'x').replace(100, 12, "eyJhbGciOiJI"),
  };
  for (const auto& plain : values) {
    SCOPED_TRACE(plain.size());
    std::string stored = encrypt_for_storage(plain);
    ASSERT_FALSE(stored.empty());
    auto back = decrypt_from_storage(stored);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, plain);

    // Standard padded base64 of: version 1, 12-byte nonce, ciphertext as long as the value, 16-byte tag.
    EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(stored.size() % 4, 0u);
    std::string raw = b64_decode(stored);
    // The format adds a fixed 29 bytes and no padding of its own: the empty value gives 29 bytes,
    // "a" gives 30, and the sixteen-byte value gives 45.
    ASSERT_EQ(raw.size(), 1 + 12 + plain.size() + 16);
    EXPECT_EQ(raw[0], '\x01');
    // Short values are left out because the search would mean nothing: an empty string is found at
    // position 0 of any text, and a single byte can turn up in ciphertext by chance.
    if (plain.size() >= 8) {
      EXPECT_EQ(raw.find(plain), std::string::npos);
      EXPECT_EQ(stored.find(plain.substr(0, 8)), std::string::npos);
      EXPECT_EQ(raw.find(plain.substr(0, 8)), std::string::npos);
    }
  }
}

TEST_F(StorageCryptoTest, EachEncryptionUsesAFreshNonce) {
  std::set<std::string> nonces;
  std::set<std::string> stored_forms;
  for (int i = 0; i < 20; ++i) {
    std::string stored = encrypt_for_storage("same token");
    stored_forms.insert(stored);
    // Skips the version byte and takes the twelve nonce bytes. Repeating a nonce under one key
    // would break the encryption, so the nonces are counted apart from the whole stored forms.
    nonces.insert(b64_decode(stored).substr(1, 12));
    auto back = decrypt_from_storage(stored);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "same token");
  }
  EXPECT_EQ(stored_forms.size(), 20u);
  EXPECT_EQ(nonces.size(), 20u);
}

TEST_F(StorageCryptoTest, AnyChangedByteIsDetected) {
  const std::string raw = b64_decode(encrypt_for_storage("0123456789abcdef"));
  ASSERT_EQ(raw.size(), 45u);
  // Walks the whole layout: byte 0 is the version, 1 to 12 the nonce, 13 to 28 the ciphertext and
  // 29 to 44 the tag. Flipping the lowest and then the highest bit makes sure neither end of a
  // byte is ignored.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    for (unsigned char flip : {0x01, 0x80}) {
      std::string changed = raw;
      changed[i] = static_cast<char>(changed[i] ^ flip);
      auto r = decrypt_from_storage(b64_encode(changed));
      SCOPED_TRACE(i);
      expect_refused(r);
      // The version is looked at before the tag, so a flip there (0x01 becomes 0x00 or 0x81) is
      // reported as an unknown version. From byte 1 on, it is the tag check that fails.
      if (i == 0) {
        EXPECT_NE(r.error().message.find("version"), std::string::npos) << r.error().message;
      } else {
        EXPECT_NE(r.error().message.find("changed"), std::string::npos) << r.error().message;
      }
    }
  }
  // A shortened value (tag cut) and an extended one are refused too.
  expect_refused(decrypt_from_storage(b64_encode(raw.substr(0, raw.size() - 1))));
  expect_refused(decrypt_from_storage(b64_encode(raw + "x")));
}

TEST_F(StorageCryptoTest, MalformedStoredFormsAreRefusedWithTheErrorText) {
  const std::string good = encrypt_for_storage("value");
  std::string other_version = b64_decode(good);
  other_version[0] = '\x02';
  struct Case {
    std::string stored;
    std::string why;
  };
  // The cases sit on both sides of each check. 28 bytes are one below the 29-byte minimum, while
  // version 1 followed by 28 bytes just reaches it and so fails at the tag instead. In "QUJ=" the
  // J stands for 001001, whose last two bits belong to no byte and must be zero. The last two
  // values encrypt without complaint: text is checked when decrypting, after the tag has been
  // accepted.
  const std::vector<Case> cases = {
      {"", "too short"},
      {"not base64!", "not base64"},
      {good.substr(0, good.size() - 1), "not base64"},  // padding cut off
      {good + "====", "not base64"},
      {good.substr(0, 8) + "\n" + good.substr(8), "not base64"},
      {"QUJ=", "not base64"},  // stray bits in the last group
      {"-_-_", "not base64"},  // URL-safe alphabet is not ours
      {"QUJD", "too short"},
      {b64_encode(std::string(28, '\x01')), "too short"},
      {b64_encode(other_version), "version 2"},
      {b64_encode(std::string(1, '\x00') + std::string(40, 'z')), "version 0"},
      {b64_encode(std::string(1, '\x01') + std::string(28, 'z')), "changed"},
      {encrypt_for_storage("\xff\xfe not text"), "not UTF-8"},
      {encrypt_for_storage("\xc0\xaf"), "not UTF-8"},  // overlong "/"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto r = decrypt_from_storage(c.stored);
    expect_refused(r);
    // expect_refused cannot stop this test, so the error is read only when there is one.
    if (!r.ok()) {
      EXPECT_NE(r.error().message.find(c.why), std::string::npos) << r.error().message;
    }
  }
}

TEST_F(StorageCryptoTest, KeyFileIsPrivateAndSurvivesARestart) {
  ASSERT_FALSE(fs::exists(key_file()));
  const std::string stored = encrypt_for_storage("user refresh token");

  // The missing folder was created; the file is the user's alone, a regular file with a hex key.
  ASSERT_TRUE(fs::exists(key_file()));
  EXPECT_TRUE(S_ISREG(mode_of(key_file())));
  EXPECT_EQ(mode_of(key_file()) & 0777, 0600u);
  // Pins just the two bits that matter: neither the group nor others may write to the folder,
  // since whoever can write there can replace the key file.
  EXPECT_EQ(mode_of(key_file().parent_path()) & 022, 0u);
  const std::string content = read_all(key_file());
  // 64 hex digits for a 32-byte key, then a newline. The next check finds the first character that
  // is not a lower-case hex digit at index 64, which is that newline.
  ASSERT_EQ(content.size(), 65u);
  EXPECT_EQ(content.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_EQ(content.back(), '\n');

  use_file(key_file(), false);
  auto back = decrypt_from_storage(stored);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, "user refresh token");
  // Loading a key must leave its file byte for byte as it was.
  EXPECT_EQ(read_all(key_file()), content);
}

TEST_F(StorageCryptoTest, KeyFileIsCreatedPrivateUnderAPermissiveUmask) {
  // A umask of 0 takes no permission bits away, so the 0600 has to come from the code that creates
  // the file. The umask belongs to the whole process, so it is put back before any check can end
  // the test.
  mode_t old = ::umask(0);
  const std::string stored = encrypt_for_storage("v");
  ::umask(old);
  EXPECT_EQ(mode_of(key_file()) & 0777, 0600u);
  EXPECT_TRUE(decrypt_from_storage(stored).ok());
}

TEST_F(StorageCryptoTest, AValueFromAnotherKeyFailsCleanly) {
  const std::string stored = encrypt_for_storage("access token");
  // The new path holds no key yet, so a fresh random one is used and the tag of the old value no
  // longer matches.
  use_file(dir_.path() / "other" / "storage.key", false);
  auto r = decrypt_from_storage(stored);
  expect_refused(r);
  EXPECT_NE(r.error().message.find("another key"), std::string::npos);
  EXPECT_NE(read_all(key_file()), read_all(dir_.path() / "other" / "storage.key"));
}

// A key file that others could have placed or read is refused, never rewritten: the program then
// works with a key held in memory for this run only.
TEST_F(StorageCryptoTest, UnsafeKeyFilesAreRefusedAndLeftAlone) {
  // spoil is applied to a key file that was valid a moment before, so the one change it makes is
  // the only possible reason for the refusal.
  struct Case {
    std::string name;
    std::function<void(const fs::path& file)> spoil;
    bool needs_root = false;
  };
  const std::vector<Case> cases = {
      {"group-readable", [](const fs::path& f) { fs::permissions(f, fs::perms(0640)); }},
      {"world-readable", [](const fs::path& f) { fs::permissions(f, fs::perms(0604)); }},
      {"group-writable", [](const fs::path& f) { fs::permissions(f, fs::perms(0620)); }},
      {"symbolic link",
       [](const fs::path& f) {
         // The link leads to the untouched key with its mode still 0600. Following it would give a
         // perfectly good key, so the refusal has to come from it being a link.
         fs::rename(f, f.string() + ".real");
         fs::create_symlink(f.string() + ".real", f);
       }},
      {"folder writable by others",
       [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms(0777)); }},
      {"malformed", [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "not a key\n"; }},
      {"a folder",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       }},
      {"another user's", [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Root could open a file of any owner, so in this case the refusal cannot come from a failed
    // open; the owner itself has to be compared.
    if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a file away
    test::TempDir dir;
    const fs::path file = dir.path() / "data" / "storage.key";
    use_file(file, false);
    const std::string stored = encrypt_for_storage("token");
    ASSERT_TRUE(fs::is_regular_file(file));
    c.spoil(file);
    // A folder has no content to read, so an empty string takes its place on both sides of the
    // later comparison. For the link, is_regular_file follows it and the content of its target is
    // compared.
    const auto before = fs::is_regular_file(file) ? read_all(file) : std::string();

    use_file(file, false);
    // The key on disk would still decrypt this value, so the refusal shows that the spoiled file
    // was not used after all.
    expect_refused(decrypt_from_storage(stored));
    // Still usable within the run ...
    const std::string in_memory = encrypt_for_storage("new token");
    auto back = decrypt_from_storage(in_memory);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "new token");
    // ... the file is untouched ...
    EXPECT_EQ(fs::is_regular_file(file) ? read_all(file) : std::string(), before);
    // ... and nothing outlives the run.
    use_file(file, false);
    expect_refused(decrypt_from_storage(in_memory));
    fs::permissions(dir.path() / "data", fs::perms(0700));
  }
}

TEST_F(StorageCryptoTest, WithoutAnyStoreTheKeyLastsForTheRunOnly) {
  // An empty path together with no keyring leaves nowhere to write the key.
  use_file({}, false);
  const std::string stored = encrypt_for_storage("token");
  auto back = decrypt_from_storage(stored);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, "token");
  use_file({}, false);
  expect_refused(decrypt_from_storage(stored));
}

// No session bus (a bare console, a service account, a test machine): the file takes over at once.
// Where no bus is named at all, no bus is started either: dbus-launch (here a stand-in that leaves a
// mark) is never run, since its pipe can be inherited by a helper WebKit forks meanwhile and hang the
// program at start-up.
TEST_F(StorageCryptoTest, WithoutASessionBusTheFileHoldsTheKey) {
  // GLib shares one session bus connection across the process, so once a bus has been reached,
  // changing the address below would have no effect.
  if (std::getenv("KOVRAPLUS_TEST_KEYRING")) GTEST_SKIP() << "this process already reached a session bus";
  const fs::path bin = dir_.path() / "bin";
  const fs::path runtime = dir_.path() / "run";
  const fs::path mark = dir_.path() / "dbus-launch-ran";
  fs::create_directories(bin);
  fs::create_directories(runtime);
  {
    // The inner scope closes the stream, so the script is complete on disk before anything could
    // run it.
    std::ofstream script(bin / "dbus-launch");
    script << "#!/bin/sh\ntouch '" << mark.string() << "'\nexit 1\n";
  }
  fs::permissions(bin / "dbus-launch", fs::perms(0700));
  const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  const std::string nowhere = "unix:path=" + (dir_.path() / "no-bus").string();

  struct Case {
    const char* name;
    const char* address;
  };
  for (const Case& c : {Case{"a named bus that is not there", nowhere.c_str()}, Case{"no bus named", nullptr}}) {
    SCOPED_TRACE(c.name);
    // Each case has to create the file itself; one left by the case before would hide a failure.
    // Removing a file that is not there is no error.
    fs::remove(key_file());
    test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    // With no address given, GLib looks for a socket named "bus" in this folder. An empty folder
    // makes sure it finds none.
    test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
    // GLib tries dbus-launch only when a display is named. Without this line the missing mark at
    // the end would prove nothing.
    test::ScopedEnv display("DISPLAY", ":99");
    test::ScopedEnv search("PATH", path);
    use_file(key_file(), true);
    const std::string stored = encrypt_for_storage("token");
    EXPECT_TRUE(fs::is_regular_file(key_file()));
    use_file(key_file(), true);
    auto back = decrypt_from_storage(stored);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, "token");
  }
  EXPECT_FALSE(fs::exists(mark));
}

TEST_F(StorageCryptoTest, ConcurrentFirstUseAgreesOnOneKey) {
  constexpr int THREADS = 8;
  // Sized in advance so that each thread writes to its own element and no lock is needed;
  // appending from several threads would be a data race.
  std::vector<std::string> stored(THREADS);
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i) {
    threads.emplace_back([&stored, i] { stored[i] = encrypt_for_storage("token " + std::to_string(i)); });
  }
  for (auto& t : threads) t.join();
  // Drops the key held in memory, so a value can be read back only if its thread used the key that
  // ended up in the file.
  use_file(key_file(), false);
  for (int i = 0; i < THREADS; ++i) {
    auto back = decrypt_from_storage(stored[i]);
    ASSERT_TRUE(back.ok()) << i << ": " << back.error().message;
    EXPECT_EQ(*back, "token " + std::to_string(i));
  }
}

TEST_F(StorageCryptoTest, NeitherKeyNorValuesReachTheLog) {
  const fs::path log_file = dir_.path() / "log" / "kovraplus.log";
  // Trace is set so that even the most detailed messages reach the file searched below.
  log::init(log::Settings{.base = log::Level::Trace, .to_stdout = false, .file = log_file});
  const std::string secret = "eyJhbGciOiJSUzI1NiJ9.secret-token-value";
  std::vector<std::string> stored = {encrypt_for_storage(secret)};
  use_file(key_file(), false);
  stored.push_back(encrypt_for_storage(secret));
  (void)decrypt_from_storage(stored[0]);
  // Opens the key file to other readers, so the following run refuses it and encrypts with a key
  // held in memory, while stored[0] fails to decrypt. That puts the failure messages in the log
  // too.
  fs::permissions(key_file(), fs::perms(0644));
  use_file(key_file(), false);  // refused: the warning path
  stored.push_back(encrypt_for_storage(secret));
  (void)decrypt_from_storage(stored[0]);
  // The refused file is never rewritten, so it still holds the key that the first two runs used.
  const std::string key_hex = read_all(key_file()).substr(0, 64);
  log::init(log::Settings{});

  const std::string logged = read_all(log_file);
  // An empty log would let all the searches below pass without testing anything.
  EXPECT_FALSE(logged.empty());
  EXPECT_EQ(logged.find(key_hex), std::string::npos);
  // Looks for a piece of the secret rather than the whole, so a shortened copy in a message is
  // caught as well.
  EXPECT_EQ(logged.find("secret-token"), std::string::npos);
  for (const auto& s : stored) EXPECT_EQ(logged.find(s), std::string::npos);
}

// ---- the desktop keyring: only inside tests/auth/keyring_session.sh, never the user's own ----

const SecretSchema* expected_schema() {
  // Spelled out here rather than shared with the program, so that a change of the schema name or
  // attribute there, which would orphan keys already stored, makes these lookups fail. The entry
  // with a null name ends the attribute list.
  static const SecretSchema schema = {
      "id.quendral.kovra.storage",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

GHashTable* expected_attributes() {
  // The table has no destroy functions because its keys and values are string literals; unref
  // frees the table alone. The caller owns the returned reference.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("application"), const_cast<char*>("id.quendral.kovra"));
  return attributes;
}

std::optional<std::string> keyring_value() {
  GHashTable* attributes = expected_attributes();
  GError* error = nullptr;
  gchar* found = secret_password_lookupv_sync(expected_schema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  // A lookup that matches nothing returns null without setting an error, so "no item" and "the
  // keyring failed" stay apart: the first gives nullopt, the second also fails the check above.
  if (!found) return std::nullopt;
  std::string value = found;
  secret_password_free(found);
  return value;
}

void clear_keyring() {
  GHashTable* attributes = expected_attributes();
  GError* error = nullptr;
  // The boolean result is not looked at, because it is false also when there was nothing to clear,
  // which is the usual state before a test.
  secret_password_clearv_sync(expected_schema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
}

void put_in_keyring(const char* value) {
  GHashTable* attributes = expected_attributes();
  GError* error = nullptr;
  // Storing with the same attributes replaces the existing item rather than adding a second one,
  // so a later lookup has one answer.
  secret_password_storev_sync(expected_schema(), attributes, SECRET_COLLECTION_DEFAULT, "test", value,
                              nullptr, &error);
  g_hash_table_unref(attributes);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
}

class KeyringTest : public StorageCryptoTest {
 protected:
  void SetUp() override {
    if (!std::getenv("KOVRAPLUS_TEST_KEYRING"))
      GTEST_SKIP() << "runs only under tests/auth/keyring_session.sh";
    // The keyring outlives a single test, so an item left by an earlier one has to go before the
    // first key lookup.
    clear_keyring();
    use_file(key_file(), true);
  }
  void TearDown() override {
    // googletest calls TearDown even after SetUp has skipped, so the variable is checked again to
    // keep a plain run from clearing the user's own keyring.
    if (std::getenv("KOVRAPLUS_TEST_KEYRING")) clear_keyring();
    StorageCryptoTest::TearDown();
  }
};

TEST_F(KeyringTest, KeyLandsInTheKeyringAndSurvivesARestart) {
  const std::string stored = encrypt_for_storage("user access token");
  auto held = keyring_value();
  ASSERT_TRUE(held.has_value());
  // The bare 64 digits, without the newline that the key file ends with.
  EXPECT_EQ(held->size(), 64u);
  EXPECT_EQ(held->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(fs::exists(key_file())) << "the file is only for when no keyring answers";

  use_file(key_file(), true);
  auto back = decrypt_from_storage(stored);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, "user access token");
  EXPECT_EQ(keyring_value(), held);
}

TEST_F(KeyringTest, TheKeyringItemIsTheKey) {
  const std::string stored = encrypt_for_storage("token");
  const auto first = keyring_value();
  ASSERT_TRUE(first.has_value());

  // Removed from the keyring: the next run makes a new key and the old value is unreadable.
  clear_keyring();
  use_file(key_file(), true);
  expect_refused(decrypt_from_storage(stored));
  // Nothing has been encrypted since the keyring was cleared, so this shows that a failed
  // decryption is enough to create and store a new key.
  const auto second = keyring_value();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first, second);

  // Put back: readable again.
  put_in_keyring(first->c_str());
  // Without this, the second key would still be remembered and the restored item would not be
  // read.
  use_file(key_file(), true);
  auto back = decrypt_from_storage(stored);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, "token");
}

TEST_F(KeyringTest, AMalformedKeyringItemFallsBackToTheFile) {
  put_in_keyring("not a key");
  const std::string stored = encrypt_for_storage("token");
  EXPECT_TRUE(fs::exists(key_file()));
  // The unusable item is left as it was, not overwritten with the new key.
  EXPECT_EQ(keyring_value(), "not a key");
  use_file(key_file(), true);
  auto back = decrypt_from_storage(stored);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, "token");
}

// Locks the default collection of the private keyring; with no display the unlock prompt cannot
// appear. Declared last and run in a keyring session of its own: the lock cannot be undone here.
class LockedKeyringTest : public KeyringTest {
 protected:
  void TearDown() override { StorageCryptoTest::TearDown(); }  // a locked keyring cannot be cleared
};

void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "");
  // The list only borrows the collection, so g_list_free releases the list nodes and the
  // collection needs its own unref.
  GList* objects = g_list_append(nullptr, collection);
  gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  // The call returns how many objects were locked; the list held one, the default collection.
  EXPECT_EQ(locked, 1);
}

TEST_F(LockedKeyringTest, AKeyringThatCannotBeUnlockedGivesWayToTheFile) {
  const std::string stored = encrypt_for_storage("token");
  ASSERT_TRUE(keyring_value().has_value());
  // Shows that the key lives in the keyring alone before the lock, so the file found later must
  // come from the fallback.
  ASSERT_FALSE(fs::exists(key_file()));
  lock_default_collection();

  use_file(key_file(), true);
  // The key for this value is behind the lock, and the fallback file gets a new key rather than a
  // copy of the old one.
  expect_refused(decrypt_from_storage(stored));
  EXPECT_TRUE(fs::is_regular_file(key_file()));
  const std::string from_file = encrypt_for_storage("file token");
  // The keyring is still locked in this run, so the file has to be chosen again and its key
  // reused.
  use_file(key_file(), true);
  auto back = decrypt_from_storage(from_file);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, "file token");
}

}  // namespace
}  // namespace kovraplus::auth
