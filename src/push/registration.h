// Check-in and registration with the push service: a device's check-in (new or known), and the
// registration of a new installation for one application, which gives the record the listener
// needs. Error texts name the step and the service's answer, never a token or key.
//
// Threads: coroutines on the caller's executor.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <optional>

#include "common/result.h"
#include "push/records.h"
#include "push/settings.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::push {

// Without `known`, checks in a new device; with it, checks that device in again.
asio::awaitable<Result<CheckinCredentials>> check_in(asio::ssl::context& tls, const PushEndpoints& endpoints,
                                                     const std::optional<CheckinCredentials>& known,
                                                     const PushLimits& limits);

// A new device and installation for `configuration`, its messaging token and fresh web-push keys.
asio::awaitable<Result<PushRegistration>> register_installation(PushEndpoints endpoints,
                                                                PushConfiguration configuration,
                                                                PushLimits limits = {});

}  // namespace kovraplus::push
