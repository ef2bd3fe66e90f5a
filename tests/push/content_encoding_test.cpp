/*
 * Checks the decryption of web push messages in both encodings, aes128gcm and aesgcm, and the
 * reading of the receiver's keys. A test encoder seals texts for a freshly made subscriber, whose
 * ReceiverKeys must open them again; a published example guards against an error shared by encoder
 * and decoder. The refusal tests damage one part of a message at a time and look for a word of the
 * expected reason in the error.
 */
#include "push/content_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"
#include "support/push/webpush_encoder.h"

namespace kovraplus::push {
namespace {

using test::encrypt_aes128gcm;
using test::encrypt_aesgcm;

// The members are initialised in the order of declaration, and keys is read from texts, which is
// encoded from raw. Moving keys or texts up would use values not yet made.
struct Subscriber {
  test::SubscriptionKeys raw = test::make_subscription_keys();
  test::PushSubscription subscription{raw.point, raw.auth_secret};
  WebPushKeys texts{base64url_encode(raw.point), base64url_encode(raw.scalar),
                    base64url_encode(raw.auth_secret)};
  ReceiverKeys keys = ReceiverKeys::read(texts).value();
};

// Cycling letters make lost, repeated or swapped records visible, which a single repeated letter
// would hide.
std::string text_of(std::size_t size) {
  std::string s;
  for (std::size_t i = 0; i < size; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

struct RoundTrip {
  std::uint32_t record_size;
  std::size_t padding;
  std::size_t length;
};

class ContentEncodingRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ContentEncodingRoundTrip, BothEncodingsGiveBackThePlaintext) {
  Subscriber s;
  const auto [record_size, padding, length] = GetParam();
  // The tail adds two bytes, so even a length of 0 gives a plaintext that is not empty.
  const std::string plain = text_of(length) + "\xC3\xA9";  // a UTF-8 tail as real payloads have

  auto a = s.keys.decrypt_aes128gcm(
      encrypt_aes128gcm(s.subscription, plain, {.record_size = record_size, .padding = padding}));
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(*a, plain);

  // In this encoding the salt, record size and sender's key travel in two header texts beside the
  // body, while aes128gcm carries them at the start of the body.
  auto m = encrypt_aesgcm(s.subscription, plain, {.record_size = record_size, .padding = padding});
  auto b = s.keys.decrypt_aesgcm(m.crypto_key, m.encryption, m.body);
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(*b, plain);
}

// An aes128gcm record spends 16 bytes on the tag and one on the delimiter. Size 18 therefore
// leaves one byte of text, and size 64 leaves 47, exactly the 45 letters and the two-byte tail.
INSTANTIATE_TEST_SUITE_P(Records, ContentEncodingRoundTrip,
                         ::testing::Values(RoundTrip{4096, 0, 200},  // one record, no padding
                                           RoundTrip{4096, 100, 0},  // empty text with padding
                                           RoundTrip{18, 0, 10},     // the smallest record: a byte each
                                           RoundTrip{40, 3, 300},    // many records, padded
                                           RoundTrip{64, 0, 45},     // text ending on a record boundary
                                           RoundTrip{1000, 7, 2500}));

TEST(ContentEncoding, Aes128gcmMessageOfThePublishedWebPushExample) {
  // The worked example of message encryption for web push: the receiver's keys and the message.
  const WebPushKeys keys{
      "BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4",
      "q1dXpw3UpT5VOmu_cf_v6ih07Aems3njxI-JWgLcM94", "BTBZMqHH6r4Tts7J_aSIgg"};
  const auto body = base64url_decode(
      "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_"
      "c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6P"
      "Bru3jl7A_yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNWQexSgSxsj_Qulcy4a-fN");
  auto receiver = ReceiverKeys::read(keys);
  ASSERT_TRUE(receiver) << receiver.error().message;
  auto plain = receiver->decrypt_aes128gcm(*body);
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(*plain, "When I grow up, I want to be a watermelon");
}

TEST(ContentEncoding, AesgcmParametersAmongOthers) {
  Subscriber s;
  auto m = encrypt_aesgcm(s.subscription, "hello");
  // Unrelated parameters stand before and after the ones needed, so the parser must pick values by
  // name rather than by position.
  auto out = s.keys.decrypt_aesgcm("keyid=p256dh;" + m.crypto_key + ";p256ecdsa=AAAA",
                                   "keyid=p256dh;" + m.encryption, m.body);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, "hello");
}

std::string flip_last(std::string s) {
  // The last byte belongs to the final record's tag, so one changed bit must make authentication
  // fail. The text must not be empty.
  s.back() = static_cast<char>(s.back() ^ 1);
  return s;
}

TEST(ContentEncoding, Aes128gcmRefusals) {
  Subscriber s;
  Subscriber other;
  const std::string good = encrypt_aes128gcm(s.subscription, "payload", {.record_size = 4096});
  // Each record of 40 carries 23 bytes of text, so 60 bytes make records of 40, 40 and 31 after
  // the 86-byte header. The case below cuts off those last 31, leaving whole records whose tags
  // still hold, so only the missing end marker gives the cut away.
  const std::string two_records = encrypt_aes128gcm(s.subscription, text_of(60), {.record_size = 40});
  std::string off_curve_header =
      encrypt_aes128gcm(s.subscription, "x", {.header_point = test::point_off_curve()});
  // A delimiter of 2 marks the last record and 1 an earlier one. Ending on a 1 therefore reads as
  // truncated, a 3 is neither, and a record of zeros has no delimiter to find. These faults are
  // sealed under valid keys, so they pass the tag check and reach the padding check.
  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  } cases[] = {
      {"tampered tag", flip_last(good), "tag"},
      {"wrong auth secret",
       encrypt_aes128gcm({s.raw.point, other.raw.auth_secret}, "payload", {.record_size = 4096}), "tag"},
      {"bad delimiter", encrypt_aes128gcm(s.subscription, "payload", {.last_delimiter = '\x03'}),
       "bad padding delimiter"},
      {"no delimiter at all", encrypt_aes128gcm(s.subscription, "", {.padding = 5, .last_delimiter = '\0'}),
       "no padding delimiter"},
      {"last record marked as not last",
       encrypt_aes128gcm(s.subscription, "payload", {.last_delimiter = '\x01'}), "truncated"},
      {"truncated record", good.substr(0, good.size() - 5), "tag"},
      {"record dropped at a boundary",
       two_records.substr(0, two_records.size() - (two_records.size() - 86) % 40), "truncated"},
      {"header only", good.substr(0, 86), "no record"},
      {"short header", good.substr(0, 10), "shorter than its header"},
      {"point not on the curve", off_curve_header, "not on the P-256 curve"},
      {"oversize body", std::string(MAX_ENCRYPTED_BODY_SIZE + 1, 'x'), "too large"},
  };
  for (const auto& c : cases) {
    auto r = s.keys.decrypt_aes128gcm(c.body);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << c.name << ": " << r.error().message;
  }
}

// The same sealed record under the header's record size `rs`: the size is not part of the keys, so
// only the receiver's own check tells 17 from 18.
std::string with_record_size(std::string body, std::uint32_t rs) {
  // The size is four bytes, highest first, right after the 16-byte salt: 4096 becomes 00 00 10 00.
  for (int i = 0; i < 4; ++i) body[16 + i] = static_cast<char>((rs >> (8 * (3 - i))) & 0xFF);
  return body;
}

TEST(ContentEncoding, Aes128gcmHeaderRecordSizeHoldsAtLeastOneByte) {
  Subscriber s;
  // An empty message is one last record of delimiter and tag, 17 bytes: the smallest record there is.
  const std::string empty = encrypt_aes128gcm(s.subscription, "", {.record_size = 18});
  // The header is a 16-byte salt, a 4-byte record size, a length byte and the 65-byte key of the
  // sender.
  ASSERT_EQ(empty.size(), 86u + 17u);
  struct Case {
    std::uint32_t rs;
    bool accepted;
  } cases[] = {{0, false}, {1, false}, {16, false}, {17, false}, {18, true}, {4096, true}};
  // A size of 17 has room for the delimiter and tag but no text, so 18 is the first accepted. The
  // short record also fits under 4096, as a last record need not be full.
  for (const auto& c : cases) {
    auto r = s.keys.decrypt_aes128gcm(with_record_size(empty, c.rs));
    if (c.accepted) {
      ASSERT_TRUE(r) << "rs " << c.rs << ": " << r.error().message;
      EXPECT_EQ(*r, "") << "rs " << c.rs;
    } else {
      ASSERT_FALSE(r) << "rs " << c.rs;
      EXPECT_EQ(r.error().message, "the record size is too small") << "rs " << c.rs;
    }
  }
}

TEST(ContentEncoding, AesgcmRefusals) {
  Subscriber s;
  Subscriber other;
  const auto good = encrypt_aesgcm(s.subscription, "payload");
  const auto wrong_auth = encrypt_aesgcm({s.raw.point, other.raw.auth_secret}, "payload");
  // Here the record size does not count the tag, so a full sealed record takes 20 + 16 = 36 bytes.
  // Cutting after two of them leaves valid tags but not the whole text.
  const auto many = encrypt_aesgcm(s.subscription, text_of(100), {.record_size = 20});
  // The tag is valid in this message and the next, so the padding check itself must refuse them.
  const auto bad_padding = encrypt_aesgcm(s.subscription, "abc", {.padding = 4, .padding_byte = '\x01'});
  // The record declares 9 bytes of padding, but only 7 follow the length: 4 of padding and 3 of
  // text.
  const auto long_padding = encrypt_aesgcm(s.subscription, "abc", {.padding = 4, .declared_padding = 9});
  // Adding "x" to the encryption text spoils the record size, which stands at its end. "salt=AAAA"
  // decodes to 3 bytes, too few for a salt.
  struct Case {
    const char* name;
    std::string crypto_key;
    std::string encryption;
    std::string body;
    const char* reason;
  } cases[] = {
      {"tampered tag", good.crypto_key, good.encryption, flip_last(good.body), "tag"},
      {"wrong auth secret", wrong_auth.crypto_key, wrong_auth.encryption, wrong_auth.body, "tag"},
      {"truncated record", good.crypto_key, good.encryption, good.body.substr(0, good.body.size() - 3),
       "tag"},
      {"cut at a record boundary", many.crypto_key, many.encryption, many.body.substr(0, 36 * 2),
       "truncated"},
      {"padding not zeros", bad_padding.crypto_key, bad_padding.encryption, bad_padding.body, "bad padding"},
      {"padding longer than the record", long_padding.crypto_key, long_padding.encryption, long_padding.body,
       "bad padding"},
      {"point not on the curve", "dh=" + base64url_encode(test::point_off_curve()), good.encryption,
       good.body, "not on the P-256 curve"},
      {"no dh", "p256ecdsa=AAAA", good.encryption, good.body, "no dh value"},
      {"no salt", good.crypto_key, "rs=4096", good.body, "no salt"},
      {"short salt", good.crypto_key, "salt=AAAA", good.body, "not 16 bytes"},
      {"record size not a number", good.crypto_key, good.encryption + "x", good.body, "not a number"},
      {"oversize body", good.crypto_key, good.encryption, std::string(MAX_ENCRYPTED_BODY_SIZE + 1, 'x'),
       "too large"},
  };
  for (const auto& c : cases) {
    auto r = s.keys.decrypt_aesgcm(c.crypto_key, c.encryption, c.body);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << c.name << ": " << r.error().message;
  }
}

TEST(ContentEncoding, KeysAreCheckedWhenRead) {
  Subscriber s;
  Subscriber other;
  // In the first case both keys are valid by themselves and only fail to match, so the reader must
  // compare the pair. The short secret has 10 bytes instead of 16, and "+" belongs to plain
  // base64, not to the URL form.
  struct Case {
    const char* name;
    WebPushKeys keys;
  } cases[] = {
      {"private key of another pair", {s.texts.public_key, other.texts.private_key, s.texts.auth_secret}},
      {"point off the curve",
       {base64url_encode(test::point_off_curve()), s.texts.private_key, s.texts.auth_secret}},
      {"short auth secret", {s.texts.public_key, s.texts.private_key, base64url_encode("0123456789")}},
      {"not base64url", {s.texts.public_key + "+", s.texts.private_key, s.texts.auth_secret}},
  };
  for (const auto& c : cases) {
    auto r = ReceiverKeys::read(c.keys);
    ASSERT_FALSE(r) << c.name;
    // The error names what is wrong, never the key material.
    EXPECT_EQ(r.error().message.find(s.texts.private_key), std::string::npos) << c.name;
    EXPECT_EQ(r.error().message.find(s.texts.auth_secret), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace kovraplus::push
