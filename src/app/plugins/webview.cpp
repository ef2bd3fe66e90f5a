// plugin:webview|*: windows the page opens, the list of web views and clearing the site data.
// Main thread.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/plugins/call.h"
#include "command/general/commands.h"
#include "framework/names.h"
#include "log/log.h"

namespace kovraplus::framework::plugins {

namespace {

// A missing key and a value of another JSON type both give nullopt, so callers fall back to their
// default without an error. Integers count as numbers: 800 comes back as 800.0, while the string
// "800" is treated as absent.
std::optional<double> number(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->to_number<double>();
}

// Strict like the number reader: 0, 1 or "true" are not booleans here and leave the caller's
// default in force.
std::optional<bool> flag(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->get_bool();
}

// Returns a copy, so the result does not depend on the lifetime of the JSON object. An empty
// string is returned as a present value, which is why the label is tested for emptiness
// separately.
std::optional<std::string> text(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// `options`: {label, url, title, width, height, minWidth, minHeight, center, decorations,
// resizable, visible, focus, maximized}; every window the page opens runs the program's own page.
Answer create_webview_window(Call& call) {
  const boost::json::value* options = call.member("options");
  // A missing `options` and one that is not an object both leave o null, so one check answers
  // both.
  const boost::json::object* o = options ? options->if_object() : nullptr;
  if (!o)
    return Answer::error("invalid args `options` for command `create_webview_window`: expected an object");
  auto label = text(*o, "label");
  // The order matters: the label is dereferenced only after it is known to be present. An absent,
  // non-string, empty or badly spelled label gives the same error, and no window is created.
  if (!label || label->empty() || !is_valid_name(*label)) {
    return Answer::error("window labels may hold only letters, digits, '-', '/', ':' and '_'");
  }
  WindowConfig config;
  config.label = *label;
  config.url = text(*o, "url").value_or("index.html");
  config.title = text(*o, "title").value_or("");
  config.user_agent = command::general::application_user_agent(call.app.package());
  config.init_scripts = {command::general::WINDOW_INIT_SCRIPT};
  auto width = number(*o, "width"), height = number(*o, "height");
  // The size is taken only as a pair: width 800 without a height leaves inner_size unset. The
  // minimum size below follows the same rule independently.
  if (width && height) config.inner_size = LogicalSize{*width, *height};
  auto min_width = number(*o, "minWidth"), min_height = number(*o, "minHeight");
  if (min_width && min_height) config.min_inner_size = LogicalSize{*min_width, *min_height};
  config.centered = flag(*o, "center").value_or(false);
  config.decorations = flag(*o, "decorations").value_or(true);
  config.resizable = flag(*o, "resizable").value_or(true);
  config.visible = flag(*o, "visible").value_or(true);
  config.focused = flag(*o, "focus").value_or(true);
  config.maximized = flag(*o, "maximized").value_or(false);
  config.clipboard = true;
  config.accept_first_mouse = true;
  auto window = call.app.create_window(config);
  if (!window) return Answer::error(window.error().message);
  return Answer::null();
}

Answer get_all_webviews(Call& call) {
  boost::json::array labels;
  for (auto& w : call.app.windows()) labels.emplace_back(w->label());
  return json_value(labels);
}

// Registered as deferred: it returns no Answer and instead settles the resolver, at once when
// there is no calling window, otherwise from the completion callback.
void clear_all_browsing_data(Call& call, InvokeResolver resolver) {
  if (!call.window) {
    resolver.reject_text("window not found");
    return;
  }
  // The callback may run after this function has returned, so the resolver moves to the heap and
  // the lambda shares its ownership. This also keeps the lambda copyable whatever the resolver
  // itself allows.
  auto shared = std::make_shared<InvokeResolver>(std::move(resolver));
  call.window->clear_browsing_data([shared](Result<> done) {
    if (done) {
      shared->resolve("null");
    } else {
      shared->reject_text(done.error().message);
    }
  });
}

}  // namespace

// The field that is set must match the handler's shape: .main takes functions that return an
// Answer, .deferred takes one that receives the resolver.
void add_webview(Table& table) {
  table["plugin:webview|create_webview_window"] = {.main = create_webview_window};
  table["plugin:webview|get_all_webviews"] = {.main = get_all_webviews};
  table["plugin:webview|clear_all_browsing_data"] = {.deferred = clear_all_browsing_data};
}

}  // namespace kovraplus::framework::plugins
