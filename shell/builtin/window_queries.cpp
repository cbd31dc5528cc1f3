/*
 * Answers pages' questions about windows, web views and monitors by asking the desktop anew on
 * each call; nothing is cached here. WindowService looks the operation up in a table of names and
 * functions, settles which window is meant and calls the function only once that window is known
 * to exist. WebviewService follows the same order with plain comparisons and treats a window's
 * label as the label of its web view too. Two operations act instead of only asking: toggling the
 * maximized state and toggling the developer tools.
 */
#include "shell/builtin/window_queries.hpp"

#include <algorithm>
#include <utility>

#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {
namespace {

using Part = WindowDesktop::Part;

Answer fail(std::string text) { return unexpected(std::move(text)); }

// The functions in the query table do not check the label themselves, so both services call this
// first.
bool has_window(const WindowDesktop& desktop, const std::string& label) {
  const std::vector<std::string> labels = desktop.labels();
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

nlohmann::json monitor_or_null(const std::optional<Monitor>& monitor) {
  return monitor ? monitor_json(*monitor) : nlohmann::json(nullptr);
}

Answer screen_position(const WindowDesktop& desktop, const std::string& label, Part part) {
  const auto at = desktop.screen_position(label, part);
  // A desktop that cannot tell gives an error rather than a made-up position such as 0, 0.
  if (!at) return fail("this desktop does not tell applications where their windows are");
  return position_json(*at);
}

// One query of a window; the window is there.
using Query = Answer (*)(WindowDesktop& desktop, const std::string& label,
                         const nlohmann::json& args);

// The member is a template argument, so each flag gets a plain function of its own that fits the
// Query pointer, with no code per flag.
template <bool WindowFacts::* Flag>
Answer flag(WindowDesktop& desktop, const std::string& label, const nlohmann::json&) {
  return desktop.facts(label).*Flag;
}

// For questions with the same answer for each window; the desktop is not asked.
template <bool Value>
Answer constant(WindowDesktop&, const std::string&, const nlohmann::json&) {
  return Value;
}

Answer monitor_from_point(WindowDesktop& desktop, const std::string& label,
                          const nlohmann::json& args) {
  const auto x = args.find("x");
  const auto y = args.find("y");
  // Whole numbers and fractions both pass, but a number written as text, such as "10", is refused.
  if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number()) {
    return fail("arguments `x` and `y` must be numbers");
  }
  return monitor_or_null(monitor_at(desktop.monitors(label), x->get<double>(), y->get<double>()));
}

struct WindowQuery {
  std::string_view name;
  Query query;
};

// One row per operation; the name is matched exactly. The functions are held as plain pointers, so
// a lambda here cannot capture anything and has to take what it needs from its arguments.
const WindowQuery kWindowQueries[] = {
    {"activity_name",
     [](WindowDesktop&, const std::string&, const nlohmann::json&) {
       return fail("windows have no activity name on this desktop");
     }},
    {"scene_identifier",
     [](WindowDesktop&, const std::string&, const nlohmann::json&) {
       return fail("windows have no scene identifier on this desktop");
     }},
    {"available_monitors",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       nlohmann::json list = nlohmann::json::array();
       for (const Monitor& m : d.monitors(label)) list.push_back(monitor_json(m));
       return list;
     }},
    {"current_monitor",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       return monitor_or_null(d.current_monitor(label));
     }},
    {"primary_monitor",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       const std::vector<Monitor> monitors = d.monitors(label);
       // The first monitor of the list is taken as the primary one, so the desktop's order
       // matters. The empty case comes first because front needs an element.
       return monitors.empty() ? nlohmann::json(nullptr) : monitor_json(monitors.front());
     }},
    {"monitor_from_point", monitor_from_point},
    {"cursor_position",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       const auto at = d.cursor_position(label);
       if (!at) return fail("this desktop does not tell applications where the pointer is");
       return position_json(*at);
     }},
    {"inner_position", [](WindowDesktop& d, const std::string& label,
                          const nlohmann::json&) { return screen_position(d, label, Part::View); }},
    {"outer_position",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) {
       // Part::Window asks for the whole window, where inner_position above asks for the web view
       // inside it.
       return screen_position(d, label, Part::Window);
     }},
    {"inner_size",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       return size_json(d.facts(label).view_size);
     }},
    {"outer_size",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       return size_json(d.facts(label).outer_size);
     }},
    {"internal_toggle_maximize",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       const WindowFacts facts = d.facts(label);
       // A window that cannot be resized is left as it is, and the page gets the same null answer
       // as after a toggle.
       if (facts.resizable) d.set_maximized(label, !facts.maximized);
       return nlohmann::json(nullptr);
     }},
    // The shell never keeps a window above the others.
    {"is_always_on_top", constant<false>},
    {"is_closable", flag<&WindowFacts::closable>},
    {"is_decorated", flag<&WindowFacts::decorated>},
    {"is_enabled", flag<&WindowFacts::enabled>},
    {"is_focused", flag<&WindowFacts::focused>},
    {"is_fullscreen", flag<&WindowFacts::fullscreen>},
    {"is_maximizable", flag<&WindowFacts::resizable>},
    {"is_maximized", flag<&WindowFacts::maximized>},
    {"is_minimizable", constant<true>},
    {"is_minimized", flag<&WindowFacts::minimized>},
    {"is_resizable", flag<&WindowFacts::resizable>},
    {"is_visible", flag<&WindowFacts::visible>},
    {"scale_factor",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       return d.facts(label).scale_factor;
     }},
    {"theme",
     [](WindowDesktop& d, const std::string&, const nlohmann::json&) -> Answer {
       // The theme is asked for the desktop as a whole, so the label plays no part beyond the
       // check that its window exists. Whatever is not Dark is reported as light.
       return d.theme() == Theme::Dark ? "dark" : "light";
     }},
    {"title",
     [](WindowDesktop& d, const std::string& label, const nlohmann::json&) -> Answer {
       return d.facts(label).title;
     }},
};

// Gives null for a name that is not in the table, which handle turns into "not mine".
const WindowQuery* window_query(std::string_view name) {
  for (const auto& q : kWindowQueries) {
    if (q.name == name) return &q;
  }
  return nullptr;
}

}  // namespace

// The casts drop the fraction rather than round: a width of 800.9 is reported as 800.
nlohmann::json size_json(PixelSize size) {
  return {{"width", static_cast<long>(size.width)}, {"height", static_cast<long>(size.height)}};
}

// Cutting goes toward zero on both sides of the origin, so 10.5 gives 10 and -10.5 gives -10.
nlohmann::json position_json(PixelPosition position) {
  return {{"x", static_cast<long>(position.x)}, {"y", static_cast<long>(position.y)}};
}

// The desktop's areas are in unscaled units and the page gets physical pixels, so sizes and
// positions are both multiplied by the monitor's factor: 1920 wide at factor 2 is reported as
// 3840. The work area is scaled in the same way.
nlohmann::json monitor_json(const Monitor& monitor) {
  const int s = monitor.scale_factor;
  const auto physical = [s](const ScreenArea& a) {
    return nlohmann::json{
        {"size", size_json({static_cast<double>(a.width) * s, static_cast<double>(a.height) * s})},
        {"position", position_json({static_cast<double>(a.x) * s, static_cast<double>(a.y) * s})}};
  };
  // The geometry's two parts are set at the top level of the answer, while workArea keeps them
  // together as an object of its own.
  nlohmann::json at = physical(monitor.geometry);
  return {{"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json(nullptr)},
          {"size", at["size"]},
          {"position", at["position"]},
          {"workArea", physical(monitor.work_area)},
          {"scaleFactor", s}};
}

// Takes x and y in the same physical pixels that monitor_json reports. If areas overlap, the first
// monitor in the list wins; a point in a gap between monitors gives none.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, double x, double y) {
  for (const Monitor& m : monitors) {
    const ScreenArea& g = m.geometry;
    const double s = m.scale_factor;
    // The left and top edges belong to the monitor, the right and bottom ones do not, so a point
    // on a shared edge has one owner. With x 1920, width 1280 and factor 2 the monitor covers 3840
    // up to but not including 6400.
    const bool inside =
        x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s;
    if (inside) return m;
  }
  return std::nullopt;
}

bool WindowService::handle(const Invocation& call, Reply reply) {
  // Concerns no single window, so it is answered before any label is looked at.
  if (call.operation == "get_all_windows") {
    reply(nlohmann::json(desktop_->labels()));
    return true;
  }
  const WindowQuery* query = window_query(call.operation);
  // The name is checked before the window, so an unknown operation is passed on even if its label
  // names no window.
  if (query == nullptr) return false;
  // Without a label the question is about the window the call came from.
  const std::string label = args::optional_text(call.args, "label").value_or(call.window_label);
  if (!has_window(*desktop_, label)) {
    reply(fail("window not found: " + label));
    return true;
  }
  reply(query->query(*desktop_, label, call.args));
  return true;
}

bool WebviewService::handle(const Invocation& call, Reply reply) {
  const std::string& op = call.operation;
  if (op == "get_all_webviews") {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& label : desktop_->labels()) {
      // Each window is listed as one web view, under the same label in both fields.
      list.push_back({{"label", label}, {"windowLabel", label}});
    }
    reply(list);
    return true;
  }
  // Keeps other operations out of the chain below, whose last two branches assume that
  // toggle_devtools is what was asked.
  if (op != "webview_position" && op != "webview_size" && op != "internal_toggle_devtools") {
    return false;
  }
  // Falls back to the caller's web view label, not its window label, and is then looked up among
  // the window labels.
  const std::string label = args::optional_text(call.args, "label").value_or(call.webview_label);
  if (!has_window(*desktop_, label)) {
    reply(fail("web view not found: " + label));
    return true;
  }
  if (op == "webview_position") {
    reply(position_json(desktop_->facts(label).view_position));
  } else if (op == "webview_size") {
    reply(size_json(desktop_->facts(label).view_size));
  } else if (!desktop_->toggle_devtools(label)) {
    // The toggle has been tried in the condition above; this is the answer when the desktop
    // returned false, and null below means it was done.
    reply(fail("developer tools are only available in debug builds"));
  } else {
    reply(nlohmann::json(nullptr));
  }
  return true;
}

}  // namespace veloran::shell::builtin
