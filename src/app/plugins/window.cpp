// plugin:window|*: the operations the page performs on its windows. Main thread. Each command
// takes `label`, the window it acts on (the calling window when absent).
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/plugins/call.h"

namespace kovraplus::framework::plugins {

namespace {

// Shared first step of the commands that act on one window. An explicit label that matches no
// window is an error and does not fall back to the calling window; that fallback applies only when
// the label is absent.
Result<std::shared_ptr<Window>> target(Call& call) {
  std::string error;
  std::optional<std::string> label;
  if (!call.arg("label", label, error)) return fail(error);
  if (!label) {
    if (!call.window) return fail("window not found");
    return call.window;
  }
  auto window = call.app.get_window(*label);
  if (!window) return fail("window not found: " + *label);
  return window;
}

// `value`: {type: "Logical" | "Physical", width, height}; physical pixels are turned into logical
// ones with the window's scale factor.
Result<LogicalSize> size_arg(const boost::json::value& v, const Window& window) {
  const boost::json::object* o = v.if_object();
  // Tolerates a null o, so a `value` that is not an object yields two empty numbers and ends in
  // the error below.
  auto number = [&](std::string_view key) -> std::optional<double> {
    const boost::json::value* n = o ? o->if_contains(key) : nullptr;
    if (!n || !n->is_number()) return std::nullopt;
    return n->to_number<double>();
  };
  auto width = number("width"), height = number("height");
  // Zero is accepted, negatives are not. Past this check o is known to be non-null, because both
  // numbers were read from it; the `type` lookup relies on that.
  if (!width || !height || *width < 0 || *height < 0) {
    return fail("invalid args `value`: expected {type, width, height}");
  }
  const boost::json::value* type = o->if_contains("type");
  // A missing type, or one other than exactly "Physical", means the numbers are taken as logical.
  bool physical = type && type->is_string() && type->get_string() == "Physical";
  double scale = physical ? window.scale_factor() : 1.0;
  // Guards the division below against a zero or negative factor. For example, physical 1600 x 1200
  // at scale 2.0 gives logical 800 x 600; logical input is divided by 1.0 and stays unchanged.
  if (scale <= 0) scale = 1.0;
  return LogicalSize{*width / scale, *height / scale};
}

// Figures are passed on as the Monitor holds them, with no conversion between physical and
// logical; the scale factor goes along so that the page can convert.
boost::json::value monitor_json(const Monitor& m) {
  return boost::json::object{
      {"name", m.name},
      {"position", boost::json::object{{"x", m.x}, {"y", m.y}}},
      {"size", boost::json::object{{"width", m.width}, {"height", m.height}}},
      {"scaleFactor", m.scale_factor},
  };
}

// Turns a plain window action into a table handler. The action is a template argument, so each
// act<do_x> is a separate function with the Answer(Call&) shape and needs no captured state. The
// page gets null once the action returns, or the lookup error if there is no such window, in which
// case the action does not run.
template <void (*Act)(Window&)>
Answer act(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  Act(**window);
  return Answer::null();
}

void do_maximize(Window& w) {
  w.maximize();
}
void do_unmaximize(Window& w) {
  w.unmaximize();
}
// The state is read from the window at the time of the call, so the toggle stays right when the
// user has maximized or restored the window by other means.
void do_toggle_maximize(Window& w) {
  if (w.is_maximized()) {
    w.unmaximize();
  } else {
    w.maximize();
  }
}
void do_minimize(Window& w) {
  w.minimize();
}
void do_close(Window& w) {
  w.close();
}
void do_destroy(Window& w) {
  w.destroy();
}
void do_focus(Window& w) {
  w.set_focus();
}
void do_show(Window& w) {
  w.show();
}
void do_hide(Window& w) {
  w.hide();
}
void do_center(Window& w) {
  w.center();
}
void do_drag(Window& w) {
  w.start_dragging();
}

// Answers with labels, which are the same strings the other commands accept as `label`.
Answer get_all_windows(Call& call) {
  boost::json::array labels;
  for (auto& w : call.app.windows()) labels.emplace_back(w->label());
  return json_value(labels);
}

Answer is_maximized(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  return command::to_answer((*window)->is_maximized());
}

Answer is_minimized(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  return command::to_answer((*window)->is_minimized());
}

Answer current_monitor(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  auto m = (*window)->current_monitor();
  // No current monitor is a valid outcome and becomes null, not an error; the page has to expect
  // it.
  return m ? json_value(monitor_json(*m)) : Answer::null();
}

Answer available_monitors(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  // Stays an empty array when no monitor is reported, so the page can iterate the answer without a
  // null check.
  boost::json::array out;
  for (const Monitor& m : (*window)->available_monitors()) out.push_back(monitor_json(m));
  return json_value(out);
}

Answer set_size(Call& call) {
  // The window is resolved before the size is parsed because size_arg needs this window's scale
  // factor. With a wrong label and a wrong value together, the page therefore sees the label
  // error.
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  const boost::json::value* value = call.member("value");
  if (!value) return Answer::error("invalid args `value` for command `set_size`: missing");
  auto size = size_arg(*value, **window);
  if (!size) return Answer::error(size.error().message);
  (*window)->set_inner_size(*size);
  return Answer::null();
}

Answer set_min_size(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  const boost::json::value* value = call.member("value");
  // Unlike set_size, an absent or null value is meaningful here: it removes the minimum. A value
  // that is present but malformed is still an error and leaves the old minimum in place.
  if (!value || value->is_null()) {
    (*window)->set_min_inner_size(std::nullopt);
    return Answer::null();
  }
  auto size = size_arg(*value, **window);
  if (!size) return Answer::error(size.error().message);
  (*window)->set_min_inner_size(*size);
  return Answer::null();
}

Answer set_decorations(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  std::string error;
  bool on = true;
  // An argument that fails to parse is answered before the window is touched, so the initial true
  // is not applied on that path.
  if (!call.arg("value", on, error)) return Answer::error(error);
  (*window)->set_decorations(on);
  return Answer::null();
}

// Title-bar styles exist only on macOS; elsewhere the call changes nothing.
Answer set_title_bar_style(Call& call) {
  // The window is still looked up, so a wrong label gives the same error here as in the other
  // commands.
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  return Answer::null();
}

Answer title(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  return command::to_answer((*window)->title());
}

Answer inner_size(Call& call) {
  auto window = target(call);
  if (!window) return Answer::error(window.error().message);
  LogicalSize s = (*window)->inner_size();
  double scale = (*window)->scale_factor();
  // The window reports logical units and the page receives physical ones: 800 x 600 at scale 1.5
  // is answered as 1200 x 900. To send these numbers back through set_size, the page must mark
  // them "Physical", or they are taken as logical. The products are not rounded.
  return json_value(boost::json::object{{"width", s.width * scale}, {"height", s.height * scale}});
}

}  // namespace

// The keys are the full command names the page invokes. The handlers all go in .main, since they
// finish within the call and return their Answer directly.
void add_window(Table& table) {
  table["plugin:window|get_all_windows"] = {.main = get_all_windows};
  table["plugin:window|current_monitor"] = {.main = current_monitor};
  table["plugin:window|available_monitors"] = {.main = available_monitors};
  table["plugin:window|is_maximized"] = {.main = is_maximized};
  table["plugin:window|is_minimized"] = {.main = is_minimized};
  table["plugin:window|maximize"] = {.main = act<do_maximize>};
  table["plugin:window|unmaximize"] = {.main = act<do_unmaximize>};
  table["plugin:window|toggle_maximize"] = {.main = act<do_toggle_maximize>};
  table["plugin:window|minimize"] = {.main = act<do_minimize>};
  table["plugin:window|close"] = {.main = act<do_close>};
  table["plugin:window|destroy"] = {.main = act<do_destroy>};
  table["plugin:window|set_focus"] = {.main = act<do_focus>};
  table["plugin:window|show"] = {.main = act<do_show>};
  table["plugin:window|hide"] = {.main = act<do_hide>};
  table["plugin:window|center"] = {.main = act<do_center>};
  table["plugin:window|start_dragging"] = {.main = act<do_drag>};
  table["plugin:window|set_size"] = {.main = set_size};
  table["plugin:window|set_min_size"] = {.main = set_min_size};
  table["plugin:window|set_decorations"] = {.main = set_decorations};
  table["plugin:window|set_title_bar_style"] = {.main = set_title_bar_style};
  table["plugin:window|title"] = {.main = title};
  table["plugin:window|inner_size"] = {.main = inner_size};
}

}  // namespace kovraplus::framework::plugins
