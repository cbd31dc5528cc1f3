#pragma once
// The seam between the runtime and a back end. A back end implements Platform (the run loop,
// windows with a web view, each document's channel, what only the desktop knows) and reports
// what happens in them through PlatformEvents; the runtime (shell/runtime.hpp) makes every
// decision. Everything here is plain values: no toolkit type crosses it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/description.hpp"
#include "shell/bridge.hpp"
#include "shell/builtin/builtin.hpp"
#include "shell/builtin/image.hpp"
#include "shell/builtin/menus.hpp"
#include "shell/builtin/tray.hpp"
#include "shell/builtin/window_queries.hpp"
#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/services/notification.hpp"
#include "shell/services/opener.hpp"
#include "shell/window/find_in_page.hpp"
#include "shell/window/navigation.hpp"
#include "shell/window/offline.hpp"
#include "shell/window/permission_prompt.hpp"
#include "shell/window/print_gate.hpp"
#include "shell/window/recovery.hpp"
#include "shell/window/settings.hpp"
#include "shell/window/view_keys.hpp"
#include "shell/window/zoom.hpp"

namespace veloran::shell {

// One message a document's script sent over its channel: the token and committed address of
// that document, as the back end's channel recorded them, and the call's text.
struct PageMessage {
  std::string document_token;
  std::string document_address;
  std::string text;
};

// The one answer to a PageMessage, sent back on the channel it came by.
using ChannelReply = std::function<void(const std::string&)>;

// What a back end reports, on the main thread, about the windows the runtime asked for (named by
// their labels).
class PlatformEvents {
 public:
  virtual ~PlatformEvents() = default;

  // The application was activated: the first time when launching has finished, later when a
  // second launch handed over.
  virtual void activated() = 0;
  virtual void message(std::string_view label, const PageMessage& message, ChannelReply reply) = 0;
  // The top-level document of `label` saw the user press a key or a pointer button.
  virtual void pressed(std::string_view label) = 0;
  // The top-level frame of `label` is about to navigate (its committed address, whether the user
  // started it, where to): whether the view goes ahead. One it does not is simply not made, and
  // the page stays.
  virtual NavigationVerdict navigation_requested(std::string_view label,
                                                 const NavigationRequest& request) = 0;
  // Hands `address` to the link opener as the call of the document of `label` committed at
  // `document_address`: the shell acting on a page's behalf (a menu or notice choice), under
  // the same permission and scope checks as the page's own call, with the answer dropped.
  virtual void open_for_page(std::string_view label, std::string_view document_address,
                             std::string_view address) = 0;
  // The page of `label` asks for the camera, the microphone, the screen or the location; the
  // user answers the question shown; the document that asked is gone (another one committed, or
  // its web process died). Each answer says which requests are settled, and how, and what the
  // window asks now.
  virtual PermissionUpdate media_requested(std::string_view label, const MediaRequest& request) = 0;
  virtual PermissionUpdate media_answered(std::string_view label, bool allowed) = 0;
  virtual PermissionUpdate media_document_gone(std::string_view label) = 0;
  // The view of `label` wants the print dialog, for `request`: whether it opens. Once it has
  // opened, print_finished follows when it has closed and what it printed is done.
  virtual bool print_requested(std::string_view label, const PrintRequest& request) = 0;
  virtual void print_finished(std::string_view label) = 0;
  // The loads of the view of `label`, in the order they happen: one failed for `failure` (the
  // engine's message: `why`), or was stopped because its server's certificate was refused; one
  // started (the offline page's own too); the current one finished (after a failure too); the
  // desktop says whether the network can be reached now. Each answer is the view's to carry out
  // (shell/window/offline.hpp): nothing, the offline page in place of the failed load, or the
  // shown address loaded again. A window the runtime does not know gets no answer (None).
  virtual OfflineAnswer load_failed(std::string_view label, std::string_view address,
                                    LoadFailure failure, std::string_view why) = 0;
  virtual OfflineAnswer certificate_refused(std::string_view label, std::string_view address,
                                            CertificateProblems problems) = 0;
  virtual void load_started(std::string_view label) = 0;
  virtual void load_finished(std::string_view label) = 0;
  virtual OfflineAnswer network_changed(std::string_view label, bool available) = 0;
  // A reload key in the window `label`: how the view carries it out.
  virtual ReloadHow reload_requested(std::string_view label, bool bypass_cache) = 0;
  // The web process of the view of `label` ended: the reload that brings the page back, on a
  // timer of the back end's in place of any it had, or none (shell/window/recovery.hpp). Once
  // that timer ran out and the view reloaded, `reloaded`.
  virtual std::optional<CrashReload> web_process_ended(std::string_view label, ProcessEnd why) = 0;
  virtual void reloaded(std::string_view label) = 0;
  // The view of `label` committed a new document; `closed` once its window is gone.
  virtual void document_replaced(std::string_view label) = 0;
  virtual void window_closed(std::string_view label) = 0;

  // Find in page, in the bar above the page of `label`: the runtime keeps what it looks for and
  // what it shows. The back end reports what the user does there and the page's side's answers;
  // each update says whether the bar opens or closes, what it shows and what the page's side is
  // asked. The bar was opened (Ctrl+F), `text` in its entry; it was closed (its close button);
  // the entry's text changed; a key (FindKey) in the entry or, for Ctrl+G, anywhere in the
  // window: with the bar closed Ctrl+G opens it on the last search. The previous and next
  // buttons, and Ctrl+G and Ctrl+Shift+G in the entry, step back and on.
  virtual FindUpdate find_opened(std::string_view label, std::string_view text) = 0;
  virtual FindUpdate find_closed(std::string_view label) = 0;
  virtual FindUpdate find_typed(std::string_view label, std::string_view text) = 0;
  virtual FindUpdate find_key(std::string_view label, FindKey key, bool shift) = 0;
  virtual FindUpdate find_stepped(std::string_view label, bool forward) = 0;
  // The page's side answered a step asked; a new document finished loading; the document
  // searched is gone (another one committed, or its web process died), so the answers still on
  // their way will not come.
  virtual FindUpdate find_answered(std::string_view label, const FindAnswer& answer) = 0;
  virtual FindUpdate find_loaded(std::string_view label) = 0;
  virtual void find_document_gone(std::string_view label) = 0;
  // The page's side sent marks by itself (its page scrolled, its viewport changed size): whether
  // they are drawn.
  virtual bool find_marks_sent(std::string_view label) = 0;

  // Page zoom: one level for every view of the application. A zoom key of the window `label`;
  // a turn of the wheel over its view before the page has it (each turn once), the end of a
  // gesture, the page's answer to the Ctrl+wheel turns so far, a Ctrl+wheel turn the engine did
  // not use (no document answered it). An answer that is a level is shown in every view and
  // said in the window of `label`; none: nothing zooms.
  virtual std::optional<double> zoom_command(std::string_view label, ViewCommand command) = 0;
  virtual void wheel_turned(std::string_view label, bool ctrl, double delta, ScrollUnit unit) = 0;
  virtual void wheel_ended(std::string_view label) = 0;
  virtual std::optional<double> wheel_answered(std::string_view label, bool left_alone) = 0;
  virtual std::optional<double> wheel_unused(std::string_view label) = 0;
  // The time Platform::write_settings_after named has come.
  virtual void settings_due() = 0;
};

// A script of a page, its text filled in for one web view.
struct PageScript {
  std::string name;  // for diagnostics: the file it came from
  std::string source;
};

// A window with one web view, as the runtime asks for it.
struct WindowRequest {
  std::string label;
  std::string title;
  double width = 800, height = 600;  // of the content, logical pixels
  double min_width = 0, min_height = 0;
  std::string address;              // absolute, where the view starts
  double zoom = kDefaultZoom;       // the page zoom the view starts with
  std::vector<PageScript> scripts;  // at the start of every top-level document, in order
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Brings the toolkit up for the application `description` (which outlives the platform) and
  // registers it as the single instance of its identifier; `events` hears what follows. Fails
  // when the desktop cannot be reached (no display) or does not take the identifier.
  virtual Result<void> start(const Description& description, PlatformEvents& events) = 0;

  // The application's name as the desktop shows it, and how its menus are laid out there.
  virtual std::string application_name() const = 0;
  virtual DesktopMenuTraits menu_traits() const = 0;
  // The application menu, and the keys of its items in every window.
  virtual void install_menu(const std::vector<Submenu>& menu) = 0;

  // Where the local origin's pages are ("scheme://host"): its documents call as the local page.
  virtual std::string_view local_prefix() const = 0;

  virtual Result<void> open_window(const WindowRequest& request) = 0;
  virtual void present(std::string_view label) = 0;
  // Hands `event` to the document whose token it names, on that document's own channel: dropped
  // unless that document is still the one the view shows.
  virtual void send_event(const builtin::EventService::Delivery& event) = 0;

  // What the built-in services cannot know themselves.
  virtual builtin::Folders folders() const = 0;
  virtual builtin::Decode image_decoder() const = 0;
  virtual std::unique_ptr<builtin::MenuDesktop> menu_desktop(
      std::function<void(builtin::Rid)> chose) = 0;
  virtual std::unique_ptr<builtin::TrayDesktop> tray_desktop(builtin::TrayEvents events) = 0;
  // The facts the window and web view queries answer with (one desktop for each service).
  virtual std::unique_ptr<builtin::WindowDesktop> window_desktop() = 0;
  // The link opener's and the notification service's halves.
  virtual std::unique_ptr<Launcher> launcher() = 0;
  virtual std::unique_ptr<NotificationDesktop> notification_desktop(NotificationEvents& events) = 0;
  // Where the application's settings are kept between runs (KeptSettings reads and writes them
  // there), once start() has named the application.
  virtual std::unique_ptr<SettingsStore> settings_store() = 0;
  // Calls PlatformEvents::settings_due once `after` has passed, in place of the call asked for
  // before (one timer, for the write of changed settings).
  virtual void write_settings_after(std::chrono::milliseconds after) = 0;
  // A line for the user's log: what the application could not use or do, and what it did instead.
  virtual void warn(const std::string& line) = 0;

  // Runs the loop until the application quits or its last window closes; its exit status.
  virtual int run() = 0;
  // Closes what is still open, after the loop ended.
  virtual void close_windows() = 0;
};

// The back end this program is linked with.
std::unique_ptr<Platform> make_platform();

}  // namespace veloran::shell
