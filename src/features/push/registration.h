// This installation's push registration: made once per environment with the push service and kept
// sealed in the session table (the token storage's key and cipher: it holds the private key, the
// authentication secret and the check-in secret). Error texts and log lines never carry them, nor
// the messaging token.
//
// Threads: coroutines of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "framework/app.h"
#include "push/records.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::push {

// The session row of the environment's registration.
const char* registration_row(std::int32_t api_environment);

// The stored registration, or a new one stored first when the row does not exist. A row whose
// content is empty or not a record fails every call and is never replaced.
asio::awaitable<Result<PushRegistration>> register_push(framework::App app);

// Registers a new installation and stores it; gives the record's JSON text, or nothing when the push
// service refused (logged "Failed to register FCM: ...", nothing stored).
asio::awaitable<Result<std::optional<std::string>>> create_push_registration(framework::App app);

}  // namespace kovraplus::push
