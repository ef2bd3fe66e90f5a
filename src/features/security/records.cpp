// The JSON mapping of the feature's records, compiled once here.
#include "features/security/records.h"

#include "api/fetcher.h"
#include "api/response.h"
#include "command/answer_json.h"
#include "command/rest_record.h"

namespace kovraplus::security {

command::Answer server_error_answer(const api::ApiError& error) {
  return command::json_error(api::ErrorResponse{.status = 500, .message = error.message, .data = std::nullopt, .error = true});
}

template <class R>
command::Answer typed_or_server_error(std::string body) {
  auto decoded = json::decode<R>(body);
  // A body that does not decode leaves through the same record as a failed call, so the page
  // handles one error shape.
  if (!decoded) return server_error_answer(api::deserialization_error(decoded.error().message));
  return command::json_answer(*decoded);
}

// The template is defined in this file alone, so endpoints.h can use just the types instantiated
// here.
template command::Answer typed_or_server_error<PinTextResponse>(std::string);
template command::Answer typed_or_server_error<api::SuccessResponse>(std::string);

}  // namespace kovraplus::security

// These are the records endpoints.h passes to rest::typed; PinTextResponse goes through
// typed_or_server_error instead.
KOVRAPLUS_REST_RECORD(kovraplus::api::SuccessResponse)
KOVRAPLUS_REST_RECORD(kovraplus::security::ChangePasswordResponseOk)
KOVRAPLUS_REST_RECORD(kovraplus::security::DeviceListResponse)
