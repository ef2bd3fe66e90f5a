// Decryption of web-push message bodies: the "aes128gcm" content encoding (RFC 8291 keys, RFC 8188
// records) and the earlier "aesgcm" draft whose salt and sender key travel in the "encryption" and
// "crypto-key" parameters. Every record's tag is checked before its plaintext is used; sizes are
// bounded before anything is allocated. Error texts never carry key material.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "push/records.h"

namespace kovraplus::push {

// The largest encrypted body taken (headers, records and tags together).
inline constexpr std::size_t MAX_ENCRYPTED_BODY_SIZE = 8192;

// The receiver's side of a subscription, read once from its key texts.
class ReceiverKeys {
 public:
  ~ReceiverKeys();
  ReceiverKeys(ReceiverKeys&&) noexcept;
  ReceiverKeys& operator=(ReceiverKeys&&) noexcept;

  // Refused when a text is not base64url, a size is wrong, a point is off the curve or the private
  // key does not belong to the public one.
  static Result<ReceiverKeys> read(const WebPushKeys& keys);

  // A body of the "aes128gcm" encoding: salt, record size and sender key in its header.
  Result<std::string> decrypt_aes128gcm(std::string_view body) const;
  // A body of the "aesgcm" draft; `crypto_key` holds "dh=<sender key>", `encryption` "salt=...;rs=...".
  Result<std::string> decrypt_aesgcm(std::string_view crypto_key, std::string_view encryption,
                                     std::string_view body) const;

 private:
  struct State;
  explicit ReceiverKeys(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovraplus::push
