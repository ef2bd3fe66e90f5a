/*
 * Decrypts web-push bodies in two encodings with one set of receiver keys. ReceiverKeys::read
 * decodes and checks the key texts once; each decrypt call then goes from the sender's point to an
 * ECDH secret, through HKDF to a content key and base nonce, and opens the records in order. The
 * two encodings differ in where salt and sender key come from, in the HKDF info strings, and in
 * how padding and the last record are marked. Plaintext is gathered across records and returned
 * only when every record has passed, so an error never yields a partial message.
 */
#include "push/content_encoding.h"

#include <openssl/crypto.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/base64.h"
#include "push/crypto.h"

namespace kovraplus::push {

namespace {

constexpr std::size_t SALT_SIZE = 16;
// aes128gcm header: salt, 4-byte record size, 1-byte key id length; the key id is the sender's point.
constexpr std::size_t AES128GCM_HEADER_SIZE = SALT_SIZE + 4 + 1;
// A record holds at least its tag and the one delimiter byte; only the last one may be that short.
constexpr std::uint64_t AES128GCM_MIN_RECORD_SIZE = crypto::GCM_TAG_SIZE + 1;
// The header's record size must leave room for a byte of content besides: below it no record but an
// empty last one could be written, and RFC 8188 refuses such a header.
constexpr std::uint64_t AES128GCM_MIN_HEADER_RECORD_SIZE = AES128GCM_MIN_RECORD_SIZE + 1;
// The draft's records start with a two-byte padding length.
constexpr std::uint64_t AESGCM_MIN_RECORD_SIZE = 2;
// Used when the encryption parameter carries no rs value.
constexpr std::uint64_t AESGCM_DEFAULT_RECORD_SIZE = 4096;
constexpr char LAST_RECORD_DELIMITER = '\x02';
constexpr char RECORD_DELIMITER = '\x01';

// A record's nonce: the base nonce with the record's sequence number xored into its last bytes.
std::string record_nonce(const std::string& base, std::uint64_t sequence) {
  // Record 0 uses the base nonce unchanged. Sequence 258 (0x0102) xors 0x02 into the last byte and
  // 0x01 into the one before it. The base must hold at least 8 bytes; both callers derive 12.
  std::string nonce = base;
  for (std::size_t i = 0; i < 8; ++i) {
    nonce[nonce.size() - 1 - i] =
        static_cast<char>(nonce[nonce.size() - 1 - i] ^ ((sequence >> (8 * i)) & 0xFF));
  }
  return nonce;
}

// Big-endian: the bytes 00 00 10 00 give 4096. Going through unsigned char keeps a byte of 0x80 or
// more from being sign-extended over the higher bits. The caller must pass at least four bytes.
std::uint32_t read_u32(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// The length is two bytes, high byte first, so a 65-byte point is preceded by 00 41.
std::string length_prefixed(std::string_view point) {
  std::string out;
  out += static_cast<char>((point.size() >> 8) & 0xFF);
  out += static_cast<char>(point.size() & 0xFF);
  out += point;
  return out;
}

// OPENSSL_cleanse is used because a plain memset on a string about to die may be optimised away.
// The string keeps its size and holds zeros afterwards.
void wipe(std::string& s) {
  OPENSSL_cleanse(s.data(), s.size());
}

// The value of `name` among "a=b;c=d" parameters; entries separated by "," are searched in turn.
std::optional<std::string_view> parameter(std::string_view header, std::string_view name) {
  std::size_t start = 0;
  // The bound is inclusive so that an empty tail still gets a pass; it ends because start then
  // becomes size + 1. An empty header makes one pass and finds nothing.
  while (start <= header.size()) {
    std::size_t end = header.find_first_of(";,", start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(start, end - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // Only the first '=' splits the item, so '=' padding at the end of a base64 value stays in the
    // value.
    std::size_t eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name) {
      std::string_view value = item.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // The view points into the header, so the caller's text must outlive it. The first match
      // wins, and names are compared with case.
      return value;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The content key and base nonce of a message, wiped when done.
struct DerivedKeys {
  std::string key;
  std::string nonce;
  // Being a destructor, this also covers the early returns taken when a record fails.
  ~DerivedKeys() {
    wipe(key);
    wipe(nonce);
  }
};

// The views point into the body that was parsed and are valid only as long as it is.
struct Aes128gcmHeader {
  std::string_view salt;
  std::uint64_t record_size = 0;
  std::string_view key_id;
  std::string_view records;
};

Result<Aes128gcmHeader> read_aes128gcm_header(std::string_view body) {
  if (body.size() > MAX_ENCRYPTED_BODY_SIZE) return fail("the encrypted body is too large");
  // The 21 fixed bytes must be there before the salt, record size and id length are read from
  // them.
  if (body.size() < AES128GCM_HEADER_SIZE) return fail("the encrypted body is shorter than its header");
  Aes128gcmHeader h;
  h.salt = body.substr(0, SALT_SIZE);
  h.record_size = read_u32(body.substr(SALT_SIZE, 4));
  const std::size_t id_size = static_cast<unsigned char>(body[SALT_SIZE + 4]);
  if (h.record_size < AES128GCM_MIN_HEADER_RECORD_SIZE) return fail("the record size is too small");
  // A second length check is needed because the id length is known only now. With a 65-byte key id
  // the records start at offset 86.
  if (body.size() < AES128GCM_HEADER_SIZE + id_size)
    return fail("the encrypted body is shorter than its header");
  h.key_id = body.substr(AES128GCM_HEADER_SIZE, id_size);
  h.records = body.substr(AES128GCM_HEADER_SIZE + id_size);
  if (h.records.empty()) return fail("the encrypted body holds no record");
  return h;
}

// The records of an "aes128gcm" body under the input keying material `ikm` (RFC 8188 on its own).
Result<std::string> decrypt_aes128gcm_records(std::string_view ikm, std::string_view body) {
  auto header = read_aes128gcm_header(body);
  if (!header) return fail(std::move(header).error());
  // The explicit lengths 28 and 24 count the trailing NUL, which is part of the info string; a
  // length taken by strlen would drop it and derive other keys.
  DerivedKeys derived{
      crypto::hkdf_sha256(header->salt, ikm, std::string_view("Content-Encoding: aes128gcm\0", 28), 16),
      crypto::hkdf_sha256(header->salt, ikm, std::string_view("Content-Encoding: nonce\0", 24), 12)};
  std::string_view records = header->records;
  std::string plain;
  for (std::uint64_t sequence = 0; !records.empty(); ++sequence) {
    // With a record size of 4096, 5000 bytes of records are taken as 4096 and then 904.
    const std::size_t size =
        records.size() < header->record_size ? records.size() : static_cast<std::size_t>(header->record_size);
    // Must be settled before the record is removed from the view, since it compares against what
    // is still left.
    const bool last = size == records.size();
    if (size < AES128GCM_MIN_RECORD_SIZE) return fail("a record is truncated");
    auto opened =
        crypto::aes128gcm_open(derived.key, record_nonce(derived.nonce, sequence), records.substr(0, size));
    if (!opened) return fail(std::move(opened).error());
    records.remove_prefix(size);
    // Padding is zeros after the delimiter; the delimiter says whether more records follow.
    std::size_t end = opened->find_last_not_of('\0');
    // Reached when the plaintext is empty or all zeros.
    if (end == std::string::npos) return fail("a record has no padding delimiter");
    const char delimiter = (*opened)[end];
    // Tying the delimiter to the position catches records cut off the end as well as data added
    // after the last one.
    if (delimiter != (last ? LAST_RECORD_DELIMITER : RECORD_DELIMITER)) {
      return fail(last && delimiter == RECORD_DELIMITER ? "the message is truncated"
                                                        : "a record has a bad padding delimiter");
    }
    // Appends what precedes the delimiter: for "hi" 02 00 00, end is 2 and "hi" is kept. Zeros at
    // the end of the content itself survive, as they stand before the delimiter.
    plain.append(*opened, 0, end);
  }
  return plain;
}

}  // namespace

struct ReceiverKeys::State {
  crypto::Pkey key;
  std::string point;
  std::string auth_secret;
  ~State() { wipe(auth_secret); }

  // The point comes from the message, so its size and curve membership are checked before it meets
  // the private key.
  Result<std::string> shared_secret(std::string_view sender_point) const {
    auto sender = crypto::public_key_from_point(sender_point);
    if (!sender) return fail("the sender's key is refused: " + sender.error().message);
    return crypto::ecdh(key.get(), sender->get());
  }
};

ReceiverKeys::ReceiverKeys(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The destructor and moves are defaulted here, where State is complete, because unique_ptr must be
// able to delete it. A moved-from object has no state and must not be asked to decrypt.
ReceiverKeys::~ReceiverKeys() = default;
ReceiverKeys::ReceiverKeys(ReceiverKeys&&) noexcept = default;
ReceiverKeys& ReceiverKeys::operator=(ReceiverKeys&&) noexcept = default;

Result<ReceiverKeys> ReceiverKeys::read(const WebPushKeys& keys) {
  auto point = base64url_decode(keys.public_key);
  auto scalar = base64url_decode(keys.private_key);
  auto auth = base64url_decode(keys.auth_secret);
  if (!point || !scalar || !auth) return fail("a push key is not base64url text");
  if (auth->size() != crypto::AUTH_SECRET_SIZE) {
    wipe(*scalar);
    wipe(*auth);
    return fail("the authentication secret is not 16 bytes");
  }
  auto pair = crypto::key_pair_from(*scalar, *point);
  // The key object holds its own copy of the number by now, so the decoded text is no longer
  // needed whether or not the pair was accepted.
  wipe(*scalar);
  if (!pair) {
    wipe(*auth);
    return fail("the push keys are refused: " + pair.error().message);
  }
  auto state = std::make_unique<State>();
  state->key = std::move(*pair);
  state->point = std::move(*point);
  state->auth_secret = std::move(*auth);
  return ReceiverKeys(std::move(state));
}

Result<std::string> ReceiverKeys::decrypt_aes128gcm(std::string_view body) const {
  auto header = read_aes128gcm_header(body);
  if (!header) return fail(std::move(header).error());
  // The key id is the sender's public point.
  auto secret = state_->shared_secret(header->key_id);
  if (!secret) return fail(std::move(secret).error());
  // The info is the label, a NUL, the receiver's point, then the sender's: 13 + 1 + 65 + 65 = 144
  // bytes. The sender derives from the same bytes, so neither the order nor the NUL may change.
  std::string info("WebPush: info");
  info += '\0';
  info += state_->point;
  info += header->key_id;
  std::string ikm = crypto::hkdf_sha256(state_->auth_secret, *secret, info, 32);
  wipe(*secret);
  // The whole body is passed on, and its header is parsed a second time for the salt and record
  // size.
  auto plain = decrypt_aes128gcm_records(ikm, body);
  wipe(ikm);
  return plain;
}

Result<std::string> ReceiverKeys::decrypt_aesgcm(std::string_view crypto_key, std::string_view encryption,
                                                 std::string_view body) const {
  if (body.size() > MAX_ENCRYPTED_BODY_SIZE) return fail("the encrypted body is too large");
  auto dh = parameter(crypto_key, "dh");
  auto salt_text = parameter(encryption, "salt");
  if (!dh) return fail("the crypto-key parameter has no dh value");
  if (!salt_text) return fail("the encryption parameter has no salt");
  auto sender_point = base64url_decode(*dh);
  auto salt = base64url_decode(*salt_text);
  if (!sender_point) return fail("the dh value is not base64url text");
  if (!salt || salt->size() != SALT_SIZE) return fail("the salt is not 16 bytes of base64url text");
  std::uint64_t record_size = AESGCM_DEFAULT_RECORD_SIZE;
  if (auto rs = parameter(encryption, "rs")) {
    auto [ptr, ec] = std::from_chars(rs->data(), rs->data() + rs->size(), record_size);
    // The entire value must be digits: "4096x" stops before the end and is refused, as are an
    // empty value and one above 32 bits.
    if (ec != std::errc{} || ptr != rs->data() + rs->size() || record_size > UINT32_MAX) {
      return fail("the record size is not a number");
    }
  }
  if (record_size <= AESGCM_MIN_RECORD_SIZE) return fail("the record size is too small");
  if (body.empty()) return fail("the encrypted body holds no record");

  auto secret = state_->shared_secret(*sender_point);
  if (!secret) return fail(std::move(secret).error());
  // First of two HKDF stages: the authentication secret salts the shared secret here, and the
  // message's own salt enters in the second stage below.
  std::string prk =
      crypto::hkdf_sha256(state_->auth_secret, *secret, std::string_view("Content-Encoding: auth\0", 23), 32);
  wipe(*secret);
  // The context binds both keys to the curve name: 6 bytes of "P-256" and NUL, then 67 for the
  // receiver's point and 67 for the sender's, each with its length prefix.
  std::string context("P-256");
  context += '\0';
  context += length_prefixed(state_->point);
  context += length_prefixed(*sender_point);
  std::string key_info("Content-Encoding: aesgcm");
  key_info += '\0';
  key_info += context;
  std::string nonce_info("Content-Encoding: nonce");
  nonce_info += '\0';
  nonce_info += context;
  DerivedKeys derived{crypto::hkdf_sha256(*salt, prk, key_info, 16),
                      crypto::hkdf_sha256(*salt, prk, nonce_info, 12)};
  wipe(prk);

  // A sealed record is rs plaintext bytes and a tag; the last one is shorter, so that a body cut at
  // a record boundary is noticed.
  const std::uint64_t sealed_size = record_size + crypto::GCM_TAG_SIZE;
  std::string plain;
  std::string_view records = body;
  for (std::uint64_t sequence = 0; !records.empty(); ++sequence) {
    const std::size_t size =
        records.size() < sealed_size ? records.size() : static_cast<std::size_t>(sealed_size);
    // With rs 4096 a full sealed record is 4112 bytes. A body of exactly 4112 is refused because a
    // shorter record should follow it.
    if (size == sealed_size && size == records.size()) return fail("the message is truncated");
    // At least 18 bytes here means at least two bytes of plaintext, which the padding length below
    // reads unconditionally.
    if (size < crypto::GCM_TAG_SIZE + AESGCM_MIN_RECORD_SIZE) return fail("a record is truncated");
    auto opened =
        crypto::aes128gcm_open(derived.key, record_nonce(derived.nonce, sequence), records.substr(0, size));
    if (!opened) return fail(std::move(opened).error());
    records.remove_prefix(size);
    const std::size_t padding = (static_cast<std::size_t>(static_cast<unsigned char>((*opened)[0])) << 8) |
                                static_cast<unsigned char>((*opened)[1]);
    // The bound is tested first so that the loop never reads past the plaintext.
    bool zeros = padding + 2 <= opened->size();
    for (std::size_t i = 2; zeros && i < padding + 2; ++i) zeros = (*opened)[i] == '\0';
    if (!zeros) return fail("a record has bad padding");
    // For 00 03 00 00 00 "hi" the padding is 3 and content starts at index 5. A record of padding
    // alone appends nothing.
    plain.append(*opened, padding + 2);
  }
  return plain;
}

}  // namespace kovraplus::push
