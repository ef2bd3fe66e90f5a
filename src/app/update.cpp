/*
 * Finds, verifies and installs new releases of the program. A JSON manifest from one of the
 * configured endpoints offers a version; the package is then downloaded, its minisign signature
 * and signed version are checked, and only then is the executable replaced by a rename. Two front
 * ends share these steps: the dialog flow, which reports its status by events and restarts into
 * the new file, and PageUpdater, which hands out numeric ids for offers and does not restart.
 * Configuration is built again for each step, so nothing but the Release travels from check to
 * install.
 */
#include "app/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <boost/describe/class.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "api/direct.h"
#include "api/http.h"
#include "common/base64.h"
#include "common/cloexec.h"
#include "context/deployment.h"
#include "framework/process.h"
#include "json/json.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace kovraplus::app {

struct ManifestPlatform {
  std::string url;
  std::string signature;
};
BOOST_DESCRIBE_STRUCT(ManifestPlatform, (), (url, signature))

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  // Keyed by the strings platform_key() returns, for example "linux-x86_64".
  std::map<std::string, ManifestPlatform> platforms;
};
BOOST_DESCRIBE_STRUCT(Manifest, (), (version, notes, date, platforms))

// What the page's updater wrapper reads of an offered release.
struct PageUpdateMetadata {
  // The id the page passes back to PageUpdater::download_and_install; check() assigns it under the
  // lock.
  std::uint64_t rid = 0;
  std::string version;
  std::string currentVersion;
  std::optional<std::string> date;
  std::optional<std::string> body;
};
BOOST_DESCRIBE_STRUCT(PageUpdateMetadata, (), (rid, version, currentVersion, date, body))

namespace {

spdlog::logger& utils_log() { return log::get("kovraplus::utils"); }

constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(15);
constexpr auto MANIFEST_TIMEOUT = std::chrono::seconds(30);
constexpr auto PACKAGE_TIMEOUT = std::chrono::minutes(30);

// ---------------------------------------------------------------- minisign

constexpr std::size_t KEY_ID_SIZE = 8;
constexpr std::size_t PUBLIC_KEY_SIZE = 32;
constexpr std::size_t SIGNATURE_SIZE = 64;

// Both fields hold raw bytes, already decoded from base64.
struct PublicKey {
  std::string key_id;
  std::string key;
};

// Holds two signatures: one covers the package or its digest, and the global one covers the first
// signature followed by the trusted comment. Apart from the comment and the algorithm letters, the
// fields are raw bytes.
struct Signature {
  std::string algorithm;  // "Ed": over the data; "ED": over its BLAKE2b-512 digest
  std::string key_id;
  std::string signature;
  std::string trusted_comment;
  std::string global_signature;
};

// The views point into text, which must outlive them. A final line break adds no empty line:
// "a\r\nb\n" gives "a" and "b". At most eight lines are returned, which is enough for both
// minisign formats.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty() && out.size() < 8) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The base64 wraps a whole minisign key file: the first line is a comment and is ignored, the
// second is base64 again and holds the key.
Result<PublicKey> parse_public_key(std::string_view pubkey_base64) {
  auto text = base64_decode_lenient(pubkey_base64);
  if (!text) return fail("the update key is not base64");
  auto lines = lines_of(*text);
  if (lines.size() < 2) return fail("the update key is not a minisign public key");
  auto raw = base64_decode_strict(lines[1]);
  // The decoded line is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. The
  // size is tested first, so the fixed offsets below stay in range.
  if (!raw || raw->size() != 2 + KEY_ID_SIZE + PUBLIC_KEY_SIZE || raw->substr(0, 2) != "Ed") {
    return fail("the update key is not a minisign public key");
  }
  return PublicKey{raw->substr(2, KEY_ID_SIZE), raw->substr(2 + KEY_ID_SIZE)};
}

Result<Signature> parse_signature(std::string_view signature_base64) {
  auto text = base64_decode_lenient(signature_base64);
  if (!text) return fail("the update signature is not base64");
  auto lines = lines_of(*text);
  constexpr std::string_view TRUSTED = "trusted comment: ";
  // Four lines are required: an ignored comment, the signature, the trusted comment and the global
  // signature.
  if (lines.size() < 4 || !lines[2].starts_with(TRUSTED)) return fail("the update signature is malformed");
  auto raw = base64_decode_strict(lines[1]);
  auto global = base64_decode_strict(lines[3]);
  // The signature line decodes to 74 bytes, 2 + 8 + 64; the global signature is a bare 64 bytes
  // with no header.
  if (!raw || raw->size() != 2 + KEY_ID_SIZE + SIGNATURE_SIZE || !global || global->size() != SIGNATURE_SIZE) {
    return fail("the update signature is malformed");
  }
  // The comment is stored without its "trusted comment: " prefix, since the global signature
  // covers only the text after it.
  Signature s{raw->substr(0, 2), raw->substr(2, KEY_ID_SIZE), raw->substr(2 + KEY_ID_SIZE),
              std::string(lines[2].substr(TRUSTED.size())), *global};
  if (s.algorithm != "Ed" && s.algorithm != "ED") return fail("the update signature uses an unknown algorithm");
  return s;
}

// Returns true only for a signature that matches. A key OpenSSL cannot load, a failed allocation
// and a verification error all come back as false, so callers cannot tell them from a mismatch.
bool ed25519_verify(const std::string& key, std::string_view message, const std::string& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL rejects an explicit
  // digest for this key type.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Returns the 64 raw digest bytes, not hex, because they are the message the signature is checked
// against.
std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<char*>(out), length);
}

// ---------------------------------------------------------------- transport

api::UpdatePeer update_server(const UpdaterConfig& config, std::size_t max_body) {
  // The body limit is the caller's choice, as a manifest and a package have separate limits in the
  // configuration.
  return api::UpdatePeer{.roots_file = config.roots_file, .connect_timeout = CONNECT_TIMEOUT, .max_body = max_body};
}

// Gives the normalised form: a leading "v" and build metadata are gone, so "v1.13.0+7" comes out
// as "1.13.0".
std::string to_text(const ReleaseVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) +
         (v.pre_release.empty() ? "" : "-" + v.pre_release);
}

std::string progress_line(const DownloadProgress& p) {
  return "downloaded " + std::to_string(p.received) + " of " +
         (p.total ? std::to_string(*p.total) : std::string("unknown")) + " bytes";
}

[[noreturn]] void restart_into(const std::filesystem::path& executable) {
  // The new file, not /proc/self/exe: that still names the replaced one.
  auto args = framework::process_arguments();
  // The pointers refer to the strings in args, which must stay untouched until execv; the list has
  // to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  make_descriptors_close_on_exec();  // the new program opens its own
  ::execv(executable.c_str(), argv.data());
  // Reached only if execv failed, since a successful call does not return. The process then ends
  // without running destructors or exit handlers.
  utils_log().error("restart after the update failed: {}", std::strerror(errno));
  std::_Exit(1);
}

}  // namespace

// ---------------------------------------------------------------- versions

std::string_view platform_key() {
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
  return "windows-x86_64";
#elif defined(__APPLE__) && defined(__x86_64__)
  return "darwin-x86_64";
#elif defined(__APPLE__) && defined(__aarch64__)
  return "darwin-aarch64";
#elif defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#else
  return "darwin-universal";
#endif
}

namespace {

bool is_numeric(std::string_view identifier) {
  return !identifier.empty() &&
         identifier.find_first_not_of("0123456789") == std::string_view::npos;
}

// Numeric identifiers compare as numbers of any length: the longer digit string (leading zeros aside)
// is the larger one.
int compare_numbers(std::string_view a, std::string_view b) {
  // For a string of zeros only, find_first_not_of returns npos and min cuts the whole string, so
  // "0" and "00" both become empty and compare equal.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Dot-separated identifiers in turn: numbers as numbers, a number before any other identifier,
// other identifiers as ASCII text; when one list is the start of the other, the shorter one first.
int compare_pre_releases(std::string_view a, std::string_view b) {
  // "rc.2" against "rc.10" ties on "rc" and then compares 2 with 10 as numbers, giving -1; as text
  // the order would be reversed. "rc" against "rc.1" ties too, and the shorter list comes first.
  for (;;) {
    const std::size_t a_dot = a.find('.');
    const std::size_t b_dot = b.find('.');
    const std::string_view x = a.substr(0, a_dot);
    const std::string_view y = b.substr(0, b_dot);
    const bool x_numeric = is_numeric(x);
    const bool y_numeric = is_numeric(y);
    int order = 0;
    if (x_numeric && y_numeric) {
      order = compare_numbers(x, y);
    } else if (x_numeric != y_numeric) {
      order = x_numeric ? -1 : 1;
    } else {
      // Reduces the result of compare to -1, 0 or 1, in line with the other branches.
      order = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    if (order != 0) return order;
    const bool a_more = a_dot != std::string_view::npos;
    const bool b_more = b_dot != std::string_view::npos;
    if (!a_more || !b_more) return a_more == b_more ? 0 : (a_more ? 1 : -1);
    a.remove_prefix(a_dot + 1);
    b.remove_prefix(b_dot + 1);
  }
}

}  // namespace

namespace {

bool is_identifier_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones without a leading zero when
// they order versions (pre-release), any digits in build metadata.
bool are_identifiers(std::string_view text, bool numbers_without_leading_zero) {
  // A trailing dot is caught on the next pass: "rc." leaves an empty text, whose empty identifier
  // is refused.
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), is_identifier_character)) return false;
    // Refuses "01" but accepts "0" and also "01a", which is not numeric.
    if (numbers_without_leading_zero && is_numeric(identifier) && identifier.size() > 1 && identifier[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

// Semantic Versioning 2.0.0 exactly, after an optional leading "v".
Result<ReleaseVersion> parse_release_version(std::string_view text) {
  auto invalid = [&text] { return fail("invalid version `" + std::string(text) + "`"); };
  std::string_view rest = text;
  if (rest.starts_with('v')) rest.remove_prefix(1);
  // Build metadata is split off before the dash is searched, because it may contain one itself: in
  // "1.0.0+a-b" the dash does not start a pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    if (!are_identifiers(rest.substr(plus + 1), false)) return invalid();
    rest = rest.substr(0, plus);  // build metadata does not order versions
  }
  ReleaseVersion v;
  // The first dash separates the pre-release, which may contain more of them: "1.0.0-a-b" has the
  // pre-release "a-b".
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(rest.substr(dash + 1));
    if (!are_identifiers(v.pre_release, true)) return invalid();
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  // For "1.13.0" the passes read 1, 13 and 0, with a dot required after the first two. A missing
  // part, as in "1.13", fails at the dot test.
  for (int i = 0; i < 3; ++i) {
    const std::string_view number = rest.substr(0, rest.find('.'));
    if (!is_numeric(number) || (number.size() > 1 && number[0] == '0')) return invalid();
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), *parts[i]);
    // A number too large for 64 bits ends here; the digits themselves were checked above.
    if (ec != std::errc{}) return invalid();
    rest.remove_prefix(number.size());
    if (i < 2) {
      if (!rest.starts_with('.')) return invalid();
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty()) return invalid();
  return v;
}

// Returns -1, 0 or 1. Build metadata plays no part because parse_release_version drops it, so two
// builds of the same version compare as equal.
int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre_release == b.pre_release) return 0;
  // With equal numbers the version without a pre-release is the later one: 1.13.0 comes after
  // 1.13.0-rc.1.
  if (a.pre_release.empty()) return 1;
  if (b.pre_release.empty()) return -1;
  return compare_pre_releases(a.pre_release, b.pre_release);
}

// ---------------------------------------------------------------- updater

Result<UpdaterConfig> make_updater(const context::UpdaterSettings& settings, std::string current_version,
                                   std::string roots_file) {
  // The key and the version are parsed here only to test them, so that a bad setting fails before
  // any request is made. Every cause gives the same error text.
  if (!settings.active || settings.endpoints.empty() || !parse_public_key(settings.pubkey) ||
      !parse_release_version(current_version)) {
    return fail("Cannot create updater builder");
  }
  UpdaterConfig config;
  config.endpoints = settings.endpoints;
  config.pubkey = settings.pubkey;
  config.current_version = std::move(current_version);
  config.target = std::string(platform_key());
  config.roots_file = std::move(roots_file);
  std::error_code ec;
  // Resolved while the link still names the file on disk: install_release needs its directory, and
  // restart_into needs its path after the replacement.
  config.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("Cannot create updater builder");
  return config;
}

Result<std::optional<Release>> release_from_manifest(std::string_view manifest_json, const UpdaterConfig& config) {
  auto manifest = json::decode<Manifest>(manifest_json);
  if (!manifest) return fail("the update manifest is invalid: " + manifest.error().message);
  auto offered = parse_release_version(manifest->version);
  if (!offered) return fail(std::move(offered).error());
  auto current = parse_release_version(config.current_version);
  if (!current) return fail(std::move(current).error());
  // Only a newer release is offered: the same version or a downgrade is "no update".
  if (compare_versions(*offered, *current) <= 0) return std::optional<Release>{};
  // Looked up only after the version test, so a manifest without a package for this platform is an
  // error only when it offers something newer.
  auto platform = manifest->platforms.find(config.target);
  if (platform == manifest->platforms.end()) {
    return fail("the update manifest has no package for " + config.target);
  }
  if (platform->second.url.empty() || platform->second.signature.empty()) {
    return fail("the update manifest's package for " + config.target + " lacks its address or signature");
  }
  // The version is the normalised text of the parsed one, while notes and date are passed on as
  // the manifest gives them.
  return std::optional<Release>(Release{.version = to_text(*offered),
                                        .current_version = config.current_version,
                                        .notes = manifest->notes,
                                        .date = manifest->date,
                                        .url = platform->second.url,
                                        .signature = platform->second.signature});
}

// Tries the endpoints in order until one gives a usable answer. An empty optional means there is
// no newer release; an error carries the last endpoint's reason. The config is held by reference
// and must outlive the coroutine.
asio::awaitable<Result<std::optional<Release>>> check_for_update(const UpdaterConfig& config) {
  std::string last_error = "no update endpoint is configured";
  for (const auto& endpoint : config.endpoints) {
    api::HeaderMap own;
    own.insert("Accept", "application/json");
    api::UpdatePeer server = update_server(config, config.max_manifest);
    api::DirectRequest request{
        .url = endpoint, .headers = std::move(own), .timeout = std::chrono::milliseconds(MANIFEST_TIMEOUT)};
    auto answer = co_await api::send_direct(std::move(server), std::move(request));
    // An error marked client_failed ends the search at once, while other transport errors move on
    // to the next endpoint.
    if (!answer && answer.error().client_failed) co_return fail(std::move(answer).error().transport.text);
    if (!answer) {
      last_error = answer.error().transport.text;
      continue;
    }
    if (answer->body_error) {
      last_error = answer->body_error->text;
      continue;
    }
    // 204 No Content is the server's way to say that there is no update, so the remaining
    // endpoints are not asked.
    if (answer->status == 204) co_return std::optional<Release>{};
    if (answer->status != 200) {
      last_error = "the update server answered " + std::to_string(answer->status);
      continue;
    }
    // The first 200 is final: an invalid manifest in it is returned as an error instead of trying
    // the next endpoint.
    co_return release_from_manifest(answer->body, config);
  }
  co_return fail(last_error);
}

namespace {

// The signature checked; its trusted comment, which the key vouches for, comes back.
Result<std::string> verified_comment(std::string_view data, std::string_view signature_base64,
                                     std::string_view pubkey_base64) {
  auto key = parse_public_key(pubkey_base64);
  if (!key) return fail(std::move(key).error());
  auto sig = parse_signature(signature_base64);
  if (!sig) return fail(std::move(sig).error());
  // The id only selects the key and proves nothing by itself; testing it first gives a clearer
  // error than a failed signature.
  if (sig->key_id != key->key_id) return fail("the update was signed with another key");
  // Declared outside the branch because message may point into it until the verification below.
  std::string digest;
  std::string_view message = data;
  if (sig->algorithm == "ED") {
    auto d = blake2b512(data);
    if (!d) return fail("the update signature could not be checked");
    digest = std::move(*d);
    message = digest;
  }
  if (!ed25519_verify(key->key, message, sig->signature)) return fail("the update's signature does not match");
  // Ties the comment to the signature. Without this check the comment, which names the version,
  // could be changed while the package signature still matched.
  if (!ed25519_verify(key->key, sig->signature + sig->trusted_comment, sig->global_signature)) {
    return fail("the update signature's comment does not match");
  }
  return std::move(sig->trusted_comment);
}

// The "version:" word of a trusted comment ("timestamp:1765000000\tfile:kovraplus\tversion:1.13.0").
std::optional<std::string_view> signed_version_of(std::string_view comment) {
  // Words end at a space or a tab, so "file:a\tversion:1.13.0" gives "1.13.0". The result is a
  // view into comment, and is absent when no word has the prefix.
  constexpr std::string_view FIELD = "version:";
  std::optional<std::string_view> found;
  while (!comment.empty()) {
    auto end = comment.find_first_of(" \t");
    auto word = comment.substr(0, end);
    if (word.starts_with(FIELD)) {
      if (found) return std::nullopt;  // two versions name none
      found = word.substr(FIELD.size());
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return found;
}

}  // namespace

// Checks the signature and its comment but not the version named there; packages to be installed
// go through verify_release_package.
Result<> verify_signature(std::string_view data, std::string_view signature_base64, std::string_view pubkey_base64) {
  auto comment = verified_comment(data, signature_base64, pubkey_base64);
  if (!comment) return fail(std::move(comment).error());
  return {};
}

Result<> verify_release_package(std::string_view data, const Release& release, const UpdaterConfig& config) {
  auto comment = verified_comment(data, release.signature, config.pubkey);
  if (!comment) return fail(std::move(comment).error());
  // The manifest is not signed: only the version under the signature says which build this is, so
  // an old, validly signed package cannot be offered as a new one.
  auto named = signed_version_of(*comment);
  if (!named) return fail("the update's signature names no version");
  auto signed_version = parse_release_version(*named);
  if (!signed_version) return fail("the update's signature names no version");
  auto offered = parse_release_version(release.version);
  // Compared as versions, not as text, so "v1.13.0" under the signature matches an offered
  // "1.13.0". An offer of 1.13.0 with a package signed as 1.12.0 ends here.
  if (!offered || compare_versions(*signed_version, *offered) != 0) {
    return fail("the update is signed as version " + std::string(*named) + ", not the offered " + release.version);
  }
  auto current = parse_release_version(config.current_version);
  // The manifest step made the same test on the unsigned version; here it is made on the signed
  // one, so the rule also holds for a Release that came from elsewhere.
  if (!current || compare_versions(*signed_version, *current) <= 0) {
    return fail("the update is signed as version " + std::string(*named) + ", not newer than the running " +
                config.current_version);
  }
  return {};
}

// Returns the package bytes only after verification, and holds the whole package in memory until
// then. config and release are references, so the caller must keep both alive until the coroutine
// ends; the callers here hold them in their own frames.
asio::awaitable<Result<std::string>> download_release(const UpdaterConfig& config, const Release& release,
                                                      ProgressFn on_progress) {
  struct Counter {
    std::size_t received = 0;
    std::optional<std::size_t> total;
  };
  // Shared because both callbacks are moved away with the request, while this function still needs
  // the total after the transfer.
  auto counter = std::make_shared<Counter>();
  api::HeaderMap own;
  own.insert("Accept", "application/octet-stream");
  api::DirectRequest request{.url = release.url,
                             .headers = std::move(own),
                             .timeout = std::chrono::milliseconds(PACKAGE_TIMEOUT)};
  request.on_head = [counter](const api::http::Response& head) {
    counter->total = head.content_length();
    return head.status == 200;
  };
  request.on_body_chunk = [counter, on_progress](std::size_t length) {
    counter->received += length;
    // An empty on_progress is allowed. It receives the size of this chunk, the running sum and the
    // total if the server announced one.
    if (on_progress) on_progress(DownloadProgress{length, counter->received, counter->total});
  };
  api::UpdatePeer server = update_server(config, config.max_package);
  auto answer = co_await api::send_direct(std::move(server), std::move(request));
  if (!answer && answer.error().client_failed) co_return fail(std::move(answer).error().transport.text);
  if (!answer) co_return fail("the update download failed: " + answer.error().transport.text);
  if (answer->status != 200) co_return fail("the update server answered " + std::to_string(answer->status));
  if (answer->body_error) co_return fail("the update download failed: " + answer->body_error->text);
  // Without a Content-Length the test is skipped, and a truncated package then fails at the
  // signature.
  if (counter->total && answer->body.size() != *counter->total) co_return fail("the update download was cut short");
  if (auto verified = verify_release_package(answer->body, release, config); !verified) {
    co_return fail(std::move(verified).error());
  }
  co_return std::move(answer->body);
}

// Writes the package to a temporary file beside the executable and renames it into place. It does
// no verification, so the bytes must come from download_release. A failure before the rename
// leaves the current executable as it was.
Result<> install_release(const UpdaterConfig& config, std::string_view package) {
  const auto& target = config.executable;
  if (target.empty() || !target.has_parent_path()) return fail("no executable to replace");
  // The temporary file sits in the same directory because rename works only within one file
  // system, where it replaces the target in a single step.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot write the update: ") + std::strerror(errno));
  auto abandon = [&](const char* what) -> Result<> {
    // Saved first, because close and unlink may overwrite errno before the message is built.
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(std::string(what) + std::strerror(err));
  };
  // write may store fewer bytes than asked, so the loop continues from the count reached and
  // repeats a call interrupted by a signal.
  for (std::size_t written = 0; written < package.size();) {
    ssize_t n = ::write(fd, package.data() + written, package.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon("cannot write the update: ");
    written += static_cast<std::size_t>(n);
  }
  // mkostemp creates the file with mode 0600, which could not be executed.
  if (::fchmod(fd, 0755) != 0) return abandon("cannot make the update executable: ");
  // The data is flushed before the rename, so that a crash soon afterwards does not leave the
  // program's name on a file with missing contents.
  if (::fsync(fd) != 0) return abandon("cannot write the update: ");
  // abandon is not used from here on: it would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return fail("cannot write the update");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(std::string("cannot replace the program: ") + std::strerror(err));
  }
  return {};
}

// ---------------------------------------------------------------- the flow

namespace {

Result<UpdaterConfig> updater_of(framework::App& app, const UpdateHooks& hooks) {
  // A hook replaces the whole configuration; the settings in the application state are then not
  // read.
  if (hooks.make_updater) return hooks.make_updater();
  auto settings = app.try_state<context::UpdaterSettings>();
  if (!settings) return fail("Cannot create updater builder");
  return make_updater(*settings, app.package().version, context::deployment(app)->system_roots_file);
}

}  // namespace

// Reports the outcome to the user in a dialog. A failed check therefore still returns success, and
// only a missing configuration is an error for the caller.
asio::awaitable<Result<>> check_update(framework::App app, UpdateHooks hooks) {
  auto config = updater_of(app, hooks);
  if (!config) co_return fail("Cannot create updater builder");
  auto checked = co_await check_for_update(*config);
  framework::MessageDialog dialog{.parent_label = "main"};
  if (!checked) {
    dialog.title = "Failed to get update";
    dialog.message = checked.error().message;
    app.show_message_dialog(std::move(dialog));
    utils_log().error("failed to get update: {}", checked.error().message);
  } else if (!*checked) {
    dialog.title = "You're up-to-date!";
    dialog.message = std::string(UPDATE_PRODUCT_NAME) + " " + config->current_version + " (" + config->target +
                     ") is currently the newest version available.";
    app.show_message_dialog(std::move(dialog));
  } else {
    dialog.title = "Updates available";
    dialog.message = "Do you want to download this version?";
    // The answer arrives after this coroutine may have ended, so the callback owns its copies of
    // app and hooks and takes the release by move.
    app.show_message_dialog(std::move(dialog),
                            [app, release = std::move(**checked), hooks](bool confirmed) mutable {
                              on_update_answer(app, std::move(release), confirmed, std::move(hooks));
                            });
  }
  co_return Result<>{};
}

void on_update_answer(framework::App app, Release release, bool confirmed, UpdateHooks hooks) {
  if (!confirmed) {
    utils_log().info("update cancelled");
    return;
  }
  spawn_update_task(std::move(app), std::move(release), std::move(hooks));
}

void spawn_update_task(framework::App app, Release release, UpdateHooks hooks) {
  // The values are passed as parameters, not captured: a coroutine's parameters are stored in its
  // frame, while the captures of this temporary lambda would be gone after the statement.
  runtime::spawn([](framework::App a, Release r, UpdateHooks h) -> asio::awaitable<void> {
    // Copied out before h is moved into the installation.
    auto done = h.on_installed;
    auto installed = co_await run_update_install(std::move(a), std::move(r), std::move(h));
    if (!installed) utils_log().error("the update was not installed: {}", installed.error().message);
    // Called on failure as well. After a successful install it is reached only if a restart hook
    // is set, since restart_into does not return.
    if (done) done(installed);
  }(std::move(app), std::move(release), std::move(hooks)));
}

namespace {

// Produces for example {"status":"PENDING","error":null}. The status is inserted without escaping
// and must be a plain word; the error text goes through json::encode.
void emit_update_status(framework::App& app, std::string_view status, const std::string* error = nullptr) {
  std::string payload = R"({"status":")" + std::string(status) + R"(","error":)" +
                        (error ? json::encode(*error) : std::string("null")) + "}";
  app.emit(framework::App::UPDATER_STATUS_EVENT, std::move(payload));
}

}  // namespace

asio::awaitable<Result<>> run_update_install(framework::App app, Release release, UpdateHooks hooks) {
  // app is copied here, not moved, because the ERROR event below still needs it.
  auto result = co_await download_and_replace(app, std::move(release), std::move(hooks));
  if (!result) emit_update_status(app, "ERROR", &result.error().message);
  co_return result;
}

// Emits PENDING, DOWNLOADED and DONE as the steps succeed; any failure returns early, and
// run_update_install turns it into the ERROR event.
asio::awaitable<Result<>> download_and_replace(framework::App app, Release release, UpdateHooks hooks) {
  auto config = updater_of(app, hooks);
  if (!config) co_return fail(std::move(config).error());
  emit_update_status(app, "PENDING");
  ProgressFn progress = hooks.on_progress;
  if (!progress) {
    progress = [](const DownloadProgress& p) {
      std::printf("%s\n", progress_line(p).c_str());
      std::fflush(stdout);
    };
  }
  auto package = co_await download_release(*config, release, progress);
  if (!package) co_return fail(std::move(package).error());
  std::printf("download finished\n");
  std::fflush(stdout);
  emit_update_status(app, "DOWNLOADED");
  if (auto installed = install_release(*config, *package); !installed) co_return installed;
  utils_log().info("update {} installed", release.version);
  // Sent before the restart, because restart_into replaces the process and nothing after it would
  // run.
  emit_update_status(app, "DONE");
  if (hooks.restart) {
    hooks.restart(app);
  } else {
    restart_into(config->executable);
  }
  co_return Result<>{};
}

// ---------------------------------------------------------------- the page's updater

struct PageUpdater::State {
  std::function<Result<UpdaterConfig>()> make;
  ProgressFn on_progress;
  // Guards next_rid and offered. The two functions above are set in the constructor and only read
  // afterwards.
  std::mutex mutex;
  std::uint64_t next_rid = 1;
  std::map<std::uint64_t, Release> offered;
};

PageUpdater::PageUpdater(std::function<Result<UpdaterConfig>()> make, ProgressFn on_progress)
    : state_(std::make_shared<State>()) {
  state_->make = std::move(make);
  state_->on_progress = std::move(on_progress);
}

asio::awaitable<Result<std::string>> PageUpdater::check() {
  // A copy of the shared pointer keeps the state alive across the suspensions, even if the
  // PageUpdater is destroyed meanwhile.
  auto state = state_;
  auto config = state->make();
  // A missing configuration looks to the page like "no update", whereas check_update returns an
  // error for it.
  if (!config) co_return std::string("null");
  auto checked = co_await check_for_update(*config);
  if (!checked) co_return fail(std::move(checked).error());
  if (!*checked) co_return std::string("null");
  Release release = std::move(**checked);
  PageUpdateMetadata metadata{.version = release.version,
                              .currentVersion = release.current_version,
                              .date = release.date,
                              .body = release.notes};
  {
    // Taken only around the map, after the network wait, so the mutex is not held across a
    // co_await.
    std::lock_guard lock(state->mutex);
    // Ids start at 1 and are not reused. Each check that finds a release adds its own entry, so an
    // id from an earlier check still names the release it was given for.
    metadata.rid = state->next_rid++;
    state->offered.emplace(metadata.rid, std::move(release));
  }
  co_return json::encode(metadata);
}

asio::awaitable<Result<>> PageUpdater::download_and_install(std::uint64_t rid) {
  auto state = state_;
  std::optional<Release> release;
  {
    std::lock_guard lock(state->mutex);
    auto it = state->offered.find(rid);
    // Copied, not removed: the lock can be dropped before the download, and the same id can be
    // tried again after a failure.
    if (it != state->offered.end()) release = it->second;
  }
  if (!release) co_return fail("no update is available to install");
  auto config = state->make();
  if (!config) co_return fail(std::move(config).error());
  auto package = co_await download_release(*config, *release, state->on_progress);
  if (!package) co_return fail(std::move(package).error());
  // The running process goes on with the old program; unlike download_and_replace, this path does
  // not restart it.
  if (auto installed = install_release(*config, *package); !installed) co_return installed;
  utils_log().info("update {} installed", release->version);
  co_return Result<>{};
}

}  // namespace kovraplus::app
