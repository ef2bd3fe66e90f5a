// validate_pin passes the back end's answer on only when its signature verifies against the key of
// the login, over the session's access token, the message's hidden bytes and its first segment.
// The keys are made here; the sandbox's own signer is checked in tests/sandbox.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "auth/login_records.h"
#include "common/base64.h"
#include "features/security/commands.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"
#include "support/feature_test.h"

namespace kovraplus::security::testing {
namespace {

using kovraplus::test::FakeResponse;
using SecurityTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* PIN_PATH = "/kp-account-auth/v4/auth/pin/with-data";
constexpr const char* ARGS = R"({"username":"demo","pin":"123456"})";
constexpr const char* NOT_MATCH = R"({"message":"Signature not match"})";
constexpr const char* BAD_SPKI = R"({"message":"Invalid SPKI public key"})";
constexpr const char* BAD_BASE64 = R"({"message":"Invalid public key Base64"})";

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key rsa_key(unsigned bits) {
  return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), &EVP_PKEY_free);
}

// An RSA key for the PSS scheme only: its SubjectPublicKeyInfo names RSASSA-PSS, not rsaEncryption.
Key pss_key() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) == 1) {
    EVP_PKEY_keygen(ctx.get(), &key);
  }
  return Key(key, &EVP_PKEY_free);
}

std::string der_of(const EVP_PKEY* key) {
  unsigned char* out = nullptr;
  const int length = i2d_PUBKEY(key, &out);
  std::string der(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length > 0 ? length : 0));
  OPENSSL_free(out);
  return der;
}

// The SubjectPublicKeyInfo of an RSA public key with this modulus and exponent (no primes behind it).
std::string spki_of(const std::string& modulus_hex, unsigned long exponent) {
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, modulus_hex.c_str());
  BIGNUM* e = BN_new();
  BN_set_word(e, exponent);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  std::string der = key ? der_of(key) : std::string();
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(e);
  BN_free(n);
  return der;
}

// A modulus of `bits` bits (top bit set) ending in `last`.
std::string modulus_hex(unsigned bits, char last) {
  std::string hex = "C" + std::string(bits / 4 - 2, '5');
  hex += last;
  return hex;
}

std::string sign(const EVP_PKEY* key, std::string_view text) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t size = 0;
  EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, const_cast<EVP_PKEY*>(key));
  EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string signature(size, '\0');
  EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                 reinterpret_cast<const unsigned char*>(text.data()), text.size());
  signature.resize(size);
  return base64_encode(signature);
}

std::string pem_of(const std::string& der) {
  const std::string body = base64_encode(der);
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t i = 0; i < body.size(); i += 64) pem += body.substr(i, 64) + "\n";
  return pem + "-----END PUBLIC KEY-----\n";
}

std::string answer_with(const std::string& data) {
  return R"({"status":200,"message":"PIN valid","length":1,"data":)" + data + "}";
}

std::string signed_data(const std::string& message, const std::string& signature) {
  boost::json::object data;
  data["message"] = message;
  data["altMessage"] = signature;
  return json::write(boost::json::value(std::move(data)));
}

class PinCheck : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    context::Deployment d = *context::deployment(*app);
    d.pin_check_hidden_positions = {1, 3, 7, 20};
    context::install_deployment(*app, d);
  }

  // The page's answer to validate_pin when the back end answers `body`.
  framework::headless::InvokeAnswer check(const std::string& body) {
    gateway.on("POST", PIN_PATH, FakeResponse::json(200, body));
    return call("validate_pin", ARGS);
  }

  // An answer whose message is signed over `signed_text` with `key`.
  std::string signed_answer(const EVP_PKEY* key, const std::string& message, const std::string& signed_text) {
    return answer_with(signed_data(message, sign(key, signed_text)));
  }

  Key key = rsa_key(2048);
};

TEST_F(PinCheck, ASignedAnswerPassesWithTheSignedTextBuiltFromItsParts) {
  auth::set_token_variable(*app, base64_encode(der_of(key.get())));
  // Hidden positions 1, 3, 7 and 20 of these 21 bytes give "|cgA"; C is "a".
  const std::string message = "a|bcdefgh|0123456789A";
  ASSERT_EQ(message.size(), 21u);
  const std::string body = signed_answer(key.get(), message, "user-token|cgAa");
  auto wrong = check(signed_answer(key.get(), message, "user-token|cg9a"));
  EXPECT_EQ(wrong.json, NOT_MATCH);
  auto got = check(body);
  ASSERT_TRUE(got.ok) << got.json;
  EXPECT_EQ(got.json, json::write(*json::parse(body)));

  // The request: username then pin, JSON, with the source header, and the user's token.
  const auto seen = gateway.requests().back();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, PIN_PATH);
  EXPECT_EQ(seen.body, R"({"username":"demo","pin":"123456"})");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("source"), "KPLUS");
  EXPECT_EQ(seen.header("accesstoken"), "user-token");
}

TEST_F(PinCheck, TheSignedTextFollowsTheMessagesShape) {
  auth::set_token_variable(*app, base64_encode(der_of(key.get())));
  struct Case {
    const char* message;
    std::string signed_text;  // what the back end signed
  } cases[] = {
      {"abcdefgh", "user-token" + std::string("bdh") + "abcdefgh"},  // no "|": C is the whole message
      {"|bcdefgh", "user-token" + std::string("bdh")},              // leading "|": C is empty
      {"x", "user-token" + std::string("x")},                       // too short for any position: B is empty
      // Bytes of 128 and more become characters: the second byte of "é" (0xA9) sits at position 3.
      {"ab\xc3\xa9z", "user-token" + std::string("b\xc2\xa9") + "ab\xc3\xa9z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto got = check(signed_answer(key.get(), c.message, c.signed_text));
    EXPECT_TRUE(got.ok) << got.json;
  }
  // With altMessage but no message, the text is built from "Unknown": B "nn", C "Unknown".
  auto unknown = check(answer_with(R"({"altMessage":")" + sign(key.get(), "user-tokennnUnknown") + R"("})"));
  EXPECT_TRUE(unknown.ok) << unknown.json;
  // An answer without length passes with length null.
  boost::json::object data;
  data["message"] = "x";
  data["altMessage"] = sign(key.get(), "user-tokenx");
  auto no_length = check(R"({"status":200,"message":"m","data":)" + json::write(boost::json::value(data)) + "}");
  EXPECT_EQ(no_length.json, R"({"status":200,"message":"m","length":null,"data":)" +
                                json::write(boost::json::value(data)) + "}");
}

TEST_F(PinCheck, AnswersWithoutAUsableSignatureAreRefused) {
  const std::string good = signed_answer(key.get(), "abc|d", "user-tokenb|abc");
  // No key from the login: nothing passes, a bare answer included.
  auth::set_token_variable(*app, "");
  EXPECT_EQ(check(answer_with("null")).json, NOT_MATCH);
  EXPECT_EQ(check(answer_with(R"({"other":1})")).json, NOT_MATCH);
  EXPECT_EQ(check(good).json, NOT_MATCH);

  auth::set_token_variable(*app, base64_encode(der_of(key.get())));
  ASSERT_TRUE(check(good).ok);
  const std::string cases[] = {
      answer_with("null"),
      answer_with(R"("a text")"),
      answer_with(R"({"message":"abc|d"})"),
      answer_with(R"({"message":"abc|d","altMessage":7})"),
      answer_with(R"({"message":"abc|d","altMessage":"not base64!"})"),
      answer_with(R"({"message":"abc|d","altMessage":"AAAA"})"),  // base64, the wrong length
      signed_answer(rsa_key(2048).get(), "abc|d", "user-tokenb|abc"),  // another key
  };
  for (const std::string& body : cases) {
    auto got = check(body);
    EXPECT_FALSE(got.ok) << body;
    EXPECT_EQ(got.json, NOT_MATCH) << body;
  }

  // The same answer in another session (another access token) does not verify.
  ASSERT_TRUE(runtime::block_on(store::set_user_access_token(*app, "another-token")));
  EXPECT_EQ(check(good).json, NOT_MATCH);
}

TEST_F(PinCheck, TheKeyIsReadStrictly) {
  const std::string der = der_of(key.get());
  const std::string good = signed_answer(key.get(), "abc|d", "user-tokenb|abc");
  // A PEM block with its body split by CRLF and blanks around it is accepted.
  std::string crlf = pem_of(der);
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  auth::set_token_variable(*app, "  \t" + crlf + "  ");
  EXPECT_TRUE(check(good).ok) << check(good).json;

  std::string url_alphabet = base64_encode(der);
  for (char& c : url_alphabet) c = c == '+' ? '-' : c == '/' ? '_' : c;
  std::string unpadded = base64_encode(der + "xy");  // two bytes more: padded with one "="
  const struct {
    std::string key;
    const char* page;
  } cases[] = {
      {"not a key", BAD_BASE64},
      {url_alphabet, BAD_BASE64},
      {unpadded.substr(0, unpadded.size() - 1), BAD_BASE64},
      {"AB==", BAD_BASE64},  // bits left over that are not zero
      {base64_encode(der + std::string(1, '\0')), BAD_SPKI},  // a byte after the key
      {base64_encode("just bytes"), BAD_SPKI},
      {base64_encode(spki_of(modulus_hex(8192, '5'), 65537)), BAD_SPKI},  // more than 4096 bits
      {base64_encode(spki_of(modulus_hex(2048, '4'), 65537)), BAD_SPKI},  // even modulus
      {base64_encode(spki_of(modulus_hex(2048, '5'), 1)), BAD_SPKI},
      {base64_encode(spki_of(modulus_hex(2048, '5'), 65536)), BAD_SPKI},  // even exponent
      {base64_encode(spki_of(modulus_hex(2048, '5'), 8589934593ul)), BAD_SPKI},  // 2^33 + 1
      {base64_encode(der_of(Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free).get())),
       BAD_SPKI},
      {base64_encode(der_of(pss_key().get())), BAD_SPKI},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    ASSERT_FALSE(c.key.empty());
    auth::set_token_variable(*app, c.key);
    EXPECT_EQ(check(good).json, c.page) << c.key;
  }

  // The algorithm's parameters must be NULL, in DER: left out, or a NULL written with a long-form
  // length, is refused.
  const std::string algorithm("\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00", 15);
  ASSERT_EQ(der.substr(4, 15), algorithm);
  ASSERT_EQ(der.substr(0, 4), std::string("\x30\x82\x01\x22", 4));
  std::string absent = std::string("\x30\x82\x01\x20\x30\x0b", 6) + algorithm.substr(2, 11) + der.substr(19);
  std::string long_null =
      std::string("\x30\x82\x01\x23\x30\x0e", 6) + algorithm.substr(2, 11) + std::string("\x05\x81\x00", 3) + der.substr(19);
  for (const std::string& bytes : {absent, long_null}) {
    auth::set_token_variable(*app, base64_encode(bytes));
    EXPECT_EQ(check(good).json, BAD_SPKI);
  }

  // A 1024-bit key is a key, but never verifies.
  Key small = rsa_key(1024);
  auth::set_token_variable(*app, base64_encode(der_of(small.get())));
  EXPECT_EQ(check(signed_answer(small.get(), "abc|d", "user-tokenb|abc")).json, NOT_MATCH);
}

TEST_F(PinCheck, AFailedCallIsPassedOnUnchanged) {
  auth::set_token_variable(*app, base64_encode(der_of(key.get())));
  gateway.on("POST", PIN_PATH, FakeResponse::json(400, R"({"message":"PIN salah"})"));
  auto got = call("validate_pin", ARGS);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.json, R"({"body":"{\"message\":\"PIN salah\"}","message":"There was a problem with your request","status":"400"})");
  EXPECT_EQ(check(R"({"status":200,"message":"m","length":1})").json,
            R"({"body":"error decoding response body","message":"Struct Deserialization error"})");
}

// A refused PIN check leaves the other windows alone; a refused PIN change opens the PIN form.
TEST_F(PinCheck, OnlyCallsOutsideThePinCheckOpenThePinFormOn403) {
  std::atomic<int> opened = 0;
  app->listen("show_pin_form_immediately", [&opened](const std::string&) { ++opened; });
  gateway.on("POST", PIN_PATH, FakeResponse::json(403, "{}"));
  auto refused = call("validate_pin", ARGS);
  EXPECT_EQ(refused.json, R"({"body":"{}","message":"This endpoint requires a token","status":"403"})");
  gateway.on("PUT", "/kp-account-detail/v2/oltuser/pin/change", FakeResponse::json(403, "{}"));
  auto change = call("change_pin", R"({"oldPin":"1","newPin":"2"})");
  EXPECT_FALSE(change.ok);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (opened.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(opened.load(), 1);
}

}  // namespace
}  // namespace kovraplus::security::testing
