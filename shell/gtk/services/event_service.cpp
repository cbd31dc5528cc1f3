// The event service: pages listen to named events and emit them to each other; the shell
// delivers each event to the listening documents through their bridge core.
#include <map>
#include <string>

#include "shell/gtk/services/args.hpp"
#include "shell/gtk/services/core_services.hpp"

namespace veloran::shell::gtk {
namespace {

// Letters, digits and - / : _ pass, and an empty name does not. The ranges are spelled out so that
// the answer does not depend on the locale: "file/open:done" passes, "my event" fails at the
// space.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// One registration of one page, held by value in the service's map. `view` is a plain pointer that
// owns nothing, so `forget` has to run before the web view goes, or `deliver` would use a dead
// one.
struct Listener {
  std::string event;
  WebKitWebView* view;  // the document's web view; listeners go when its document does
  std::string label;
  std::int64_t handler;  // the page-side handler id
};

// Which web views an emit_to reaches: {"kind": "Any"} or a kind with a label.
struct Target {
  // The default reaches every listener, and a plain `emit` counts on that.
  std::string kind = "Any";
  std::string label;

  // Apart from "Any", the kind makes no difference here: "Window" and "Webview" with the label
  // "main" reach the same listeners.
  bool reaches(const std::string& view_label) const { return kind == "Any" || label == view_label; }
};

// An absent or null target means everyone, a string is a label, and an object has to name a known
// kind. Anything else comes back as an error text, which `handle` passes to the page.
veloran::Result<Target, std::string> read_target(const nlohmann::json& args) {
  Target t;
  const auto it = args.find("target");
  if (it == args.end() || it->is_null()) return t;
  if (it->is_string()) {
    // A bare "main" gives the same target as {"kind": "AnyLabel", "label": "main"}.
    t.kind = "AnyLabel";
    t.label = it->get<std::string>();
    return t;
  }
  if (!it->is_object() || !it->contains("kind") || !(*it)["kind"].is_string()) {
    return unexpected(std::string("argument `target` must name a kind"));
  }
  t.kind = (*it)["kind"].get<std::string>();
  if (t.kind == "Any") return t;
  static const char* kinds[] = {"AnyLabel", "App", "Window", "Webview", "WebviewWindow"};
  bool known = false;
  for (const char* k : kinds) known = known || t.kind == k;
  if (!known) return unexpected("unknown event target kind `" + t.kind + "`");
  // "App" becomes "Any" before the label is looked for, so it needs none.
  if (t.kind == "App") {
    t.kind = "Any";
    return t;
  }
  if (!it->contains("label") || !(*it)["label"].is_string()) {
    return unexpected(std::string("event target `" + t.kind + "` needs a label"));
  }
  t.label = (*it)["label"].get<std::string>();
  return t;
}

class EventService final : public Service {
 public:
  explicit EventService(Application::State& state) : state_(state) {}
  std::string_view name() const override { return "event"; }

  // False means that the operation belongs to another service, and `reply` is then left uncalled.
  // On all other paths `reply` is called once, with a value or an error, and the result is true,
  // even when the arguments are bad.
  bool handle(const Invocation& call, Reply reply) override {
    const std::string& op = call.operation;
    if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") return false;
    auto event = args::text(call.args, "event");
    if (!event) return reply(unexpected(event.error())), true;
    if (!valid_event_name(*event)) {
      reply(
          unexpected("invalid event name `" + *event + "`: use letters, digits and - / : _ only"));
      return true;
    }
    if (op == "listen") {
      const auto handler = call.args.find("handler");
      if (handler == call.args.end() || !handler->is_number_integer()) {
        reply(unexpected(std::string("argument `handler` must be a handler id")));
        return true;
      }
      // The caller's label is looked up now and its web view stored with the listener, so a
      // delivery needs no second lookup.
      const WindowEntry* entry = state_.windows.count(call.webview_label)
                                     ? &state_.windows.at(call.webview_label)
                                     : nullptr;
      if (entry == nullptr) return reply(unexpected(std::string("no such web view"))), true;
      // Ids count up from 1 and are not given out again, so a late `unlisten` cannot remove a
      // newer listener. This id is the `eventId` the page sends back; `handler` is the page's own
      // number.
      const std::int64_t id = next_id_++;
      listeners_[id] =
          Listener{*event, entry->webview, call.webview_label, handler->get<std::int64_t>()};
      reply(nlohmann::json(id));
    } else if (op == "unlisten") {
      const auto id = call.args.find("eventId");
      if (id == call.args.end() || !id->is_number_integer()) {
        reply(unexpected(std::string("argument `eventId` must be a listener id")));
        return true;
      }
      // Erasing an unknown id does nothing, so a repeated `unlisten` still succeeds.
      listeners_.erase(id->get<std::int64_t>());
      reply(nlohmann::json(nullptr));
    } else {
      // Only `emit_to` reads `target`; a plain `emit` ignores the argument and takes the default,
      // which reaches all listeners of the event.
      auto target =
          op == "emit_to" ? read_target(call.args) : veloran::Result<Target, std::string>(Target{});
      if (!target) return reply(unexpected(target.error())), true;
      const auto payload = call.args.contains("payload") ? call.args["payload"] : nlohmann::json();
      deliver(*event, payload, *target);
      reply(nlohmann::json(nullptr));
    }
    return true;
  }

  void forget(WebKitWebView* view) {
    // `erase` returns the next entry, so the loop must not advance by itself after removing one.
    for (auto it = listeners_.begin(); it != listeners_.end();) {
      it = it->second.view == view ? listeners_.erase(it) : std::next(it);
    }
  }

 private:
  // Runs through the map in order of id, so earlier listeners are served first. The scripts run
  // asynchronously in the pages and no callback is passed, so their results are not waited for.
  void deliver(const std::string& event, const nlohmann::json& payload, const Target& target) {
    for (const auto& [id, l] : listeners_) {
      if (l.event != event || !target.reaches(l.label)) continue;
      const nlohmann::json message = {{"event", event}, {"id", id}, {"payload", payload}};
      // The && makes the script do nothing in a page without the bridge object. For handler 7,
      // listener 3 and no payload the call ends in
      // deliver(7,{"event":"saved","id":3,"payload":null}). Invalid UTF-8 in a string is replaced,
      // where `dump` would otherwise throw.
      const std::string script =
          "window.__VELORAN_INTERNALS__&&window.__VELORAN_INTERNALS__.deliver(" +
          std::to_string(l.handler) + "," +
          message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
      webkit_web_view_evaluate_javascript(l.view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }

  Application::State& state_;
  std::map<std::int64_t, Listener> listeners_;
  std::int64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<Service> make_event_service(Application::State& state) {
  return std::make_unique<EventService>(state);
}

void forget_listeners_of(Application::State& state, WebKitWebView* view) {
  // The cast yields null when there is no such service, and then there is nothing to forget.
  if (auto* events = dynamic_cast<EventService*>(state.find_service("event"))) events->forget(view);
}

}  // namespace veloran::shell::gtk
