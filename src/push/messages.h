// The connection's protobuf messages as this client uses them, behind plain records so that only
// messages.cpp sees the generated code. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "push/records.h"

namespace kovraplus::push {

// The login of a checked-in device; `received_persistent_ids` are the messages already delivered,
// which the service then does not send again.
std::string encode_login_request(const CheckinCredentials& credentials,
                                 const std::vector<std::string>& received_persistent_ids);

struct LoginResponse {
  std::optional<int> error_code;
  std::string error_message;
};
Result<LoginResponse> decode_login_response(std::string_view payload);

std::string encode_heartbeat_ping();
std::string encode_heartbeat_ack();

// The extension id of a selective acknowledgement inside an IqStanza.
inline constexpr int SELECTIVE_ACK_EXTENSION = 12;

// The acknowledgement of delivered messages by their persistent ids (an IqStanza of type "set").
std::string encode_selective_ack(const std::vector<std::string>& persistent_ids);
// The ids an acknowledgement names; refused when the stanza is no selective acknowledgement.
Result<std::vector<std::string>> decode_selective_ack(std::string_view payload);

struct DataMessage {
  std::optional<std::string> persistent_id;
  std::vector<std::pair<std::string, std::string>> app_data;
  std::string raw_data;
  // The value of the first app_data entry named `key`.
  std::optional<std::string_view> app_value(std::string_view key) const;
};
Result<DataMessage> decode_data_message(std::string_view payload);

}  // namespace kovraplus::push
