/*
 * Answers the page's event commands: the prefix is cut off the name, the rest picks a branch, and
 * text_arg checks the arguments before anything is sent or counted. A failed check has already
 * rejected the invocation, so the handler then only returns true. Emits go out through the app
 * before the resolver answers. Listen and unlisten change nothing but the per-window count of
 * close listeners in the app's inner state.
 */
#include "framework/event_plugin.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <optional>
#include <string>

#include "framework/app_inner.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "log/log.h"

namespace kovraplus::framework {

namespace {

std::string arg_error(std::string_view command, std::string_view key, std::string_view detail) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return out;
}

// Null means no JSON, JSON that is not an object, or an absent key; a key holding JSON null still
// gives a pointer.
const boost::json::value* member(const Invocation& invocation, std::string_view key) {
  const boost::json::value* v = invocation.payload.json();
  const boost::json::object* object = v ? v->if_object() : nullptr;
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->value();
}

// A required non-empty text argument; nullopt after rejecting the invocation.
std::optional<std::string> text_arg(Invocation& invocation, std::string_view command, std::string_view key) {
  if (invocation.payload.is_bytes()) {
    invocation.resolver.reject_text(arg_error(command, key,
                                              "command " + std::string(command) +
                                                  " expected a value for key " + std::string(key) +
                                                  " but the IPC call used a bytes payload"));
    return std::nullopt;
  }
  const boost::json::value* v = member(invocation, key);
  if (!v) {
    invocation.resolver.reject_text(arg_error(
        command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
    return std::nullopt;
  }
  auto text = json::from_value<std::string>(*v);
  if (!text) {
    invocation.resolver.reject_text(arg_error(command, key, text.error().message));
    return std::nullopt;
  }
  if (text->empty()) {
    invocation.resolver.reject_text(arg_error(command, key, "must not be empty"));
    return std::nullopt;
  }
  return std::move(*text);
}

// The payload as a JSON literal written by our own writer: it goes into page scripts as it is.
std::string payload_json(const Invocation& invocation) {
  // A bytes payload does not get this far, since text_arg has rejected it while reading the event
  // name.
  const boost::json::value* v = member(invocation, "payload");
  return v ? json::write(*v) : "null";
}

}  // namespace

bool handle_event_plugin(Invocation& invocation) {
  std::string_view name = invocation.command;
  if (!name.starts_with(EVENT_PLUGIN_PREFIX)) return false;
  std::string_view command = name.substr(EVENT_PLUGIN_PREFIX.size());

  if (command == "emit") {
    auto event = text_arg(invocation, command, "event");
    if (!event) return true;
    invocation.app.emit(*event, payload_json(invocation));
    invocation.resolver.resolve("null");
    return true;
  }
  if (command == "emit_to") {
    auto label = text_arg(invocation, command, "label");
    if (!label) return true;
    // Read only after the label has passed, so a call lacking both is rejected once, for its
    // label.
    auto event = text_arg(invocation, command, "event");
    if (!event) return true;
    invocation.app.emit_to(*label, *event, payload_json(invocation));
    invocation.resolver.resolve("null");
    return true;
  }
  if (command == "listen" || command == "unlisten") {
    auto event = text_arg(invocation, command, "event");
    if (!event) return true;
    if (*event == CLOSE_REQUESTED_EVENT && invocation.window) {
      auto& counts = invocation.app.inner().close_listeners;
      // A reference into the map: a label not counted before starts at 0, and assigning n updates
      // the stored count.
      int& n = counts[invocation.window->label()];
      // Kept so that only the step from 0 to 1 is logged; a second listen, from 1 to 2, is silent.
      int before = n;
      // The floor of 0 keeps a surplus unlisten from cancelling a later listen: 0 stays 0, and the
      // next listen gives 1.
      n = command == "listen" ? n + 1 : std::max(0, n - 1);
      // Tests and support read from the log when a close starts asking instead of closing.
      if (before == 0 && n > 0)
        log::get("kovraplus::window").info("window `{}`: its page now asks before it closes", invocation.window->label());
    }
    invocation.resolver.resolve("null");
    return true;
  }
  return false;
}

}  // namespace kovraplus::framework
