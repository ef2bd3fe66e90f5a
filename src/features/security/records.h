// The request and answer records of the security commands, with their wire names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "api/error.h"
#include "auth/records.h"
#include "command/answer.h"

namespace kovraplus::security {

// The PIN check's answer (auth/records.h): its data's message and altMessage are the signed text and
// the signature.
using auth::ValidatePinResponse;

// The PIN calls' answer: status and length unsigned, data a text or null for change_pin.
using TextEnvelope = api::Envelope<std::optional<std::string>, std::uint32_t>;
struct PinTextResponse : TextEnvelope {};
BOOST_DESCRIBE_STRUCT(PinTextResponse, (TextEnvelope), ())

struct ChangePasswordResponseOk {
  boost::json::value data;
  std::int64_t length = 0;
  std::string message;
  std::int64_t status = 0;
};
BOOST_DESCRIBE_STRUCT(ChangePasswordResponseOk, (), (data, length, message, status))

struct DeviceDetail {
  std::string deviceId;
  std::string clientDeviceId;
  std::string deviceRole;
  std::string deviceType;
  std::string deviceModel;
  std::string deviceSeries;
  std::string approvalStatus;
  std::string ipAddress;
  std::string location;
  std::string registeredAt;
  std::string approvedAt;
  std::optional<std::string> lastUsedAt;
  bool isTrustedDevice = false;
};
BOOST_DESCRIBE_STRUCT(DeviceDetail, (),
                      (deviceId, clientDeviceId, deviceRole, deviceType, deviceModel, deviceSeries, approvalStatus,
                       ipAddress, location, registeredAt, approvedAt, lastUsedAt, isTrustedDevice))

struct DeviceListResponse : api::Envelope<std::vector<DeviceDetail>> {};
BOOST_DESCRIBE_STRUCT(DeviceListResponse, (api::Envelope<std::vector<DeviceDetail>>), ())

// The bodies of the password-reset calls, members in name order as those services expect them.
struct SendOtpRequest {
  std::string userid;
};
BOOST_DESCRIBE_STRUCT(SendOtpRequest, (), (userid))

struct ResetPasswordRequest {
  std::string otp;
  std::string password;
  std::string userid;
};
BOOST_DESCRIBE_STRUCT(ResetPasswordRequest, (), (otp, password, userid))

struct RetryRegisterDeviceRequest {
  std::string username;
  std::string deviceId;
  std::string appVersion;
  std::string firebaseId;
  std::string deviceSeries;
  std::string deviceType;
};
BOOST_DESCRIBE_STRUCT(RetryRegisterDeviceRequest, (),
                      (username, deviceId, appVersion, firebaseId, deviceSeries, deviceType))

// The failure of change_pin, reset_pin_request and reset_pin_set_new_pin: the call's message in
// {"status":500,"message":...,"data":null,"error":true}, whatever the call's status was.
command::Answer server_error_answer(const api::ApiError& error);
// The record R of a 200 answer, or, when it does not decode, that same record for the error value
// "Struct Deserialization error".
template <class R>
command::Answer typed_or_server_error(std::string body);

}  // namespace kovraplus::security
