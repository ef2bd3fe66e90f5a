// What the sandbox broker knows: its gateway clients, demo users and stock list, and its secrets
// (the token signing key and the RSA key pair whose public half login hands out), made at the first
// start and kept in the state file, so a restart on the same file keeps the signed-in users' tokens
// good. Immutable once made, so the routes read it from the gateway's thread without locks; tokens
// are self-contained JWTs, checked by signature and expiry. What changes (the refresh tokens
// already exchanged, each kept in the state file until it expires, the brokerage, the features'
// stores, the market's view) locks for itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "feature_store.h"
#include "records.h"

namespace kovraplus::sandbox {

namespace brokerage {
class Desk;
}
namespace market {
class MarketSnapshot;
class FastDay;
}

using Clock = std::chrono::system_clock;

// An OAuth client of the gateway (one per environment of the program).
struct GatewayClient {
  std::string environment;  // "prod", "dev", "mock"
  std::string id;
  std::string secret;
};

struct SandboxConfig {
  std::vector<GatewayClient> clients;
  std::vector<DemoUser> users;
  std::string stock_init;  // the stock initialisation lines, as served
  std::chrono::seconds app_token_lifetime{3600};
  std::chrono::seconds access_token_lifetime{900};
  std::chrono::seconds refresh_token_lifetime{1800};
  // The brokerage's and the features' SQLite file; none: memory only.
  std::optional<std::filesystem::path> state_file;
  bool market_pinned_open = false;  // the market runs beside it with its clock pinned in session 1
  bool market_fast_day = false;     // ... or on a fast day that the flows move on (`--fast-day`)
  // The fund catalogue's size (`--funds N`, for its bench); below 30: its own 30 funds.
  std::size_t fund_catalogue_size = 0;
  // The deployment's hidden-position series: the fillers of check_sum and the PIN answers' signed
  // text (common/hidden_positions.h).
  std::vector<std::uint32_t> hidden_positions;
};

struct UserTokens {
  std::string access_token;
  std::string refresh_token;
  std::string session_state;
};

struct RefreshGrant {
  const DemoUser* user = nullptr;
  std::string session_state;
};

class SandboxState {
 public:
  // Opens the brokerage and the features' stores, and reads the signing key and the RSA key pair
  // from the state file, or makes them (a 2048-bit pair) and stores them there.
  static Result<SandboxState> create(SandboxConfig config);

  const SandboxConfig& config() const { return config_; }

  // The client whose pair an "authorization: Basic ..." value carries; nothing for any other value.
  const GatewayClient* client_of_basic(std::string_view authorization) const;
  std::string issue_app_token(const GatewayClient& client, Clock::time_point now) const;
  // True for "Bearer <token>" with an application token of this sandbox that has not expired.
  bool app_bearer_valid(std::string_view authorization, Clock::time_point now) const;

  const DemoUser* find_user(std::string_view username) const;
  // The user must have a profile (status 200). An empty session_state starts a new session.
  UserTokens issue_user_tokens(const DemoUser& user, Clock::time_point now,
                               std::string_view session_state = {}) const;
  // The user and session a refresh token of this sandbox names, while it has not expired and has
  // not been exchanged: a token is good for one renewal, so a copied one stops working once used.
  std::optional<RefreshGrant> refresh_grant(std::string_view token, Clock::time_point now) const;
  // The user a user access token of this sandbox names, while it has not expired.
  const DemoUser* access_user(std::string_view token, Clock::time_point now) const;
  // From now on the token counts as expired (for a run, so a test sees the program renew it).
  void expire_access_token(std::string_view token) const;

  // The demo users' brokerage; it locks for itself, so routes on any thread share it.
  brokerage::Desk& desk() const { return *desk_; }
  // A feature's own rows of the state file (routes/<feature>.cpp has its own from the registry).
  FeatureStore& feature_store(std::string_view feature) { return feature_stores_->of(feature); }
  // The running market as its runner last left it; empty while no market runs.
  market::MarketSnapshot& market() const { return *market_; }
  std::shared_ptr<market::MarketSnapshot> shared_market() const { return market_; }
  // The market's fast day, which the market runs on when the config asks for one.
  market::FastDay& fast_day() const { return *fast_day_; }
  std::shared_ptr<market::FastDay> shared_fast_day() const { return fast_day_; }

  // Base64 of the DER SubjectPublicKeyInfo of the RSA key: the PIN-check key.
  const std::string& public_key_base64() const { return public_key_base64_; }
  const std::string& private_key_pem() const { return private_key_pem_; }
  // The public key as login sends it: the key text with random filler bytes at the hidden
  // positions, then standard base64. The client drops the bytes at those positions to undo it.
  std::string check_sum() const;
  // Base64 of the RSASSA-PKCS1-v1_5 SHA-256 signature of `text` with the private half.
  std::string sign_with_key(std::string_view text) const;

 private:
  SandboxState() = default;

  SandboxConfig config_;
  std::string signing_key_;
  std::string public_key_base64_;
  std::string private_key_pem_;
  std::shared_ptr<brokerage::Desk> desk_;
  struct SpentRefreshTokens;
  std::shared_ptr<SpentRefreshTokens> spent_;
  struct ExpiredAccessTokens;
  std::shared_ptr<ExpiredAccessTokens> expired_;
  std::shared_ptr<FeatureStores> feature_stores_;
  std::shared_ptr<market::MarketSnapshot> market_;
  std::shared_ptr<market::FastDay> fast_day_;
};

// `n` random decimal digits (one-time codes) and `bytes` random bytes as hex (nonces).
std::string random_digits(std::size_t n);
std::string random_hex(std::size_t bytes);

}  // namespace kovraplus::sandbox
