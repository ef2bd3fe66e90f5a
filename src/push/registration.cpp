/*
 * Checks devices in and registers new installations through a chain of HTTPS posts. The order of
 * the chain is fixed by what each step feeds: check-in gives the credentials that authorize the
 * device registration, whose token becomes part of the subscription endpoint, and the
 * installation's token authorizes the final token request. The first failure ends the chain with
 * an error naming the step. Nothing is stored here; the caller receives the finished record.
 */
#include "push/registration.h"

#include <boost/describe/class.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <string>

#include "common/base64.h"
#include "json/json.h"
#include "log/log.h"
#include "push/checkin.pb.h"
#include "push/crypto.h"
#include "push/push_log.h"
#include "push/transport.h"

namespace kovraplus::push {

// The JSON exchanges of installation and token registration, with the service's member names.
struct InstallationRequest {
  std::string appId;
  std::string authVersion;
  std::string fid;
  std::string sdkVersion;
};
// The description gives the JSON code its member names, so renaming a member changes what the
// service is sent.
BOOST_DESCRIBE_STRUCT(InstallationRequest, (), (appId, authVersion, fid, sdkVersion))
struct InstallationAuthToken {
  std::string token;
};
BOOST_DESCRIBE_STRUCT(InstallationAuthToken, (), (token))
struct InstallationResponse {
  InstallationAuthToken authToken;
};
BOOST_DESCRIBE_STRUCT(InstallationResponse, (), (authToken))
struct WebSubscription {
  std::string applicationPubKey;
  std::string auth;
  std::string endpoint;
  std::string p256dh;
};
BOOST_DESCRIBE_STRUCT(WebSubscription, (), (applicationPubKey, auth, endpoint, p256dh))
struct TokenRequest {
  WebSubscription web;
};
BOOST_DESCRIBE_STRUCT(TokenRequest, (), (web))
struct TokenResponse {
  std::string token;
};
BOOST_DESCRIBE_STRUCT(TokenResponse, (), (token))

namespace {

// How this client presents itself: a desktop browser build on Linux.
constexpr const char* CHROME_VERSION = "63.0.3234.0";
constexpr const char* REGISTRATION_APP = "org.chromium.linux";
constexpr const char* INSTALLATION_SDK = "w:0.6.4";
constexpr int CHECKIN_VERSION = 3;
constexpr std::size_t FID_BYTES = 17;
// 17 bytes are 136 bits and encode to 23 characters; the first 22 hold 132 bits, so the last four
// random bits are dropped.
constexpr std::size_t FID_LENGTH = 22;

// Percent-encodes everything except letters, digits and "-._~", so a value cannot start a new form
// field: "a+b&c" becomes "a%2Bb%26c".
std::string form_value(std::string_view text) {
  return boost::urls::encode(text, boost::urls::unreserved_chars);
}

// "my-app-1" passes; "a/b", "a?b", "My" and the empty text do not.
bool plain_project_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Gives the status without the body, since an answer's body may hold a token and error texts must
// not.
std::string answer_text(const HttpsResponse& response) {
  return "status " + std::to_string(response.status);
}

// A JSON exchange of one registration step; `step` names it in the error texts.
template <class Answer>
asio::awaitable<Result<Answer>> post_json(asio::ssl::context& tls, const char* step,
                                          const HttpsRequest& request, const PushLimits& limits) {
  // The context, request and limits are references used across this suspension, so callers keep
  // them alive in their own frames until the step has ended.
  auto response = co_await https_post(tls, request, limits);
  if (!response) co_return fail(std::string(step) + " failed: " + response.error().message);
  // Only 200 counts as success: a 201 ends the step even if its body would decode.
  if (response->status != 200) co_return fail(std::string(step) + " failed: " + answer_text(*response));
  auto answer = json::decode<Answer>(response->body);
  if (!answer) co_return fail(std::string(step) + " gave an unreadable answer: " + answer.error().message);
  co_return std::move(*answer);
}

// The device's registration for the application: "token=..." or "Error=<reason>".
asio::awaitable<Result<std::string>> register_device(asio::ssl::context& tls, const PushEndpoints& endpoints,
                                                     const PushConfiguration& configuration,
                                                     const CheckinCredentials& device,
                                                     const PushLimits& limits) {
  const std::string android_id = std::to_string(device.android_id);
  // The check-in credentials authorize the request. The android_id goes into the form unencoded,
  // because digits and a possible minus sign need no escaping; the other values are encoded.
  HttpsRequest request{
      endpoints.register_url,
      {{"Authorization", "AidLogin " + android_id + ":" + std::to_string(device.security_token)}},
      "application/x-www-form-urlencoded",
      "app=" + form_value(REGISTRATION_APP) + "&X-subtype=" + form_value(configuration.app_id) +
          "&device=" + android_id + "&sender=" + form_value(configuration.vapid_key)};
  auto response = co_await https_post(tls, request, limits);
  if (!response) co_return fail("device registration failed: " + response.error().message);
  const std::string_view body = response->body;
  if (response->status != 200) co_return fail("device registration failed: " + answer_text(*response));
  // A refusal can come with status 200, so the body is looked at as well. The reason is cut to 64
  // characters, which keeps a long answer from filling the error text.
  if (body.starts_with("Error="))
    co_return fail("device registration refused: " + std::string(body.substr(6, 64)));
  if (!body.starts_with("token=") || body.size() == 6) co_return fail("device registration gave no token");
  // The token later becomes the end of the subscription endpoint, so trailing line ends are
  // removed: "token=abc\r\n" gives "abc".
  std::string token(body.substr(6));
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  co_return token;
}

asio::awaitable<Result<std::string>> create_installation(asio::ssl::context& tls,
                                                         const PushEndpoints& endpoints,
                                                         const PushConfiguration& configuration,
                                                         const PushLimits& limits) {
  // An installation id: 17 random bytes whose first four bits are 0111, as 22 base64url characters.
  auto random = crypto::random_bytes(FID_BYTES);
  if (!random) co_return fail(std::move(random).error());
  (*random)[0] = static_cast<char>(0x70 | ((*random)[0] & 0x0F));
  // The mask above keeps the low four random bits, so 0xA3 becomes 0x73. The first six bits are
  // then 011100 to 011111, which makes every id start with c, d, e or f.
  const InstallationRequest body{configuration.app_id, "FIS_v2",
                                 base64url_encode(*random).substr(0, FID_LENGTH), INSTALLATION_SDK};
  HttpsRequest request{
      endpoints.installations_base + "/v1/projects/" + configuration.project_id + "/installations",
      {{"x-goog-api-key", configuration.api_key}},
      "application/json",
      json::encode(body)};
  // Only the installation's token is kept. The generated id is not returned, so the finished
  // record does not contain it and another registration makes a new installation.
  auto answer = co_await post_json<InstallationResponse>(tls, "installation", request, limits);
  if (!answer) co_return fail(std::move(answer).error());
  co_return std::move(answer->authToken.token);
}

asio::awaitable<Result<std::string>> create_token(asio::ssl::context& tls, const PushEndpoints& endpoints,
                                                  const PushConfiguration& configuration,
                                                  const std::string& installation_token,
                                                  const std::string& device_token, const WebPushKeys& keys,
                                                  const PushLimits& limits) {
  // Filled by position in WebSubscription's order: application key, secret, endpoint, public
  // point. All four are strings, so a swapped pair would compile and register wrong values. The
  // private key is not sent.
  const TokenRequest body{
      {configuration.vapid_key, keys.auth_secret, endpoints.send_base + device_token, keys.public_key}};
  // The two tokens have different places: the installation's goes into a header, the device's only
  // into the endpoint above. The project id is put into the path unencoded, which relies on the
  // check in register_installation.
  HttpsRequest request{
      endpoints.registrations_base + "/v1/projects/" + configuration.project_id + "/registrations",
      {{"x-goog-api-key", configuration.api_key}, {"x-goog-firebase-installations-auth", installation_token}},
      "application/json",
      json::encode(body)};
  auto answer = co_await post_json<TokenResponse>(tls, "token registration", request, limits);
  if (!answer) co_return fail(std::move(answer).error());
  // An answer can decode and still carry an empty string, so the text itself is checked.
  if (answer->token.empty()) co_return fail("token registration gave an empty token");
  co_return std::move(answer->token);
}

}  // namespace

asio::awaitable<Result<CheckinCredentials>> check_in(asio::ssl::context& tls, const PushEndpoints& endpoints,
                                                     const std::optional<CheckinCredentials>& known,
                                                     const PushLimits& limits) {
  checkin::AndroidCheckinRequest message;
  auto* proto = message.mutable_checkin();
  proto->set_type(checkin::AndroidCheckinProto::DEVICE_CHROME_BROWSER);
  auto* build = proto->mutable_chrome_build();
  build->set_platform(checkin::ChromeBuildProto::PLATFORM_LINUX);
  build->set_chrome_version(CHROME_VERSION);
  build->set_channel(checkin::ChromeBuildProto::CHANNEL_STABLE);
  message.set_version(CHECKIN_VERSION);
  message.set_user_serial_number(0);
  // Id and token are set together or not at all; leaving them unset, rather than sending zeros,
  // asks for a new device.
  if (known) {
    message.set_id(known->android_id);
    message.set_security_token(known->security_token);
  }
  // Named: g++ 12 destroys a temporary built inside a co_await expression twice.
  const HttpsRequest request{
      endpoints.checkin_url, {}, "application/x-protobuf", message.SerializeAsString()};
  auto response = co_await https_post(tls, request, limits);
  if (!response) co_return fail("check-in failed: " + response.error().message);
  if (response->status != 200) co_return fail("check-in failed: " + answer_text(*response));
  checkin::AndroidCheckinResponse answer;
  // A successful parse does not show that both fields were sent, so their presence is tested
  // separately. A zero id is treated as no answer.
  if (!answer.ParseFromString(response->body) || !answer.has_android_id() || !answer.has_security_token() ||
      answer.android_id() == 0) {
    co_return fail("check-in gave an unreadable answer");
  }
  // Ids are kept signed: one with its top bit set comes out negative, and its decimal text then
  // has a minus sign, which checkin_credentials accepts.
  CheckinCredentials out{static_cast<std::int64_t>(answer.android_id()), answer.security_token()};
  // Both members are compared, so a changed security token is refused just like a different id. A
  // known device therefore keeps exactly the credentials it had.
  if (known && out != *known) co_return fail("check-in answered for another device");
  co_return out;
}

// Arguments are taken by value so that the coroutine's frame owns them. The steps get references
// into that frame, and each is awaited to its end before the next begins.
asio::awaitable<Result<PushRegistration>> register_installation(PushEndpoints endpoints,
                                                                PushConfiguration configuration,
                                                                PushLimits limits) {
  // The project id goes into request paths as it is.
  if (!plain_project_id(configuration.project_id)) co_return fail("the push project id is not a plain name");
  // The result holds a pointer to the context, hence the double dereference below. The one
  // context, built from the configured roots, serves all four exchanges.
  auto tls = make_tls_context(endpoints.roots_pem);
  if (!tls) co_return fail(std::move(tls).error());
  // Passing no known device means that each call starts with a new one. After a failure further
  // down, what earlier steps created at the service is not undone, and calling again starts over.
  auto device = co_await check_in(**tls, endpoints, std::nullopt, limits);
  if (!device) co_return fail(std::move(device).error());
  auto device_token = co_await register_device(**tls, endpoints, configuration, *device, limits);
  if (!device_token) co_return fail(std::move(device_token).error());
  auto installation_token = co_await create_installation(**tls, endpoints, configuration, limits);
  if (!installation_token) co_return fail(std::move(installation_token).error());
  // The keys are needed by create_token, which sends the public point and the secret. Making them
  // this late avoids creating key material when an earlier step fails.
  auto keys = create_web_push_keys();
  if (!keys) co_return fail(std::move(keys).error());
  auto token = co_await create_token(**tls, endpoints, configuration, *installation_token, *device_token,
                                     *keys, limits);
  if (!token) co_return fail(std::move(token).error());
  logger().debug("registered a push installation for project {}", configuration.project_id);
  // The device and installation tokens served only to obtain the messaging token and are left out
  // of the record. The credentials go in as decimal texts, the form in which the record stores
  // them.
  co_return PushRegistration{gcm_credentials(*device), std::move(*token), std::move(*keys)};
}

}  // namespace kovraplus::push
