// The page's event commands, served by the framework itself:
//   "plugin:event|emit"     {event, payload?}         to every window (the sender too) and native listeners
//   "plugin:event|emit_to"  {label, event, payload?}  to the window with that label and native listeners
//   "plugin:event|listen"   {event}                   the page starts hearing an event
//   "plugin:event|unlisten" {event}                   the page stops hearing it
// Every window's page receives all events and filters them by its own listeners, so listen and
// unlisten only check their arguments; they pass through the plugin dispatcher so that the
// permission set decides whether a page may listen at all. A missing payload is null.
#pragma once

#include <string_view>

namespace kovraplus::framework {

struct Invocation;

inline constexpr std::string_view EVENT_PLUGIN_PREFIX = "plugin:event|";

// Sent to a window's page instead of closing it when that page listens for it; the page then
// closes the window itself with plugin:window|destroy. A window whose page does not listen closes
// at once. Listening is counted per window from the page's listen and unlisten calls and forgotten
// when the window starts loading a new document.
inline constexpr std::string_view CLOSE_REQUESTED_EVENT = "kovraplus://close-requested";

// Sent to every window and native listener when a window has been destroyed; the payload is the
// destroyed window's label as a JSON string.
inline constexpr std::string_view WINDOW_DESTROYED_EVENT = "kovraplus://destroyed";

// Main thread. True when the invocation names one of the commands above: it has then been answered.
// False for any other name, leaving the invocation untouched.
bool handle_event_plugin(Invocation& invocation);

}  // namespace kovraplus::framework
