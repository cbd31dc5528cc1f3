#pragma once
// The window shell's built-in services as far as they do not depend on the toolkit: app (the
// application's identity), path (path texts and the application's and user's folders) and event
// (named events between documents). A back end gives each what only the desktop knows, when it
// creates them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/description.hpp"
#include "shell/folders.hpp"
#include "shell/service.hpp"

namespace veloran::shell::builtin {

// The application's identity as the description gives it, and the application-level events
// (such as a mobile back button) that documents listen to. The desktop raises none of them, so a
// listener only records the wish; it belongs to the web view that registered it and goes with its
// document.
class AppService final : public Service {
 public:
  explicit AppService(const Description& description) : description_(description) {}
  std::string_view name() const override { return "app"; }
  bool handle(const Invocation& call, Reply reply) override;

  // The document of `webview_label` was replaced, or its window closed.
  void forget(std::string_view webview_label);

 private:
  struct Listener {
    std::string event;
    std::string label;
  };
  const Description& description_;
  std::map<std::int64_t, Listener> listeners_;
  std::int64_t next_id_ = 1;
};

using shell::Folder;
using shell::Folders;

// The folder a page names ("appData", "download", ...), or nothing for no such name.
std::optional<Folder> folder_named(std::string_view name);

std::unique_ptr<Service> path_service(Folders folders, std::string identifier);

// The folder a page names ("appData", "download", ...) for the application `identifier`, or
// nothing when there is no such name or this desktop has no such folder.
std::optional<std::string> named_folder(std::string_view name, const Folders& folders,
                                        const std::string& identifier);

// Events: documents listen by name and emit to each other. Listeners belong to the document that
// registered them (by its web view's label and its document token) and go when that document
// does; an event is sent to that document alone, which is how the back end must hand it over.
class EventService final : public Service {
 public:
  // One event for one listener: for the document holding `document_token` in the web view
  // `webview_label`, the page-side handler `handler`, the event as JSON text.
  struct Delivery {
    std::string webview_label;
    std::string document_token;
    std::int64_t handler = 0;
    std::string message;
  };
  using Deliver = std::function<void(const Delivery&)>;

  explicit EventService(Deliver deliver) : deliver_(std::move(deliver)) {}
  std::string_view name() const override { return "event"; }
  bool handle(const Invocation& call, Reply reply) override;

  // The document of `webview_label` was replaced, or its window closed.
  void forget(std::string_view webview_label);

  // Hands an event the shell raises itself (a menu choice, a click on a tray icon) to the
  // listeners of the document of `webview_label`. Events named "veloran:..." are the shell's:
  // pages may listen to them but not emit them.
  void raise(const std::string& webview_label, const std::string& event,
             const nlohmann::json& payload);

  // Which web views an emit reaches.
  struct Target;

 private:
  struct Listener {
    std::string event;
    std::string label;           // the listening document's web view
    std::string document_token;  // and its token
    std::int64_t handler;        // the page-side handler id
  };
  void deliver(const std::string& event, const nlohmann::json& payload, const Target& target);

  Deliver deliver_;
  std::map<std::int64_t, Listener> listeners_;
  std::int64_t next_id_ = 1;
};

}  // namespace veloran::shell::builtin
