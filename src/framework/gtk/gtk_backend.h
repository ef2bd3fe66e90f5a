// The desktop backend of the real program: GTK3 windows with WebKitGTK web views. All windows
// share one web context (one website data store under the application's data and cache
// directories), so they share localStorage and BroadcastChannel. The application's own content is
// served under ASSET_ORIGIN through App::Inner::serve_scheme, as are the custom schemes.
//
// Threads: make the backend and hand it to Builder::build on the thread that will run the loop;
// that thread is the main thread. Backend::start fails when no display can be opened.
#pragma once

#include <memory>

#include "framework/app.h"  // backend.h names App::Inner
#include "framework/backend.h"

namespace kovraplus::framework {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace kovraplus::framework
