/*
 * Holds what the sandbox's routes share: configuration, brokerage desk, feature stores, market and
 * the gateway's keys, and issues and checks its tokens. create opens the stores first and then
 * loads the keys from them, or makes and stores new ones. Tokens are signed claims recognised by
 * signature, type and expiry, so issuing one records nothing; only spent refresh tokens are
 * stored, and access tokens expired early are kept in memory. A user's tokens are issued with a
 * session id, and refresh_grant spends a refresh token and hands that id back, so a renewal can
 * continue the session.
 */
#include "state.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "brokerage/desk.h"
#include "common/base64.h"
#include "common/hidden_positions.h"
#include "common/text.h"
#include "json/json.h"
#include "jwt.h"
#include "market/snapshot.h"

namespace kovraplus::sandbox {
namespace {

constexpr std::string_view ISSUER = "https://127.0.0.1:8443/auth/realms/kovraplus-sandbox";
// All three kinds of token are signed with one key, and only this type text tells them apart;
// without distinct values a refresh token would pass as an access token.
constexpr std::string_view APP_TOKEN_TYPE = "App";
constexpr std::string_view ACCESS_TOKEN_TYPE = "Bearer";
constexpr std::string_view REFRESH_TOKEN_TYPE = "Refresh";
constexpr int RSA_BITS = 2048;

// Throws instead of returning weaker bytes. stored_keys turns that into a failed result; the other
// callers here let it pass up.
std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return out;
}

// Two digits a byte, high half first: 0xAF becomes "af". The bytes are read as unsigned, since a
// negative one would index outside the digits.
std::string hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

// 16 random bytes give 32 hex digits, cut 8-4-4-4-12 like a UUID; the UUID version bits are not
// set.
std::string random_id() {
  const std::string h = hex(random_bytes(16));
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20);
}

std::int64_t unix_seconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Constant-time, so that a wrong secret does not tell how much of it was right.
bool same_secret(std::string_view a, std::string_view b) {
  // The loop indexes both texts by the length of the first, so only equal lengths may reach it.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Equal bytes XOR to 0 and the OR keeps any difference, so the loop runs to the end wherever the
  // first mismatch lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The scheme is matched without regard to case and must be followed by a space and at least one
// more character. The size check comes first because it also keeps the index of that space in
// range. The result is a view into the header text, which must outlive it.
std::optional<std::string_view> credential_after(std::string_view authorization, std::string_view scheme) {
  if (authorization.size() <= scheme.size() + 1) return std::nullopt;
  if (!text::iequals_ascii(authorization.substr(0, scheme.size()), scheme)) return std::nullopt;
  if (authorization[scheme.size()] != ' ') return std::nullopt;
  return authorization.substr(scheme.size() + 1);
}

// The claims of a token signed with `key` when its type is `type` and it has not expired.
std::optional<boost::json::object> valid_claims(std::string_view token, std::string_view key,
                                                std::string_view type, Clock::time_point now) {
  // The signature is checked before the payload is parsed, so only text signed with the key gets
  // as far as the JSON parser.
  auto payload = jwt_verify(token, key);
  if (!payload) return std::nullopt;
  boost::system::error_code ec;
  auto value = boost::json::parse(*payload, ec);
  if (ec || !value.is_object()) return std::nullopt;
  auto& claims = value.as_object();
  const auto* typ = claims.if_contains("typ");
  const auto* exp = claims.if_contains("exp");
  if (!typ || !typ->is_string() || typ->as_string() != type) return std::nullopt;
  // A token is already expired in the second named by "exp": with exp 1000 it is good at 999 and
  // refused at 1000. refresh_grant relies on this limit when it drops old rows.
  if (!exp || !exp->is_int64() || exp->as_int64() <= unix_seconds(now)) return std::nullopt;
  // claims is a reference into the parsed value, so without the move the object would be copied.
  return std::move(claims);
}

// Two encodings of one RSA key: the public half as binary DER, given out by check_sum, and the
// private half as unencrypted PEM text, stored and used for signing.
struct KeyPair {
  std::string public_der;
  std::string private_pem;
};

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPair key_pair_of(EVP_PKEY* key) {
  KeyPair pair;
  unsigned char* der = nullptr;
  // Given a null pointer, OpenSSL allocates the buffer itself, so it is copied and then released
  // with OPENSSL_free.
  const int der_size = i2d_PUBKEY(key, &der);
  if (der_size <= 0) throw std::runtime_error("RSA public key encoding failed");
  pair.public_der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(der_size));
  OPENSSL_free(der);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("RSA private key encoding failed");
  }
  BUF_MEM* mem = nullptr;
  // The memory still belongs to the BIO, so the text has to be copied before the BIO goes out of
  // scope.
  BIO_get_mem_ptr(bio.get(), &mem);
  pair.private_pem.assign(mem->data, mem->length);
  return pair;
}

KeyPair make_rsa_key() {
  KeyPointer key(EVP_RSA_gen(RSA_BITS), &EVP_PKEY_free);
  if (!key) throw std::runtime_error("RSA key generation failed");
  return key_pair_of(key.get());
}

// Gives a null pointer when the text is no readable key; callers must test for it.
KeyPointer read_private_key(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return KeyPointer(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

// The gateway's own rows of the state file: the keys it signs tokens with and the PIN-check key,
// so that a restart on the same file keeps every token and session it handed out good, as a real
// broker's restart does; and the refresh tokens already exchanged, so that a restart does not make
// a spent one good again. Never the tokens themselves: they are checked by their signature.
constexpr std::string_view GATEWAY_ROWS = "gateway";
// A row is addressed by an owner and a name. Both keys are rows of this owner; changing one of
// these texts makes the next start miss the stored key and create a new one.
constexpr std::string_view KEYS_OWNER = "keys";
constexpr std::string_view SIGNING_KEY = "token_signing_key";
constexpr std::string_view PIN_CHECK_KEY = "pin_check_private_key";
// Under this owner the row name is a token's "jti" and the value its "exp" in Unix seconds, as
// decimal text.
constexpr std::string_view SPENT_OWNER = "spent_refresh_tokens";
constexpr std::size_t SIGNING_KEY_BYTES = 32;

struct Keys {
  std::string signing_key;
  KeyPair pin_check;
};

// The stored keys, or new ones stored for the next start; a stored key that cannot be read fails
// rather than being replaced, which would end every session.
Result<Keys> stored_keys(FeatureStore& rows) {
  // Both rows are read before anything is written, so a store that cannot be read fails here and
  // no new key is stored. In each result the outer level tells of a failure and the inner one
  // whether the row exists.
  auto signing = rows.get(KEYS_OWNER, SIGNING_KEY);
  if (!signing) return fail(signing.error());
  auto pin_check = rows.get(KEYS_OWNER, PIN_CHECK_KEY);
  if (!pin_check) return fail(pin_check.error());
  Keys keys;
  try {
    if (*signing) {
      // The raw key bytes are kept as base64 because the row holds text; a key of any other length
      // than 32 bytes is refused.
      auto bytes = base64_decode_strict(**signing);
      if (!bytes || bytes->size() != SIGNING_KEY_BYTES) return fail("the stored token signing key is unreadable");
      keys.signing_key = std::move(*bytes);
    } else {
      keys.signing_key = random_bytes(SIGNING_KEY_BYTES);
      // A new key that cannot be stored fails the start, since tokens signed with it would be
      // worthless after the next one.
      if (auto put = rows.put(KEYS_OWNER, SIGNING_KEY, base64_encode(keys.signing_key)); !put) return fail(put.error());
    }
    if (*pin_check) {
      KeyPointer key = read_private_key(**pin_check);
      // Only the private key is stored. The public half is derived from it again, so the two
      // cannot drift apart.
      if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return fail("the stored PIN-check key is unreadable");
      keys.pin_check = key_pair_of(key.get());
    } else {
      keys.pin_check = make_rsa_key();
      if (auto put = rows.put(KEYS_OWNER, PIN_CHECK_KEY, keys.pin_check.private_pem); !put) return fail(put.error());
    }
  } catch (const std::exception& e) {
    return fail(std::string("sandbox keys: ") + e.what());
  }
  return keys;
}

}  // namespace

// Serialises the check and the record of a refresh token's exchange.
struct SandboxState::SpentRefreshTokens {
  // Only the lock lives here, the spent ids being rows of the store. It sits behind a shared
  // pointer because a mutex cannot be moved, while the state is returned by value.
  std::mutex mutex;
};

struct SandboxState::ExpiredAccessTokens {
  std::mutex mutex;
  // Holds the full token texts. The transparent comparison lets access_user look up a string view
  // without building a string.
  std::set<std::string, std::less<>> tokens;
};

// The order matters: the keys are rows of the feature stores, so these open first, and the config
// is moved in last because the earlier steps still read its users and state file.
Result<SandboxState> SandboxState::create(SandboxConfig config) {
  SandboxState state;
  state.spent_ = std::make_shared<SpentRefreshTokens>();
  state.expired_ = std::make_shared<ExpiredAccessTokens>();
  auto desk = brokerage::Desk::create(config.users, config.state_file);
  if (!desk) return fail("sandbox state: " + desk.error().message);
  state.desk_ = std::move(*desk);
  auto stores = FeatureStores::open(config.state_file);
  if (!stores) return fail("sandbox state: " + stores.error().message);
  state.feature_stores_ = std::move(*stores);
  auto keys = stored_keys(state.feature_stores_->of(GATEWAY_ROWS));
  if (!keys) return fail("sandbox state: " + keys.error().message);
  state.signing_key_ = std::move(keys->signing_key);
  state.public_key_base64_ = base64_encode(keys->pin_check.public_der);
  state.private_key_pem_ = std::move(keys->pin_check.private_pem);
  state.market_ = std::make_shared<market::MarketSnapshot>();
  state.fast_day_ = std::make_shared<market::FastDay>();
  state.config_ = std::move(config);
  return state;
}

// Decodes "id:secret" and splits it at the first colon, so a secret may contain colons but an id
// may not: "app:a:b" is id "app" with secret "a:b". The pointer leads into the state's own client
// list and is good only as long as that list. Every kind of bad header gives null.
const GatewayClient* SandboxState::client_of_basic(std::string_view authorization) const {
  auto credential = credential_after(authorization, "Basic");
  if (!credential) return nullptr;
  auto decoded = base64_decode_strict(*credential);
  if (!decoded) return nullptr;
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) return nullptr;
  const std::string_view id = std::string_view(*decoded).substr(0, colon);
  const std::string_view secret = std::string_view(*decoded).substr(colon + 1);
  for (const auto& client : config_.clients) {
    // A configured client with an empty id is skipped, so that a credential without an id cannot
    // match it.
    if (!client.id.empty() && client.id == id && same_secret(client.secret, secret)) return &client;
  }
  return nullptr;
}

// The token is not recorded anywhere. app_bearer_valid accepts it later by its signature, type and
// expiry alone.
std::string SandboxState::issue_app_token(const GatewayClient& client, Clock::time_point now) const {
  boost::json::object claims;
  claims["iss"] = ISSUER;
  claims["typ"] = APP_TOKEN_TYPE;
  claims["azp"] = client.environment;
  claims["iat"] = unix_seconds(now);
  claims["exp"] = unix_seconds(now + config_.app_token_lifetime);
  claims["jti"] = random_id();
  return jwt_sign(json::write(claims), signing_key_);
}

bool SandboxState::app_bearer_valid(std::string_view authorization, Clock::time_point now) const {
  auto token = credential_after(authorization, "Bearer");
  return token && valid_claims(*token, signing_key_, APP_TOKEN_TYPE, now).has_value();
}

// Gives the first user of that name, as a pointer into the state's own configuration, or null.
const DemoUser* SandboxState::find_user(std::string_view username) const {
  for (const auto& user : config_.users) {
    if (user.username == username) return &user;
  }
  return nullptr;
}

// The user must have a profile, as value() throws without one; refresh_grant and access_user
// return only users who have. An empty session_state starts a new session with a random id, a
// given one is carried into both tokens.
UserTokens SandboxState::issue_user_tokens(const DemoUser& user, Clock::time_point now,
                                           std::string_view session_state) const {
  const UserProfile& profile = user.profile.value();
  UserTokens tokens;
  tokens.session_state = session_state.empty() ? random_id() : std::string(session_state);

  boost::json::object access;
  access["exp"] = unix_seconds(now + config_.access_token_lifetime);
  access["iat"] = unix_seconds(now);
  access["jti"] = random_id();
  access["iss"] = ISSUER;
  access["aud"] = "account";
  access["sub"] = profile.user_kovra;
  access["typ"] = ACCESS_TOKEN_TYPE;
  access["azp"] = "kovraplus";
  access["session_state"] = tokens.session_state;
  access["scope"] = "openid email profile";
  access["sid"] = tokens.session_state;
  access["email_verified"] = profile.email_verified;
  access["name"] = profile.name;
  access["preferred_username"] = user.username;
  access["email"] = profile.email;
  // A user without a phone gets the claim as null rather than no claim at all.
  access["user_phone"] =
      profile.user_phone ? boost::json::value(*profile.user_phone) : boost::json::value(nullptr);
  access["user_cif"] = profile.user_cif;
  access["user_kovra"] = profile.user_kovra;
  boost::json::array accounts;
  for (const auto& account : profile.list_acc) accounts.emplace_back(account);
  access["list_acc"] = std::move(accounts);
  tokens.access_token = jwt_sign(json::write(access), signing_key_);

  // The refresh token has its own id, type and lifetime. Its user name, session and id are what
  // refresh_grant reads back, so those three claims must stay text.
  boost::json::object refresh;
  refresh["exp"] = unix_seconds(now + config_.refresh_token_lifetime);
  refresh["iat"] = unix_seconds(now);
  refresh["jti"] = random_id();
  refresh["iss"] = ISSUER;
  refresh["aud"] = ISSUER;
  refresh["sub"] = profile.user_kovra;
  refresh["typ"] = REFRESH_TOKEN_TYPE;
  refresh["azp"] = "kovraplus";
  refresh["session_state"] = tokens.session_state;
  refresh["sid"] = tokens.session_state;
  refresh["preferred_username"] = user.username;
  tokens.refresh_token = jwt_sign(json::write(refresh), signing_key_);
  return tokens;
}

// A successful call uses the token up: it is recorded as spent before the caller has issued the
// new pair, and a second call with it gets nothing.
std::optional<RefreshGrant> SandboxState::refresh_grant(std::string_view token, Clock::time_point now) const {
  auto claims = valid_claims(token, signing_key_, REFRESH_TOKEN_TYPE, now);
  if (!claims) return std::nullopt;
  const auto* username = claims->if_contains("preferred_username");
  const auto* session = claims->if_contains("session_state");
  const auto* id = claims->if_contains("jti");
  if (!username || !username->is_string() || !session || !session->is_string() || !id || !id->is_string())
    return std::nullopt;
  // Checked before the token is recorded, so a user who is gone or has no profile does not leave a
  // spent row behind.
  const DemoUser* user = find_user(username->as_string());
  if (!user || !user->profile) return std::nullopt;
  // Each exchanged token is kept (its id and expiry) until it would have expired anyway. A store
  // that cannot tell or record it refuses the renewal: a spent token must never renew twice.
  FeatureStore& rows = feature_stores_->of(GATEWAY_ROWS);
  // Held from the listing to the put; otherwise two calls with one token could both find it
  // unspent and both renew.
  std::lock_guard lock(spent_->mutex);
  auto spent = rows.list(SPENT_OWNER);
  if (!spent) return std::nullopt;
  // One pass both looks for this token and clears out old rows. At second 1000 a row expiring at
  // 1001 is kept and compared, while one at 1000 is erased, which loses nothing because
  // valid_claims already refuses such a token.
  for (const auto& [spent_id, expiry] : *spent) {
    std::int64_t at = 0;
    const auto [end, ec] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), at);
    // The whole text has to be a number: a value such as "12x" stops the parser early and its row
    // is erased like an expired one.
    if (ec == std::errc() && end == expiry.data() + expiry.size() && at > unix_seconds(now)) {
      if (spent_id == id->as_string()) return std::nullopt;
    } else if (!rows.erase(SPENT_OWNER, spent_id)) {
      return std::nullopt;
    }
  }
  // The "exp" claim can be read directly here because valid_claims has already found it present
  // and an integer.
  if (!rows.put(SPENT_OWNER, id->as_string(), std::to_string(claims->at("exp").as_int64()))) return std::nullopt;
  return RefreshGrant{user, std::string(session->as_string())};
}

// Takes the access token without its "Bearer" scheme. Null stands alike for a bad signature,
// another token type, expiry, early expiry and a user without a profile.
const DemoUser* SandboxState::access_user(std::string_view token, Clock::time_point now) const {
  auto claims = valid_claims(token, signing_key_, ACCESS_TOKEN_TYPE, now);
  if (!claims) return nullptr;
  {
    std::lock_guard lock(expired_->mutex);
    if (expired_->tokens.contains(token)) return nullptr;
  }
  const auto* username = claims->if_contains("preferred_username");
  if (!username || !username->is_string()) return nullptr;
  const DemoUser* user = find_user(username->as_string());
  return user && user->profile ? user : nullptr;
}

// Records the exact token text without checking it. The method can be const because the set lies
// behind a shared pointer.
void SandboxState::expire_access_token(std::string_view token) const {
  std::lock_guard lock(expired_->mutex);
  expired_->tokens.emplace(token);
}

std::string SandboxState::check_sum() const {
  // One random byte for each hidden position, and still one when there are none: three positions
  // draw three bytes, none draws one.
  const std::size_t fillers = std::max<std::size_t>(config_.hidden_positions.size(), 1);
  return base64_encode(insert_hidden(public_key_base64_, random_bytes(fillers), config_.hidden_positions));
}

// Signs the text with SHA-256 and the PIN-check key, whose public half check_sum gives out. The
// key is parsed from its PEM text on each call.
std::string SandboxState::sign_with_key(std::string_view text) const {
  const KeyPointer key = read_private_key(private_key_pem_);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t size = 0;
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
    throw std::runtime_error("the sandbox key cannot sign");
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
    throw std::runtime_error("the sandbox key cannot sign");
  }
  // The second call sets the size to the bytes really written, so the text is cut to it before
  // encoding. A 2048-bit key gives 256 bytes, which are 344 base64 characters.
  signature.resize(size);
  return base64_encode(signature);
}

std::string random_digits(std::size_t n) {
  std::string out;
  // 250 is the largest multiple of 10 below 256: bytes above it are drawn again, so each digit is even.
  while (out.size() < n) {
    for (unsigned char c : random_bytes(n)) {
      // A byte of 247 gives '7' and one of 253 is dropped, so a round may fall short and the outer
      // loop draws again. The size test stops a later round from adding too many digits.
      if (c < 250 && out.size() < n) out += static_cast<char>('0' + c % 10);
    }
  }
  return out;
}

// The argument counts bytes, so the text is twice as long: 16 gives 32 digits.
std::string random_hex(std::size_t bytes) {
  return hex(random_bytes(bytes));
}

}  // namespace kovraplus::sandbox
