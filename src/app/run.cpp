/*
 * Start-up runs in a fixed order: process preparation, the single-instance claim, registration of
 * hooks and state on the builder, construction of the context, the build of the application, and
 * finally the event loop. A launch that is handed over to a running instance leaves before the
 * builder or the context exists. The hooks are registered before there is an application, so they
 * share an optional handle that the setup hook fills and the exit event empties. Errors from
 * building the context, the application or the requested loopback transport end start-up and are
 * returned to the caller.
 */
#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/commands/table.h"
#include "app/crash.h"
#include "app/dotenv.h"
#include "app/menu.h"
#include "app/pin_lock_timer.h"
#include "app/plugins/plugins.h"
#include "app/scheme_bridge.h"
#include "app/setup.h"
#include "app/shutdown.h"
#include "app/single_instance.h"
#include "app/stack_thread.h"
#include "app/update.h"
#include "app/workspace_ready.h"
#include "command/dispatcher.h"
#include "command/shell.h"
#include "common/private_files.h"
#include "context/app_context.h"
#include "context/assets.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/invocation.h"
#include "framework/loopback/loopback_transport.h"
#include "framework/process.h"
#include "log/log.h"
#include "runtime/cancellation.h"
#include "runtime/main_thread.h"
#include "stream/nats_state.h"

namespace kovraplus::app {

namespace {

// Logging is set up from a plugin hook and not at the top of run() because the log directory comes
// from the application's own directories, which need a built App.
framework::Plugin logging_plugin() {
  return framework::Plugin{
      .name = "log",
      .initialize =
          [](framework::App& app) -> Result<> {
        log::init(log::program_settings(app.dirs().app_log));
        return {};
      },
  };
}

framework::Context framework_context(std::shared_ptr<const context::AppContext> ctx) {
  framework::Context out;
  out.package = {ctx->package.name, ctx->version, ctx->package.package_name};
  out.identifier = ctx->identifier;
  out.icon_width = ctx->window_icon.width;
  out.icon_height = ctx->window_icon.height;
  out.icon_rgba = ctx->window_icon.rgba;
  // The lambda owns a share of the context, so assets can be served for as long as the framework
  // keeps this callback, even after run() has given up its own pointer.
  out.serve_asset = [ctx](const framework::SchemeRequest& request) {
    auto r = context::serve_asset(*ctx, request.uri, framework::ASSET_ORIGIN);
    return framework::SchemeResponse{
        .status = r.status, .mime = std::move(r.mime), .headers = std::move(r.headers), .body = std::move(r.body)};
  };
  return out;
}

}  // namespace

Result<int> run(std::unique_ptr<framework::Backend> backend) {
  // Taken before any other work, so the time given to log_first_workspace_ready includes the whole
  // of start-up.
  const auto started = std::chrono::steady_clock::now();
  // The setup hook, the window-event handler and the run-event handler each capture a copy of this
  // token.
  runtime::CancellationToken loop_stop_token;

  std::error_code ec;
  // The error_code overload yields an empty path instead of throwing when the working directory
  // cannot be read. The file is loaded first so that later steps can see what it sets.
  load_dotenv(std::filesystem::current_path(ec));
  enable_crash_backtraces();

  // A second launch hands its arguments to the running instance and ends here.
  SecondLaunch launch{.args = framework::process_arguments(), .cwd = std::filesystem::current_path(ec).string()};
  // Three outcomes: handed over ends this process with code 0; a successful claim is kept in
  // `instance`; a failed claim is only logged, and the program runs on with `instance` null.
  auto claimed = SingleInstance::claim(SingleInstance::default_socket_path(std::string(context::IDENTIFIER)), launch);
  std::unique_ptr<SingleInstance> instance;
  if (claimed) {
    if (claimed->first == SingleInstance::Claim::HandedOver) return 0;
    instance = std::move(claimed->second);
  } else {
    log::get("kovraplus").warn("running without the single-instance check: {}", claimed.error().message);
  }

  framework::Builder builder;
  builder.plugin(logging_plugin());
  // The window-event handler needs the application, which exists from the setup hook on.
  auto handle = std::make_shared<std::optional<framework::App>>();
  builder.setup([token = loop_stop_token, handle](framework::App& app) {
    handle->emplace(app);
    return setup_app(app, token);
  });
  builder.menu(build_app_menu);
  builder.on_menu_event([](framework::App& a, const framework::MenuEvent& event) { handle_menu_event(a, event); });
  builder.on_window_event([token = loop_stop_token, handle](framework::Window& window,
                                                            const framework::WindowEvent& event) mutable {
    // The handle is empty before setup has run and again after the exit event, so window events
    // outside that span are dropped.
    if (*handle) on_window_event(token, **handle, window, event);
  });
  builder.invoke_handler(command::invoke_handler);
  builder.manage(std::make_shared<stream::NatsState>());
  builder.manage(std::make_shared<PinLockState>());
  register_proxy_schemes(builder);

  std::shared_ptr<const context::AppContext> ctx;
  // The context is built on a thread with a chosen stack size. The lambda writes to ctx by
  // reference, so the work must be finished when this call returns; the lines below read ctx
  // straight away.
  if (auto r = run_on_thread_with_stack(CONTEXT_STACK_SIZE,
                                        [&] { ctx = std::make_shared<const context::AppContext>(context::build_app_context()); });
      !r) {
    return fail(std::move(r).error());
  }

  // The update flow reads the updater's settings; the page's updater calls reach the same source.
  builder.manage(std::make_shared<context::UpdaterSettings>(ctx->updater));
  builder.manage(std::make_shared<command::shell::UpdateCheck>(
      command::shell::UpdateCheck{[](framework::App a) { return check_update(std::move(a)); }}));
  // Both callbacks below hold the same PageUpdater, so an install works on the object that
  // performed the check. The lambda copies settings and version, and so does not depend on ctx,
  // which is moved away later.
  auto page_updater = std::make_shared<PageUpdater>(
      [settings = ctx->updater, version = ctx->version] {
        // The program runs on the deployment it was built with.
        return make_updater(settings, version, context::embedded_deployment()->system_roots_file);
      });
  framework::plugins::Settings plugin_settings{.updater = ctx->updater};
  plugin_settings.check_update = [page_updater] { return page_updater->check(); };
  plugin_settings.install_update = [page_updater](std::uint64_t rid) { return page_updater->download_and_install(rid); };
  builder.plugin(framework::plugins::page_plugins(std::move(plugin_settings)));
  // ctx is moved from here and must not be read afterwards. Anything that needs its fields, such
  // as the updater settings above, has to come before this line.
  auto app = builder.build(framework_context(std::move(ctx)), std::move(backend));
  if (!app) return fail("error while building application: " + app.error().message);
  // Installs from before the data was kept private are tightened before anything is written there.
  tighten_private_tree(app->dirs().app_data);
  tighten_private_tree(app->dirs().app_cache / "webview");
  // Runtime tasks reach the main thread through the framework's loop.
  runtime::set_main_dispatcher([handle = *app](std::function<void()> fn) { handle.post_to_main(std::move(fn)); });
  // Claiming happens early, but listening needs the built application to deliver later launches
  // to. The pointer is null when the claim failed, and then nothing listens.
  if (instance) instance->listen(*app);
  log_first_workspace_ready(*app, started);

  // Browser tests reach the page through the loopback transport; off unless the flag asks for it.
  std::unique_ptr<framework::loopback::LoopbackTransport> loopback;
  // The transport is held outside this block so that it lives until framework::run returns. When
  // it was requested, a failure to start it ends the program instead of being ignored.
  if (framework::loopback::requested(framework::process_arguments())) {
    auto transport = framework::loopback::LoopbackTransport::start(*app);
    if (!transport) return fail(std::move(transport).error());
    loopback = std::move(*transport);
    std::printf("%s\n", loopback->url().c_str());
    // Output to a pipe is normally buffered, so without the flush a test waiting for the address
    // could wait as long as the event loop runs.
    std::fflush(stdout);
  }

  // On exit, on_run_event runs first and the shared handle is emptied after it, so the exit work
  // still happens while that copy of the application exists.
  return framework::run(*app, [token = loop_stop_token, handle](framework::App& a,
                                                                 const framework::RunEvent& event) mutable {
    on_run_event(token, a, event);
    // The handler's copy of the application would otherwise keep it alive past the loop.
    if (event.kind == framework::RunEventKind::Exit) handle->reset();
  });
}

}  // namespace kovraplus::app
