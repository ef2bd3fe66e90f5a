// The login's outcome as the page gets it, and the PIN-check key.
// Threads: any.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "auth/records.h"
#include "framework/app.h"

namespace kovraplus::auth {

// Encoded as the record it holds, without a tag.
using LoginOutcome = std::variant<LoginResponseOk, LoginResponseFailure, LoginError>;
std::string encode_outcome(const LoginOutcome& outcome);

// The server's public key for PIN checks, from the scrambled "check_sum": standard base64 whose
// decoded bytes carry filler bytes at the deployment's hidden positions. Empty when it does not
// decode.
std::string decode_base64_string(std::string_view check_sum, std::span<const std::uint32_t> hidden_positions);
// The application's PIN-check key, which each login replaces.
void set_token_variable(const framework::App& app, std::string value);
std::string token_variable(const framework::App& app);

}  // namespace kovraplus::auth
