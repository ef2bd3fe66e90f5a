// Window and run events that end the process's background work.
#pragma once

#include "framework/app.h"
#include "runtime/cancellation.h"

namespace kovraplus::app {

// Main thread. Acts only when the window "main" is destroyed: stops the loops and signs out.
void on_window_event(runtime::CancellationToken& loop_stop_token, const framework::App& app,
                     framework::Window& window, const framework::WindowEvent& event);

// Main thread. Acts only on Exit; never prevents an exit.
void on_run_event(runtime::CancellationToken& loop_stop_token, framework::App& app,
                  const framework::RunEvent& event);

}  // namespace kovraplus::app
