/*
 * Converts device credentials between numbers and decimal texts, writes and reads the registration
 * record as JSON, and makes new web-push keys. Reading applies the same check as
 * checkin_credentials, so the credentials of a record that was read can later be turned into
 * numbers without failing.
 */
#include "push/records.h"

#include <openssl/crypto.h>

#include <charconv>

#include "common/base64.h"
#include "json/json.h"
#include "push/crypto.h"

namespace kovraplus::push {

namespace {

template <class T>
bool read_decimal(std::string_view text, T& out) {
  // from_chars takes a leading minus for signed types only; a plus sign or blanks are refused.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first character that does not fit and still reports success, so the
  // end must be compared too: "12a" reads as 12 but is refused here. A number outside T's range is
  // refused through ec.
  return !text.empty() && ec == std::errc{} && ptr == text.data() + text.size();
}

}  // namespace

GcmCredentials gcm_credentials(const CheckinCredentials& credentials) {
  return {std::to_string(credentials.android_id), std::to_string(credentials.security_token)};
}

Result<CheckinCredentials> checkin_credentials(const GcmCredentials& credentials) {
  CheckinCredentials out;
  if (!read_decimal(credentials.android_id, out.android_id)) {
    return fail("invalid value for `android_id`: expected a signed 64-bit decimal");
  }
  if (!read_decimal(credentials.security_token, out.security_token)) {
    return fail("invalid value for `security_token`: expected an unsigned 64-bit decimal");
  }
  return out;
}

std::string write_push_registration(const PushRegistration& registration) {
  return json::encode(registration);
}

Result<PushRegistration> read_push_registration(std::string_view text) {
  auto record = json::decode<PushRegistration>(text);
  if (!record) return record;
  // The converted numbers are thrown away; the conversion only tests the texts.
  if (auto credentials = checkin_credentials(record->gcm); !credentials)
    return fail(std::move(credentials).error());
  return record;
}

Result<WebPushKeys> create_web_push_keys() {
  auto pair = crypto::generate_key_pair();
  if (!pair) return fail(std::move(pair).error());
  auto auth = crypto::random_bytes(crypto::AUTH_SECRET_SIZE);
  if (!auth) return fail(std::move(auth).error());
  WebPushKeys keys{base64url_encode(pair->point), base64url_encode(pair->scalar), base64url_encode(*auth)};
  // Wiped only after encoding, because releasing memory does not clear it. The encoded copies in
  // `keys` remain and are the caller's to protect.
  OPENSSL_cleanse(pair->scalar.data(), pair->scalar.size());
  OPENSSL_cleanse(auth->data(), auth->size());
  return keys;
}

}  // namespace kovraplus::push
