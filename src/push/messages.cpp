/*
 * Translates between the plain records of the header and the serialized protobuf messages of the
 * connection. The encoders fill a generated message and return its bytes. The decoders parse
 * bytes, fail with a fixed text when that is impossible, and copy what the client needs into
 * records, so no decoded result refers to the input buffer. The bytes carry no frame and no
 * message kind here: the caller must pick the decoder that fits.
 */
#include "push/messages.h"

#include <cstdio>

#include "push/mcs.pb.h"

namespace kovraplus::push {

namespace {

// How this client introduces itself at login; the service wants an id and a fixed domain.
constexpr const char* LOGIN_ID = "chrome-63.0.3234.0";
constexpr const char* LOGIN_DOMAIN = "mcs.android.com";

}  // namespace

std::string encode_login_request(const CheckinCredentials& credentials,
                                 const std::vector<std::string>& received_persistent_ids) {
  // The signed android_id is sent in two spellings: decimal as user and resource, and the
  // hexadecimal of its 64-bit pattern in the device id. An id of 255 gives "255" and "android-ff";
  // -1 gives "-1" and "android-ffffffffffffffff".
  mcs::LoginRequest login;
  const std::string id = std::to_string(credentials.android_id);
  // Eight characters of prefix, at most 16 hex digits and the final zero make 25 bytes, so the
  // text is never cut.
  char device[32];
  std::snprintf(device, sizeof device, "android-%llx",
                static_cast<unsigned long long>(credentials.android_id));
  login.set_id(LOGIN_ID);
  login.set_domain(LOGIN_DOMAIN);
  login.set_user(id);
  login.set_resource(id);
  login.set_auth_token(std::to_string(credentials.security_token));
  login.set_device_id(device);
  login.set_last_rmq_id(1);
  auto* setting = login.add_setting();
  setting->set_name("new_vc");
  setting->set_value("1");
  for (const auto& persistent_id : received_persistent_ids) login.add_received_persistent_id(persistent_id);
  login.set_adaptive_heartbeat(false);
  login.set_use_rmq2(true);
  login.set_auth_service(mcs::LoginRequest::ANDROID_ID);
  login.set_network_type(1);
  return login.SerializeAsString();
}

Result<LoginResponse> decode_login_response(std::string_view payload) {
  mcs::LoginResponse message;
  if (!message.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    return fail("the login response is malformed");
  }
  LoginResponse out;
  // A refused login still decodes successfully; the caller has to look at error_code, which stays
  // empty when the service reported no error.
  if (message.has_error()) {
    out.error_code = message.error().code();
    out.error_message = message.error().message();
  }
  return out;
}

std::string encode_heartbeat_ping() {
  return mcs::HeartbeatPing().SerializeAsString();
}

std::string encode_heartbeat_ack() {
  return mcs::HeartbeatAck().SerializeAsString();
}

std::string encode_selective_ack(const std::vector<std::string>& persistent_ids) {
  mcs::SelectiveAck ack;
  for (const auto& id : persistent_ids) ack.add_id(id);
  mcs::IqStanza stanza;
  stanza.set_type(mcs::IqStanza::SET);
  stanza.set_id("");
  // The stanza carries its extension as plain bytes beside a number that says how to read them, so
  // the ids are serialized as a message of their own first.
  stanza.mutable_extension()->set_id(SELECTIVE_ACK_EXTENSION);
  stanza.mutable_extension()->set_data(ack.SerializeAsString());
  return stanza.SerializeAsString();
}

Result<std::vector<std::string>> decode_selective_ack(std::string_view payload) {
  mcs::IqStanza stanza;
  if (!stanza.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) return fail("a stanza is malformed");
  // Checked before the inner bytes are parsed: protobuf data does not name its type, and another
  // extension's bytes might parse as an acknowledgement by chance.
  if (stanza.type() != mcs::IqStanza::SET || !stanza.has_extension() ||
      stanza.extension().id() != SELECTIVE_ACK_EXTENSION) {
    return fail("the stanza is no acknowledgement");
  }
  mcs::SelectiveAck ack;
  if (!ack.ParseFromString(stanza.extension().data())) return fail("an acknowledgement is malformed");
  return std::vector<std::string>(ack.id().begin(), ack.id().end());
}

std::optional<std::string_view> DataMessage::app_value(std::string_view key) const {
  // Entries are scanned in the order they arrived. The returned view points into this message's
  // app_data, so it must not outlive the message or a change to that list.
  for (const auto& [k, v] : app_data) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

Result<DataMessage> decode_data_message(std::string_view payload) {
  mcs::DataMessageStanza message;
  if (!message.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    return fail("a data message is malformed");
  }
  DataMessage out;
  // An absent id stays empty instead of becoming an empty string, so the two cases can be told
  // apart.
  if (message.has_persistent_id()) out.persistent_id = message.persistent_id();
  for (const auto& entry : message.app_data()) out.app_data.emplace_back(entry.key(), entry.value());
  out.raw_data = message.raw_data();
  return out;
}

}  // namespace kovraplus::push
