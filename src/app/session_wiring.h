// Joins the session subsystem to the ones that call it: the REST client's 401 path, the start-up
// of the database, sign-in's stock reload. Main thread, from the setup hook.
#pragma once

#include "framework/app.h"
#include "store/startup.h"

namespace kovraplus::app {

// Installs the hooks and services and chooses where the storage key lives.
void install_session_wiring(const framework::App& app);

// What the database start-up needs: the environment switch, reading sealed rows back, and the
// token fetch and refresh loops once the session cache is set.
store::StartupServices startup_services();

}  // namespace kovraplus::app
