#include "shell/builtin/builtin.hpp"

#include <utility>
#include <vector>

#include "core/path.hpp"
#include "shell/builtin/args.hpp"
#include "shell/version.hpp"

namespace veloran::shell::builtin {

// The default value reaches every listener, which is what a plain `emit` uses. `label` counts only
// when `kind` is something other than "Any".
struct EventService::Target {
  std::string kind = "Any";
  std::string label;

  // Only "Any" is treated apart; the other kinds all compare the label alone, so "Window" and
  // "Webview" with the label "main" reach the same listeners.
  bool reaches(const std::string& view_label) const { return kind == "Any" || label == view_label; }
};

namespace {

// --- event --------------------------------------------------------------------------------------

// The prefix of the events the shell raises itself.
constexpr std::string_view kShellEvents = "veloran:";

// Compares against plain ASCII ranges, so the result does not depend on the locale and the bytes
// of a non-ASCII character are refused. An empty name is refused too.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The target of an emit_to: {"kind": "Any"}, or a kind with a label.
veloran::Result<EventService::Target, std::string> read_target(const nlohmann::json& args) {
  EventService::Target t;
  const auto it = args.find("target");
  // A missing or null target leaves the default, so such an `emit_to` reaches the same listeners
  // as `emit`.
  if (it == args.end() || it->is_null()) return t;
  // A bare text is shorthand for a label: "main" reads like {"kind": "AnyLabel", "label": "main"}.
  if (it->is_string()) {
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
  // "App" becomes "Any" before a label is asked for; left as it was, `reaches` would compare its
  // empty label and miss the listeners.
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

}  // namespace

std::optional<Folder> folder_named(std::string_view name) {
  static const std::pair<std::string_view, Folder> kNames[] = {
      {"audio", Folder::Audio},
      {"cache", Folder::Cache},
      {"config", Folder::Config},
      {"data", Folder::Data},
      {"localData", Folder::LocalData},
      {"document", Folder::Document},
      {"download", Folder::Download},
      {"picture", Folder::Picture},
      {"public", Folder::Public},
      {"video", Folder::Video},
      {"desktop", Folder::Desktop},
      {"template", Folder::Template},
      {"home", Folder::Home},
      {"temp", Folder::Temp},
      {"runtime", Folder::Runtime},
      {"font", Folder::Font},
      {"executable", Folder::Executable},
      {"appConfig", Folder::AppConfig},
      {"appData", Folder::AppData},
      {"appLocalData", Folder::AppLocalData},
      {"appCache", Folder::AppCache},
      {"appLog", Folder::AppLog},
      {"resource", Folder::Resource},
  };
  for (const auto& [page_name, folder] : kNames) {
    if (name == page_name) return folder;
  }
  return std::nullopt;
}

std::optional<std::string> named_folder(std::string_view name, const Folders& f,
                                        const std::string& id) {
  const auto folder = folder_named(name);
  if (!folder) return std::nullopt;
  return f.find ? f.find(*folder, id) : std::string();
}

namespace {

// Skips entries that are not texts without a word, so `handle` checks the whole list first and
// nothing is dropped.
std::vector<std::string> pieces(const nlohmann::json& args) {
  std::vector<std::string> out;
  const auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return out;
  for (const auto& p : *it) {
    if (p.is_string()) out.push_back(p.get<std::string>());
  }
  return out;
}

class PathService final : public Service {
 public:
  PathService(Folders folders, std::string identifier)
      : folders_(std::move(folders)), identifier_(std::move(identifier)) {}
  std::string_view name() const override { return "path"; }

  bool handle(const Invocation& call, Reply reply) override {
    const std::string& op = call.operation;
    if (op == "join" || op == "resolve") {
      const auto it = call.args.find("paths");
      if (it == call.args.end() || !it->is_array()) {
        reply(unexpected(std::string("argument `paths` must be a list of texts")));
        return true;
      }
      for (const auto& p : *it) {
        if (!p.is_string()) {
          reply(unexpected(std::string("argument `paths` must be a list of texts")));
          return true;
        }
      }
      if (op == "join") {
        reply(nlohmann::json(path::join(pieces(call.args))));
      } else {
        const std::string cwd = folders_.current_dir
                                    ? folders_.current_dir()
                                    : named_folder("home", folders_, identifier_).value_or("");
        reply(nlohmann::json(path::resolve(pieces(call.args), cwd)));
      }
      return true;
    }
    if (op == "resolve_directory") {
      auto dir = args::text(call.args, "directory");
      if (!dir) return reply(unexpected(dir.error())), true;
      const auto base = named_folder(*dir, folders_, identifier_);
      if (!base || base->empty()) {
        reply(unexpected("there is no `" + *dir + "` folder on this desktop"));
        return true;
      }
      const auto sub = args::optional_text(call.args, "path");
      reply(nlohmann::json(sub && !sub->empty() ? path::join({*base, *sub}) : *base));
      return true;
    }
    if (op != "basename" && op != "dirname" && op != "extname" && op != "is_absolute" &&
        op != "normalize") {
      return false;
    }
    auto p = args::text(call.args, "path");
    if (!p) return reply(unexpected(p.error())), true;
    if (op == "basename") {
      reply(nlohmann::json(path::basename(*p, args::optional_text(call.args, "ext"))));
    } else if (op == "dirname") {
      reply(nlohmann::json(path::dirname(*p)));
    } else if (op == "extname") {
      const auto ext = path::extname(*p);
      if (ext) {
        reply(nlohmann::json(*ext));
      } else {
        reply(unexpected("`" + *p + "` has no extension"));
      }
    } else if (op == "is_absolute") {
      reply(nlohmann::json(path::is_absolute(*p)));
    } else {
      reply(nlohmann::json(path::normalize(*p)));
    }
    return true;
  }

 private:
  Folders folders_;
  std::string identifier_;
};

}  // namespace

// --- app: the application's identity as the description gives it ------------------------------

bool AppService::handle(const Invocation& call, Reply reply) {
  const Description& d = description_;
  const std::string& op = call.operation;
  if (op == "name") {
    reply(nlohmann::json(d.package.name));
  } else if (op == "version") {
    reply(nlohmann::json(d.package.version.to_string()));
  } else if (op == "identifier") {
    reply(nlohmann::json(d.identifier));
  } else if (op == "shell_version") {
    reply(nlohmann::json(std::string(kShellVersion)));
  } else if (op == "bundle_type") {
    // The build knows no package format it was installed from; the packages say so themselves.
    reply(nlohmann::json(nullptr));
  } else if (op == "supports_multiple_windows") {
    reply(nlohmann::json(true));
  } else if (op == "register_listener") {
    auto event = args::text(call.args, "event");
    if (!event) return reply(unexpected(event.error())), true;
    // Ids start at 1 and only rise, so an id that was removed is not handed out again to another
    // listener.
    const std::int64_t id = next_id_++;
    listeners_[id] = Listener{*event, call.webview_label};
    reply(nlohmann::json(id));
  } else if (op == "remove_listener") {
    const auto it = call.args.find("id");
    if (it == call.args.end() || !it->is_number_integer()) {
      reply(unexpected(std::string("argument `id` must be a listener id")));
    } else if (listeners_.erase(it->get<std::int64_t>()) == 0) {
      reply(unexpected("no listener with id " + std::to_string(it->get<std::int64_t>())));
    } else {
      reply(nlohmann::json(nullptr));
    }
  } else {
    return false;
  }
  return true;
}

void AppService::forget(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const auto& l) { return l.second.label == webview_label; });
}

std::unique_ptr<Service> path_service(Folders folders, std::string identifier) {
  return std::make_unique<PathService>(std::move(folders), std::move(identifier));
}

bool EventService::handle(const Invocation& call, Reply reply) {
  const std::string& op = call.operation;
  if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") return false;
  auto event = args::text(call.args, "event");
  if (!event) return reply(unexpected(event.error())), true;
  if (!valid_event_name(*event)) {
    reply(unexpected("invalid event name `" + *event + "`: use letters, digits and - / : _ only"));
    return true;
  }
  if ((op == "emit" || op == "emit_to") && event->starts_with(kShellEvents)) {
    reply(unexpected("events named `" + std::string(kShellEvents) + "...` are the shell's own"));
    return true;
  }
  if (op == "listen") {
    const auto handler = call.args.find("handler");
    if (handler == call.args.end() || !handler->is_number_integer()) {
      reply(unexpected(std::string("argument `handler` must be a handler id")));
      return true;
    }
    const std::int64_t id = next_id_++;
    listeners_[id] =
        Listener{*event, call.webview_label, call.document_token, handler->get<std::int64_t>()};
    reply(nlohmann::json(id));
  } else if (op == "unlisten") {
    const auto id = call.args.find("eventId");
    if (id == call.args.end() || !id->is_number_integer()) {
      reply(unexpected(std::string("argument `eventId` must be a listener id")));
      return true;
    }
    // A document stops its own listeners only.
    const auto it = listeners_.find(id->get<std::int64_t>());
    if (it != listeners_.end() && it->second.label == call.webview_label &&
        it->second.document_token == call.document_token) {
      listeners_.erase(it);
    }
    reply(nlohmann::json(nullptr));
  } else {
    auto target =
        op == "emit_to" ? read_target(call.args) : veloran::Result<Target, std::string>(Target{});
    if (!target) return reply(unexpected(target.error())), true;
    const auto payload = call.args.contains("payload") ? call.args["payload"] : nlohmann::json();
    deliver(*event, payload, *target);
    reply(nlohmann::json(nullptr));
  }
  return true;
}

void EventService::forget(std::string_view webview_label) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    // `erase` returns the entry after the removed one; stepping on from the erased iterator would
    // be undefined.
    it = it->second.label == webview_label ? listeners_.erase(it) : std::next(it);
  }
}

// Passes straight to `deliver`, without the name checks that `handle` makes. "Webview" narrows the
// event to listeners under this label.
void EventService::raise(const std::string& webview_label, const std::string& event,
                         const nlohmann::json& payload) {
  deliver(event, payload, Target{"Webview", webview_label});
}

void EventService::deliver(const std::string& event, const nlohmann::json& payload,
                           const Target& target) {
  for (const auto& [id, l] : listeners_) {
    if (l.event != event || !target.reaches(l.label)) continue;
    const nlohmann::json message = {{"event", event}, {"id", id}, {"payload", payload}};
    deliver_(Delivery{l.label, l.document_token, l.handler,
                      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
  }
}

}  // namespace veloran::shell::builtin
