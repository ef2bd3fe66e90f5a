// Updates of the program: the release manifest, the package download with progress, the package's
// signature check and the Linux install step, and the native update check with its dialogs.
//
// The manifest (JSON, at each configured endpoint, over HTTPS):
//   {"version": "1.13.0", "notes": "...", "date": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../kovraplus", "signature": "<base64>"}}}
// The signature is a minisign signature of the package's exact bytes, base64 of its text file; its
// trusted comment names the package's version among its words ("version:1.13.0").
// On Linux the package is the program's executable itself.
//
// Threads: the coroutines run on the shared runtime; check_update shows its dialogs through the
// framework (main thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "context/app_context.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::app {

inline constexpr std::string_view UPDATE_PRODUCT_NAME = "Kovra Plus Desktop";

// The manifest's name for this build's package.
std::string_view platform_key();

// "1.12.0" (an optional leading "v", an optional "-pre-release" that sorts before its release).
struct ReleaseVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
};
Result<ReleaseVersion> parse_release_version(std::string_view text);
// <0, 0, >0 as a is older, the same, newer than b.
int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order until one answers
  std::string pubkey;                  // base64 of the minisign public-key text
  std::string current_version;
  std::string target;                  // the manifest's platform key
  // Roots the update host is checked against; empty: the system's.
  std::string roots_file;
  // The file the install step replaces (the running executable).
  std::filesystem::path executable;
  std::size_t max_manifest = std::size_t{1} << 20;
  std::size_t max_package = std::size_t{512} << 20;
};

// The updater of this build from the plugin's settings and the roots of the deployment's update host.
// Fails with "Cannot create updater builder" when it is off or lacks an endpoint or a usable key.
Result<UpdaterConfig> make_updater(const context::UpdaterSettings& settings, std::string current_version,
                                   std::string roots_file);

// A newer release on offer.
struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;
};

// The offered release when the manifest names a newer version for the target; nullopt when it is
// the same or older.
asio::awaitable<Result<std::optional<Release>>> check_for_update(const UpdaterConfig& config);
// The manifest's release for the target, without the network.
Result<std::optional<Release>> release_from_manifest(std::string_view manifest_json, const UpdaterConfig& config);

// The minisign check of `data` against the public key: the key id must match and both the
// signature and its trusted comment must verify.
Result<> verify_signature(std::string_view data, std::string_view signature_base64, std::string_view pubkey_base64);

// The package check of the install: the signature as verify_signature checks it, and the version
// its trusted comment names (a "version:1.13.0" word) must be the release's and newer than the
// running one.
Result<> verify_release_package(std::string_view data, const Release& release, const UpdaterConfig& config);

struct DownloadProgress {
  std::size_t chunk = 0;                // this piece
  std::size_t received = 0;             // so far
  std::optional<std::size_t> total;     // the size the server announced
};
using ProgressFn = std::function<void(const DownloadProgress&)>;

// Fetches the package and checks its signature; the bytes come back only when it verifies.
// `on_progress` runs on the HTTP thread for each piece.
asio::awaitable<Result<std::string>> download_release(const UpdaterConfig& config, const Release& release,
                                                      ProgressFn on_progress = {});

// Replaces the executable with the verified package atomically: written beside it, made
// executable, renamed over it. Nothing changes on failure.
Result<> install_release(const UpdaterConfig& config, std::string_view package);

// What the update flow reaches outside itself; tests put stand-ins here.
struct UpdateHooks {
  // The updater's settings and the current version (the context's when empty).
  std::function<Result<UpdaterConfig>()> make_updater;
  ProgressFn on_progress;                    // progress lines on standard output when empty
  std::function<void(framework::App&)> restart;  // App::restart when empty
  // Hears the install task's outcome (the task only logs it otherwise).
  std::function<void(const Result<>&)> on_installed;
};

// The command check_update: checks, tells the user in a dialog, and on OK installs in the
// background. Answers once the dialog is handed over; fails only with "Cannot create updater builder".
asio::awaitable<Result<>> check_update(framework::App app, UpdateHooks hooks = {});
void on_update_answer(framework::App app, Release release, bool confirmed, UpdateHooks hooks);
void spawn_update_task(framework::App app, Release release, UpdateHooks hooks);
asio::awaitable<Result<>> run_update_install(framework::App app, Release release, UpdateHooks hooks);
// The install without the closing "ERROR" status; run_update_install adds it.
asio::awaitable<Result<>> download_and_replace(framework::App app, Release release, UpdateHooks hooks);

// The page's update source (plugin:updater): check keeps each offered release under an id of its
// own for the page's later download_and_install, which verifies and installs it; the page then
// relaunches the program. While no updater can be made (off, no endpoint, no key) nothing is
// offered.
class PageUpdater {
 public:
  // `make` builds the updater at each call.
  explicit PageUpdater(std::function<Result<UpdaterConfig>()> make, ProgressFn on_progress = {});
  // {"rid", "version", "currentVersion", "date", "body"} of a newer release, or "null".
  asio::awaitable<Result<std::string>> check();
  asio::awaitable<Result<>> download_and_install(std::uint64_t rid);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kovraplus::app
