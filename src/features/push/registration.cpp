/*
 * Supplies the push registration, from the session row of the current environment or, when that
 * row does not exist, by registering anew. create_push_registration calls the service, stores the
 * record encrypted and returns its plain JSON text; register_push brings a stored row to the same
 * plain form and parses either one. Database failures are logged and returned. A refused
 * registration instead comes back as success with no text, and register_push then parses an empty
 * object.
 */
#include "features/push/registration.h"

#include "api/environment.h"
#include "auth/storage_crypto.h"
#include "context/deployment.h"
#include "features/push/sync_log.h"
#include "push/registration.h"
#include "store/database.h"
#include "store/session_table.h"

namespace kovraplus::push {

namespace {

// Logs the text and returns it as the error, so the log and the caller get the same words.
Result<> logged_registration_failure(std::string text) {
  sync_log().error("{}", text);
  return fail(std::move(text));
}

// A stored content: the sealed form, or the plain JSON text an older row may hold.
Result<std::string> unsealed(const std::string& content) {
  // The first character that is not white space decides: "{" marks plain JSON, and a blank text is
  // returned as it is. What is left goes to decryption, so a sealed text must not begin with "{".
  const auto first = content.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || content[first] == '{') return content;
  return auth::decrypt_from_storage(content);
}

}  // namespace

const char* registration_row(std::int32_t api_environment) {
  return api_environment == 0 ? store::SESSION_REGISTRATION_FCM : store::SESSION_REGISTRATION_FCM_UAT;
}

asio::awaitable<Result<std::optional<std::string>>> create_push_registration(framework::App app) {
  // Read once and reused after the network wait, so that the configuration registered with and the
  // row written belong to the same environment.
  const std::int32_t environment = api::read_api_environment(app);
  const auto deployment = context::deployment(app);
  PushConfiguration configuration = environment == 0 ? deployment->push.production : deployment->push.development;
  PushEndpoints endpoints = deployment->push.endpoints;
  auto registered = co_await register_installation(std::move(endpoints), std::move(configuration));
  if (!registered) {
    sync_log().error("Failed to register FCM: {}", registered.error().message);
    co_return std::optional<std::string>();
  }
  std::string text = write_push_registration(*registered);
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    sync_log().error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  // The stored copy is encrypted while text stays plain, because the caller parses it directly.
  std::vector<store::Value> row{std::string(registration_row(environment)), auth::encrypt_for_storage(text)};
  auto written = co_await pool->execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", std::move(row));
  if (!written) {
    auto failed = logged_registration_failure("Error inserting registration into database: " + written.error().message);
    // The helper returns a Result without a value, so its error is moved into a failure of this
    // function's own type.
    co_return fail(std::move(failed).error());
  }
  co_return std::optional<std::string>(std::move(text));
}

asio::awaitable<Result<PushRegistration>> register_push(framework::App app) {
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    sync_log().error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  const char* key = registration_row(api::read_api_environment(app));
  std::vector<store::Value> name{std::string(key)};
  auto row = co_await pool->fetch_optional("SELECT content FROM session WHERE name = $1;", std::move(name));
  if (!row) {
    auto failed = logged_registration_failure("Error querying database for " + std::string(key) + ": " + row.error().message);
    co_return fail(std::move(failed).error());
  }
  std::optional<std::string> content;
  // An existing row is used whatever its content; just a missing row leads to a new registration.
  if (*row) {
    auto read = store::read_session_content(**row);
    if (!read) {
      auto failed = logged_registration_failure("Error extracting content from database: " + read.error().message);
      co_return fail(std::move(failed).error());
    }
    // A null content skips decryption and leaves content empty.
    if (*read) {
      auto plain = unsealed(**read);
      if (!plain) {
        auto failed = logged_registration_failure("Error extracting content from database: " + plain.error().message);
        co_return fail(std::move(failed).error());
      }
      **read = std::move(*plain);
    }
    content = std::move(*read);
  } else {
    auto created = co_await create_push_registration(app);
    if (!created) co_return fail(std::move(created).error());
    content = std::move(*created);
  }
  // An empty content, from a null column or a refused registration, is parsed as "{}", so the
  // parser decides whether that is an acceptable record.
  auto record = read_push_registration(content.value_or("{}"));
  if (!record) {
    auto failed = logged_registration_failure("Failed to parse registration JSON: " + record.error().message);
    co_return fail(std::move(failed).error());
  }
  co_return std::move(*record);
}

}  // namespace kovraplus::push
