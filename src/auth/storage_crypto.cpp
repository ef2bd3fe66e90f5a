/*
 * Seals strings for storage with AES-256-GCM and opens them again, using one key for the whole
 * process. Both directions get the key from data_key, which on first use lets load_key try the
 * desktop keyring, then the key file, then a random key in memory. The key found is cached in
 * key_state under its mutex, so settings given to configure_key_store steer the choice only if
 * they arrive before the first seal or open. Encrypting reports failure as an empty string,
 * decrypting as an error text.
 */
#include "auth/storage_crypto.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/private_files.h"
#include "common/text.h"
#include "context/app_context.h"
#include "log/log.h"
#include "platform/read_file.h"
#include "platform/safe_file.h"
#include "platform/unique_fd.h"

namespace kovraplus::auth {

namespace {

// First byte of every sealed value. Changing it, or the nonce or tag size below, makes values
// already stored unreadable.
constexpr unsigned char STORAGE_FORMAT_VERSION = 1;
constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;
constexpr std::string_view ERROR_PREFIX = "Error decrypting content: ";
// A prompt to unlock the keyring waits for the user; past this the file is used instead.
constexpr std::chrono::seconds KEYRING_TIMEOUT{30};
// The key file holds the key in hex and at most a line end; anything larger is not ours.
constexpr std::size_t KEY_FILE_LIMIT = 256;
// EVP lengths are int; longer values go through in pieces.
constexpr std::size_t CIPHER_CHUNK = std::size_t{1} << 30;

using DataKey = std::array<unsigned char, KEY_SIZE>;

spdlog::logger& logger() {
  return log::get("kovraplus::auth");
}

// The mutex guards both the settings and the cached key; an empty `key` means none has been loaded
// yet.
struct KeyState {
  std::mutex mutex;
  KeyStoreSettings settings;
  std::optional<DataKey> key;
};

// A function-local static is built on first use, and the language makes that thread-safe.
KeyState& key_state() {
  static KeyState state;
  return state;
}

// ---- encodings ----

constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes become four digits of six bits. A single "M" (77) gives 19 and 16, so "TQ==".
std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 3 bytes need 4 characters, 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to unsigned char matters: a negative char would be sign-extended and spill ones
    // over the other bytes.
    std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                      (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                      std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    for (int shift : {18, 12, 6, 0}) out.push_back(BASE64_ALPHABET[(n >> shift) & 0x3F]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two leftover bytes sit at the top of the 24 bits, so the unused low bits of the last
    // digit are zero, as base64_decode demands.
    std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out.push_back(BASE64_ALPHABET[(n >> 18) & 0x3F]);
    out.push_back(BASE64_ALPHABET[(n >> 12) & 0x3F]);
    out.push_back(rest == 2 ? BASE64_ALPHABET[(n >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

// "=" also gives -1, which is how base64_decode refuses padding in the middle of the text.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: only the standard alphabet, whole groups of four, "=" only as the final padding and no
// stray bits in the last group. We are the only writer, so anything else is damage.
std::optional<std::string> base64_decode(std::string_view text) {
  // Empty text passes this check and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    // Padding shortens the last group only. "TQ==" has 2 digits there and yields 1 byte, "TWE="
    // has 3 and yields 2.
    std::size_t digits = last ? 4 - pad : 4;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v = k < digits ? base64_value(text[i + k]) : 0;
      if (v < 0) return std::nullopt;
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    // Two digits carry 12 bits but only 8 belong to the byte. "TR==" gives 0x4D1000, whose low 16
    // bits are not zero, so it is refused rather than read as a second spelling of "M".
    if (digits == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    if (digits == 3 && (n & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (digits >= 3) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (digits == 4) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

std::string key_to_hex(const DataKey& key) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  out.reserve(KEY_SIZE * 2);
  for (unsigned char b : key) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes exactly 64 digits, in either case, and no white space. The pair "2f" becomes 2 << 4 | 15 =
// 47.
std::optional<DataKey> key_from_hex(std::string_view text) {
  if (text.size() != KEY_SIZE * 2) return std::nullopt;
  DataKey key{};
  for (std::size_t i = 0; i < KEY_SIZE; ++i) {
    int hi = hex_value(text[2 * i]);
    int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return key;
}

// Overwrites a secret's bytes before they are given back to the allocator.
struct WipedString {
  std::string value;
  // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
  // optimized away.
  ~WipedString() { OPENSSL_cleanse(value.data(), value.size()); }
};

Result<DataKey> random_key() {
  DataKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail("the random generator failed");
  return key;
}

// ---- the desktop keyring ----

const SecretSchema* storage_schema() {
  // The schema keeps only a raw pointer to the name, so the string has to be static as well and
  // come first.
  static const std::string name = std::string(context::IDENTIFIER) + ".storage";
  static const SecretSchema schema = {
      name.c_str(),
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

struct AttributesDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// The table is created without destroy functions and does not copy its entries, so key and value
// must outlive it: one is a literal, the other a static string. The const_casts only satisfy the
// void* parameters.
std::unique_ptr<GHashTable, AttributesDeleter> storage_attributes() {
  static const std::string application(context::IDENTIFIER);
  std::unique_ptr<GHashTable, AttributesDeleter> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"),
                      const_cast<char*>(application.c_str()));
  return attributes;
}

// Cancels a keyring call that has not finished in time (an unlock prompt nobody answers, a
// service that never replies).
class CallDeadline {
 public:
  // Starts a thread that sleeps until the limit passes or the destructor reports the end of the
  // call. Pass get() to the blocking call and keep the object alive until that call returns.
  explicit CallDeadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    watcher_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wake-ups and a destructor that runs before the wait begins;
      // false means the limit passed with done_ still unset.
      if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~CallDeadline() {
    {
      // done_ is set under the lock so the watcher cannot miss it between its check and its sleep.
      // The join comes before the unref because the thread may still be using cancellable_.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watcher_;
};

// Takes ownership of `error` and frees it, so the caller must not touch it afterwards. Null is
// allowed.
std::string take_error_text(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// The key the keyring holds for us; nullopt when it holds none. Fails when no keyring answers.
Result<std::optional<DataKey>> keyring_lookup() {
  CallDeadline deadline(KEYRING_TIMEOUT);
  auto attributes = storage_attributes();
  GError* error = nullptr;
  gchar* found = secret_password_lookupv_sync(storage_schema(), attributes.get(), deadline.get(), &error);
  // Checked before `found`, because a null result means "no entry" only when no error was set.
  if (error) return fail(take_error_text(error));
  if (!found) return std::optional<DataKey>();
  auto key = key_from_hex(found);
  secret_password_free(found);
  // An error rather than nullopt: keyring_key would answer nullopt by storing a new key over the
  // damaged entry.
  if (!key) return fail("the keyring holds a malformed storage key");
  return std::optional<DataKey>(*key);
}

Result<Unit> keyring_store(const DataKey& key) {
  CallDeadline deadline(KEYRING_TIMEOUT);
  auto attributes = storage_attributes();
  // Wiped on every way out, since the hex text is as secret as the key itself.
  WipedString hex{key_to_hex(key)};
  static const std::string label = std::string(context::PRODUCT_NAME) + " storage key";
  GError* error = nullptr;
  gboolean stored = secret_password_storev_sync(storage_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), hex.value.c_str(), deadline.get(), &error);
  if (error) return fail(take_error_text(error));
  if (!stored) return fail("the keyring refused the key");
  return {};
}

// A desktop session names its bus in the environment or at $XDG_RUNTIME_DIR/bus. Without either,
// GIO would start a bus of its own by running dbus-launch and wait for that child's output; a helper
// process that WebKit forks on the main thread meanwhile inherits the pipe, the wait never ends, and
// the main thread, reaching for the same bus, hangs with it.
bool session_bus_known() {
  // A variable that is set but empty counts as unset, here and for the runtime folder.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Only an existing, unlocked default collection is used: a missing or locked one would make the
// keyring ask the user for a password, which a start-up must never wait on.
Result<Unit> keyring_ready() {
  if (!session_bus_known()) return fail("no session bus");
  // One deadline spans both calls below, so together they get 30 seconds, not 30 each.
  CallDeadline deadline(KEYRING_TIMEOUT);
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, deadline.get(), &error);
  if (!service) return fail(take_error_text(error));
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, deadline.get(), &error);
  g_object_unref(service);
  // A null collection without an error means the default alias points at nothing.
  if (!collection) return fail(error ? take_error_text(error) : std::string("the keyring has no default collection"));
  bool locked = secret_collection_get_locked(collection);
  g_object_unref(collection);
  if (locked) return fail("the keyring is locked");
  return {};
}

// keyring_ready has to come first, because a lookup in a locked keyring could prompt the user. A
// new key is returned only once the keyring has stored it; otherwise values would be sealed under
// a key that the next start cannot find.
Result<DataKey> keyring_key() {
  if (auto ready = keyring_ready(); !ready) return fail(std::move(ready).error());
  auto found = keyring_lookup();
  if (!found) return fail(std::move(found).error());
  if (*found) return **found;
  auto key = random_key();
  if (!key) return key;
  if (auto stored = keyring_store(*key); !stored) return fail(std::move(stored).error());
  return key;
}

// ---- the key file ----

// Reads an existing key file; nullopt when there is none. Refuses a file another user could have
// placed or can read.
Result<std::optional<DataKey>> read_key_file(const std::filesystem::path& path) {
  // O_NOFOLLOW turns a symbolic link into ELOOP, and O_NONBLOCK keeps a FIFO at this path from
  // blocking the open.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    // Saved at once, because building the message may change errno.
    int code = errno;
    if (code == ENOENT) return std::optional<DataKey>();
    if (code == ELOOP) return fail("the key file is a symbolic link");
    return fail("the key file cannot be opened: " + platform::system_error_text(code));
  }
  struct stat st {};
  // The checks look at the open descriptor, not the path, so they apply to the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0)
    return fail("the key file cannot be read: " + platform::system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("the key file is not a regular file");
  if (st.st_uid != ::geteuid()) return fail("the key file belongs to another user");
  // Any group or other bit refuses the file: 0600 passes, 0640 does not.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return fail("the key file is open to other users");
  if (st.st_size > static_cast<off_t>(KEY_FILE_LIMIT)) return fail("the key file is malformed");

  WipedString content;
  // One byte larger than the limit, so that a file which grew after the size check is noticed.
  char buf[KEY_FILE_LIMIT + 1];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      OPENSSL_cleanse(buf, sizeof buf);
      return fail("the key file cannot be read: " + platform::system_error_text(errno));
    }
    if (n == 0) break;
    content.value.append(buf, static_cast<std::size_t>(n));
    // Too much content only ends the loop; key_from_hex then refuses it by its length.
    if (content.value.size() > KEY_FILE_LIMIT) break;
  }
  OPENSSL_cleanse(buf, sizeof buf);
  std::string_view text = content.value;
  // Removes a single line feed, so the 65 bytes written by create_key_file become 64 digits. A
  // second line end makes the file malformed.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  auto key = key_from_hex(text);
  if (!key) return fail("the key file is malformed");
  return std::optional<DataKey>(*key);
}

// Creates the file with a new key; nullopt when another process created it first.
Result<std::optional<DataKey>> create_key_file(const std::filesystem::path& path) {
  // O_EXCL lets exactly one process create the file; the others get EEXIST and read the winner's
  // key.
  platform::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd) {
    int code = errno;
    if (code == EEXIST) return std::optional<DataKey>();
    return fail("the key file cannot be created: " + platform::system_error_text(code));
  }
  auto key = random_key();
  // The file already exists but is empty, and read_key_file would refuse it as malformed from then
  // on, so it is removed.
  if (!key) {
    ::unlink(path.c_str());
    return fail(std::move(key).error());
  }
  WipedString content{key_to_hex(*key) + "\n"};
  // The umask may have taken the owner's own bits; the mode is ours to set.
  if (::fchmod(fd.get(), 0600) != 0 || !platform::write_all(fd.get(), content.value) ||
      ::fsync(fd.get()) != 0) {
    // Kept before unlink, which may overwrite errno.
    int code = errno;
    // Ours since O_EXCL made it; a half-written key would only be refused on the next start.
    ::unlink(path.c_str());
    return fail("the key file cannot be written: " + platform::system_error_text(code));
  }
  return std::optional<DataKey>(*key);
}

// Returns the key in the file, creating the file when there is none. A file that exists but is
// refused is an error and is left untouched, since replacing it would lose whatever was sealed
// under its key.
Result<DataKey> file_key(const std::filesystem::path& path) {
  // A bare file name has no parent path; "." lets the folder checks run on the current directory.
  auto dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // Missing folders are made for the user alone; the check below finds out whether it can be trusted.
  make_private_folders(dir);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    return fail("the folder of the key file cannot be used: " + platform::system_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail("the folder of the key file is not a folder");
  // Write access to a folder is enough to replace the files in it, whatever their own mode. 0755
  // passes, 0775 does not.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return fail("the folder of the key file is writable by other users");

  // Two rounds: a second process may create the file between our read and our create.
  for (int round = 0; round < 2; ++round) {
    auto existing = read_key_file(path);
    if (!existing) return fail(std::move(existing).error());
    // The outer Result was checked above; the second dereference takes the key out of the
    // optional, which is empty when there is no file.
    if (*existing) return **existing;
    auto created = create_key_file(path);
    if (!created) return fail(std::move(created).error());
    if (*created) return **created;
  }
  return fail("the key file appeared and disappeared while it was read");
}

// ---- choosing the key ----

Result<DataKey> load_key(const KeyStoreSettings& settings) {
  // Tries the sources from most to least lasting and returns the first key found. The reason each
  // one failed is kept, so the final log line explains why a weaker source was used.
  std::string why_not_keyring = "not tried";
  if (settings.try_keyring) {
    auto key = keyring_key();
    if (key) {
      logger().info("storage key: held by the desktop keyring");
      return key;
    }
    why_not_keyring = key.error().message;
  }

  std::string why_not_file = "no key file configured";
  if (!settings.fallback_file.empty()) {
    auto key = file_key(settings.fallback_file);
    if (key) {
      logger().info("storage key: keyring unavailable ({}); using the key file {}", why_not_keyring,
                    settings.fallback_file.string());
      return key;
    }
    why_not_file = key.error().message;
  }

  // Last resort, with nothing written anywhere: the key lives as long as the cache in key_state.
  auto key = random_key();
  if (!key) {
    logger().error("storage key: none available (keyring: {}; file: {}; memory: {})", why_not_keyring,
                   why_not_file, key.error().message);
    return key;
  }
  logger().warn(
      "storage key: kept in memory for this run only, stored values will not be readable after a restart "
      "(keyring: {}; file {}: {})",
      why_not_keyring, settings.fallback_file.string(), why_not_file);
  return key;
}

// The lock is held while the key is loaded, so simultaneous first callers wait and share one key
// instead of each making their own. That wait can last as long as the keyring calls take. A
// failure is not cached, and the next call tries again. Callers get a copy and wipe it themselves.
Result<DataKey> data_key() {
  auto& state = key_state();
  std::lock_guard lock(state.mutex);
  if (state.key) return *state.key;
  auto key = load_key(state.settings);
  if (key) state.key = *key;
  return key;
}

// ---- sealing ----

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Lays out version, nonce, ciphertext and tag in one buffer. Five plain bytes give 1 + 12 + 5 + 16
// = 34 bytes, which base64 turns into 48 characters.
Result<std::string> seal(const DataKey& key, std::string_view plain) {
  std::string out(1 + NONCE_SIZE + plain.size() + TAG_SIZE, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  bytes[0] = STORAGE_FORMAT_VERSION;
  unsigned char* nonce = bytes + 1;
  unsigned char* body = nonce + NONCE_SIZE;
  unsigned char* tag = body + plain.size();
  // Drawn anew for every value: using a nonce twice under one key breaks both the secrecy and the
  // authentication of GCM.
  if (RAND_bytes(nonce, static_cast<int>(NONCE_SIZE)) != 1) return fail("the random generator failed");

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The order is fixed: cipher first, then the nonce length, then key and nonce, which are read
  // using that length. The update with a null output feeds authenticated data that is not
  // encrypted.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      // The version byte is authenticated, so a value cannot be passed off under another format.
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes, 1) != 1) {
    return fail("the cipher could not be set up");
  }
  std::size_t written = 0;
  // GCM yields as many bytes as it takes in, so `len` moves both positions. Empty text skips the
  // loop and still gets a tag over the version byte.
  while (written < plain.size()) {
    std::size_t piece = std::min(CIPHER_CHUNK, plain.size() - written);
    if (EVP_EncryptUpdate(ctx.get(), body + written, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()) + written,
                          static_cast<int>(piece)) != 1) {
      return fail("the cipher failed");
    }
    written += static_cast<std::size_t>(len);
  }
  // The tag exists only after the final step, which adds no ciphertext in GCM.
  if (EVP_EncryptFinal_ex(ctx.get(), body + written, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE), tag) != 1) {
    return fail("the cipher failed");
  }
  return out;
}

// Needs at least 29 bytes (1 + 12 + 16), which decrypt_from_storage checks; with fewer, body_size
// would wrap around to a huge number. Exactly 29 means empty text.
Result<std::string> open_sealed(const DataKey& key, std::string_view raw) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  const unsigned char* nonce = bytes + 1;
  const unsigned char* body = nonce + NONCE_SIZE;
  std::size_t body_size = raw.size() - 1 - NONCE_SIZE - TAG_SIZE;
  const unsigned char* tag = body + body_size;

  // Decrypted bytes are unverified until the tag has been checked, so they stay in a wiped buffer
  // and do not leave on a failure.
  WipedString plain{std::string(body_size, '\0')};
  auto* out = reinterpret_cast<unsigned char*>(plain.value.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes, 1) != 1) {
    return fail("the cipher could not be set up");
  }
  std::size_t done = 0;
  while (done < body_size) {
    std::size_t piece = std::min(CIPHER_CHUNK, body_size - done);
    if (EVP_DecryptUpdate(ctx.get(), out + done, &len, body + done, static_cast<int>(piece)) != 1) {
      return fail("the cipher failed");
    }
    done += static_cast<std::size_t>(len);
  }
  // The expected tag must be set before the final step, which compares it and fails on a mismatch.
  // A wrong key and an altered byte look the same here.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE),
                          const_cast<unsigned char*>(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + done, &len) != 1) {
    return fail("the value was changed or was written under another key");
  }
  return std::move(plain.value);
}

}  // namespace

// Replaces the settings but leaves a cached key in use, so call it before the first value is
// sealed or opened.
void configure_key_store(KeyStoreSettings settings) {
  auto& state = key_state();
  std::lock_guard lock(state.mutex);
  state.settings = std::move(settings);
}

// The same text gives a different result each time because of the random nonce, so stored forms
// cannot be compared for equality.
std::string encrypt_for_storage(std::string_view plain) {
  auto key = data_key();
  if (!key) return {};  // reported where the key was sought; an empty stored form never decrypts
  auto sealed = seal(*key, plain);
  // Wipes this call's copy only; the cached one stays for the next call.
  OPENSSL_cleanse(key->data(), key->size());
  if (!sealed) {
    logger().error("storage encryption failed: {}", sealed.error().message);
    return {};
  }
  return base64_encode(*sealed);
}

Result<std::string> decrypt_from_storage(std::string_view stored) {
  // Gives every failure below the same prefix.
  auto error = [](std::string_view why) { return fail(std::string(ERROR_PREFIX).append(why)); };
  auto raw = base64_decode(stored);
  if (!raw) return error("the stored value is not base64");
  // The shortest possible value is 29 bytes, which also meets the precondition of open_sealed.
  if (raw->size() < 1 + NONCE_SIZE + TAG_SIZE) return error("the stored value is too short");
  // Format checks come before data_key, so damaged input does not set off a search for the key.
  auto version = static_cast<unsigned char>((*raw)[0]);
  if (version != STORAGE_FORMAT_VERSION)
    return error("unknown stored format version " + std::to_string(version));
  auto key = data_key();
  if (!key) return error("no storage key is available");
  auto plain = open_sealed(*key, *raw);
  // Done before the result is examined, so success and failure both leave without the key copy.
  OPENSSL_cleanse(key->data(), key->size());
  if (!plain) return error(plain.error().message);
  if (!text::is_valid_utf8(*plain)) {
    OPENSSL_cleanse(plain->data(), plain->size());
    return error("the result is not UTF-8");
  }
  return plain;
}

// Settings are kept, so the next use loads the key again from the same sources. If it was held
// only in memory, values sealed under it can no longer be opened.
void reset_key_cache_for_testing() {
  auto& state = key_state();
  std::lock_guard lock(state.mutex);
  if (state.key) OPENSSL_cleanse(state.key->data(), state.key->size());
  state.key.reset();
}

}  // namespace kovraplus::auth
