#include "shell/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/fatal.hpp"
#include "core/text.hpp"
#include "shell/builtin/image.hpp"
#include "shell/builtin/menus.hpp"
#include "shell/builtin/tray.hpp"
#include "shell/builtin/window_queries.hpp"
#include "shell/page_scripts.hpp"
#include "veloran/build_config.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {

namespace {

// The scheme of the local origin's "scheme://host".
std::string_view local_scheme_of(std::string_view local_prefix) {
  return local_prefix.substr(0, local_prefix.find(':'));
}

// What the find bar does and shows after `step`.
FindUpdate find_update(const FindInPage& find, FindStep step,
                       FindBarChange bar = FindBarChange::Stays) {
  return {.bar = bar,
          .taken = false,
          .step = step,
          .text = find.text(),
          .marks = false,
          .label = find.label(),
          .no_results = find.no_results(),
          .can_step = find.can_step()};
}

}  // namespace

const Description& App::description() const { return runtime_.description(); }

Runtime::Runtime(Description description, Options options, std::unique_ptr<Platform> platform)
    : description_(std::move(description)),
      options_(std::move(options)),
      platform_(std::move(platform)),
      app_(*this),
      permission_answers_(std::string(build::kWorkspaceOrigin)) {}

Runtime::~Runtime() { stop(); }

// What waits to be written goes to the settings store first; then the windows (their views still
// hold what the services made), then the services, the application's in reverse order of
// registration.
void Runtime::stop() {
  if (settings_ != nullptr) settings_->flush();
  platform_->close_windows();
  windows_.clear();
  while (!options_.services.empty()) options_.services.pop_back();
}

// The platform comes first, because the menu, the dispatcher and the built-in services all ask it
// for something. Each failure ends the start and is returned to the caller, with the steps already
// done left in place for stop.
Result<void> Runtime::start() {
  if (auto up = platform_->start(description_, *this); !up) return up;

  menu_ = default_menu(description_.package.name, platform_->application_name(),
                       platform_->menu_traits());
  platform_->install_menu(menu_);

  authority_ = std::make_unique<permissions::Authority>(description_.permissions);
  std::string call_key;
  // Making the key may throw; the exception is turned into an error result like the other failures
  // here.
  try {
    call_key = bridge::new_call_key();
  } catch (const std::exception& e) {
    return unexpected(Error::platform(e.what()));
  }
  // Services are looked up when a call needs one, so the dispatcher can be made before the
  // built-in ones exist.
  dispatcher_ = std::make_unique<Dispatcher>(
      *authority_, std::move(call_key), platform_->local_prefix(),
      [this](std::string_view name) { return find_service(name); }, options_.trace);

  // Made before the loop below, so the built-in services are there when the application's own are
  // initialized.
  make_builtin_services();
  for (auto& service : options_.services) {
    if (auto ready = service->initialize(app_); !ready) return unexpected(std::move(ready).error());
  }
  return {};
}

// Builds the services in the order of their needs: events and resources first, then the menus,
// then the tray, which takes all three. The raw pointers kept on the way stay valid after the
// moves into builtin_services_, which owns the objects from then on.
void Runtime::make_builtin_services() {
  auto events =
      std::make_unique<builtin::EventService>([this](const builtin::EventService::Delivery& event) {
        // An event for a window that has closed in the meantime is dropped here.
        if (windows_.count(event.webview_label) != 0) platform_->send_event(event);
      });
  events_ = events.get();
  resources_ = std::make_unique<builtin::Resources>();
  const builtin::Folders folders = platform_->folders();

  // The desktop's halves report to the services made after them.
  auto menus = std::make_unique<builtin::MenuService>(
      *resources_, *events_,
      platform_->menu_desktop([this](builtin::Rid rid) { menus_->activate(rid); }), menu_);
  // The callback given to the menu desktop reads menus_ when it is called, not when it is made, so
  // this has to be set before a choice is reported.
  menus_ = menus.get();
  // These callbacks also read their pointers late, and trays_ is set only further down. A choice
  // in a tray's menu goes to the menu service, like one in any other menu.
  builtin::TrayEvents tray_events{
      [this](builtin::Rid rid, const builtin::TrayClick& click) { trays_->clicked(rid, click); },
      [this](builtin::Rid rid) { menus_->activate(rid); }};
  const RgbaImage& app_icon = description_.default_window_icon;
  auto tray = std::make_unique<builtin::TrayService>(
      *resources_, *events_, *menus_, platform_->tray_desktop(std::move(tray_events)),
      std::make_shared<const builtin::Image>(builtin::Image{
          app_icon.width, app_icon.height, {app_icon.rgba.begin(), app_icon.rgba.end()}}));
  trays_ = tray.get();

  auto app = std::make_unique<builtin::AppService>(description_);
  app_service_ = app.get();
  builtin_services_.push_back(std::move(app));
  builtin_services_.push_back(std::move(events));
  builtin_services_.push_back(
      std::make_unique<builtin::WindowService>(platform_->window_desktop()));
  builtin_services_.push_back(
      std::make_unique<builtin::WebviewService>(platform_->window_desktop()));
  builtin_services_.push_back(builtin::path_service(folders, description_.identifier));
  builtin_services_.push_back(std::make_unique<builtin::ImageService>(
      *resources_, platform_->image_decoder(), folders, description_.identifier));
  builtin_services_.push_back(std::move(menus));
  builtin_services_.push_back(std::move(tray));
  builtin_services_.push_back(std::make_unique<builtin::ResourcesService>(*resources_));
}

int Runtime::run() { return platform_->run(); }

// The application's services are searched first, so one that bears a built-in service's name is
// found in its place. Null means that neither list has the name.
Service* Runtime::find_service(std::string_view name) const {
  for (const auto* list : {&options_.services, &builtin_services_}) {
    for (const auto& s : *list) {
      if (s->name() == name) return s.get();
    }
  }
  return nullptr;
}

std::vector<PageScript> Runtime::page_scripts(
    std::string_view label, const std::vector<std::string>& window_scripts) const {
  // The bridge core knows this run's key and the view's labels (a window has one view, of the
  // same label).
  const std::string labels = text::script_string_body(label);
  const std::string core =
      text::fill_template(injected::kBridgeCore, {{"VELORAN_CALL_KEY", dispatcher_->call_key()},
                                                  {"VELORAN_WINDOW_LABEL", labels},
                                                  {"VELORAN_WEBVIEW_LABEL", labels}});
  PageScriptSet set;
  set.channel.push_back({kChannelScriptName, injected::kChannel});
  set.core.push_back({"core", core});
  for (const auto& service : options_.services) {
    for (const auto& s : service->page_scripts()) set.services.push_back(s);
  }
  if (description_.app.global_page_api) set.global_api = description_.page_api_scripts;
  for (const std::string& s : window_scripts) set.window_scripts.push_back({"window", s});
  std::vector<PageScript> out;
  for (const PageScriptSource& s : ordered_page_scripts(set)) {
    out.push_back({std::string(s.name), std::string(s.source)});
  }
  return out;
}

Result<WindowHandle> Runtime::open_window(const WebviewWindowBuilder::Spec& spec) {
  if (windows_.count(spec.label) != 0) {
    return unexpected(Error::exists("a window with label `" + spec.label + "` already exists"));
  }
  WindowRequest request;
  request.label = spec.label;
  request.title = spec.title.value_or(std::string());
  const LogicalSize inner = spec.inner_size.value_or(LogicalSize{800, 600});
  const LogicalSize min = spec.min_inner_size.value_or(LogicalSize{0, 0});
  request.width = inner.width;
  request.height = inner.height;
  request.min_width = min.width;
  request.min_height = min.height;
  request.address = spec.url.address;
  request.scripts = page_scripts(spec.label, spec.scripts);
  read_settings();
  request.zoom = settings_->settings().zoom;

  // Known before the view exists: its first messages may come before open_window returns. Its
  // offline page is headed by the product's name and leads back to the address it opened on.
  windows_.try_emplace(spec.label, permission_answers_,
                       OfflinePage(description_.shown_name(), spec.url.address,
                                   std::string(build::kWorkspaceOrigin)));
  if (auto opened = platform_->open_window(request); !opened) {
    windows_.erase(spec.label);
    return unexpected(std::move(opened).error());
  }
  return WindowHandle{spec.label};
}

// The first activation is the end of launching: the start-up hook runs, once. Later activations
// (a second launch handing over) present the window that is already open.
void Runtime::activated() {
  if (launched_) {
    if (windows_.count("main") != 0) {
      platform_->present("main");
    } else if (!windows_.empty()) {
      platform_->present(windows_.begin()->first);
    }
    return;
  }
  // Set before the hook runs, so an activation that comes during the hook presents a window
  // instead of running the hook again.
  launched_ = true;
  if (auto hooked = options_.setup(app_); !hooked) {
    fatal("Failed to setup app: error encountered during setup hook: " + hooked.error().message);
  }
}

void Runtime::message(std::string_view label, const PageMessage& message, ChannelReply reply) {
  dispatcher_->message(
      message.text,
      [&]() -> std::optional<Sender> {
        const auto it = windows_.find(label);
        if (it == windows_.end()) return std::nullopt;
        return Sender{it->first, it->first, message.document_address, message.document_token};
      },
      std::move(reply));
}

void Runtime::pressed(std::string_view label) {
  if (const auto it = windows_.find(label); it != windows_.end()) {
    it->second.hand_offs.pressed(HandOffGate::Clock::now());
    it->second.prints.pressed(PrintGate::Clock::now());
  }
}

// An address the view cannot show never replaces the page. A mail or phone address the user
// asked for (as browsers do with external handlers: only on the user's own click or key, so that
// no script starts the mail or phone program by itself) goes to the link opener as the committed
// page's own call. The engine does not say which frame navigates, so it also takes a press the
// top-level document saw itself, once per press.
NavigationVerdict Runtime::navigation_requested(std::string_view label,
                                                const NavigationRequest& request) {
  switch (top_level_navigation(request.address, local_scheme_of(platform_->local_prefix()))) {
    case TopLevelNavigation::Load:
      return NavigationVerdict::Load;
    case TopLevelNavigation::HandOff:
      if (const auto it = windows_.find(label);
          request.user_gesture && it != windows_.end() &&
          it->second.hand_offs.take(HandOffGate::Clock::now())) {
        open_for_page(label, request.document_address, request.address);
      }
      break;
    case TopLevelNavigation::Stay:
      break;
  }
  return NavigationVerdict::Refuse;
}

void Runtime::open_for_page(std::string_view label, std::string_view document_address,
                            std::string_view address) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  dispatcher_->call(Sender{it->first, it->first, std::string(document_address)},
                    {"plugin:opener|open_url", nlohmann::json{{"url", std::string(address)}}},
                    [](const std::string&) {});
}

// A request of a window that is gone is denied; the rest are the window's prompts' to settle.
PermissionUpdate Runtime::media_requested(std::string_view label, const MediaRequest& request) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return {{{request.id, false}}, 0, {}};
  PermissionPrompts& prompts = it->second.permissions;
  return prompts.update(
      prompts.request(request.id, asking_origin(request.document_address), request.wants));
}

PermissionUpdate Runtime::media_answered(std::string_view label, bool allowed) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return {};
  PermissionPrompts& prompts = it->second.permissions;
  return prompts.update(prompts.answer(allowed));
}

PermissionUpdate Runtime::media_document_gone(std::string_view label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return {};
  PermissionPrompts& prompts = it->second.permissions;
  return prompts.update(prompts.document_gone());
}

bool Runtime::print_requested(std::string_view label, const PrintRequest& request) {
  const auto it = windows_.find(label);
  return it != windows_.end() && it->second.prints.open(request, PrintGate::Clock::now());
}

void Runtime::print_finished(std::string_view label) {
  if (const auto it = windows_.find(label); it != windows_.end()) {
    it->second.prints.finished(PrintGate::Clock::now());
  }
}

Runtime::Window* Runtime::window(std::string_view label) {
  const auto it = windows_.find(label);
  return it != windows_.end() ? &it->second : nullptr;
}

OfflineAnswer Runtime::load_failed(std::string_view label, std::string_view address,
                                   LoadFailure failure, std::string_view why) {
  Window* w = window(label);
  return w != nullptr ? w->offline.failed(address, failure, why) : OfflineAnswer{};
}

OfflineAnswer Runtime::certificate_refused(std::string_view label, std::string_view address,
                                           CertificateProblems problems) {
  Window* w = window(label);
  return w != nullptr ? w->offline.certificate_refused(address, problems) : OfflineAnswer{};
}

void Runtime::load_started(std::string_view label) {
  if (Window* w = window(label)) w->offline.started();
}

void Runtime::load_finished(std::string_view label) {
  if (Window* w = window(label)) w->offline.finished();
}

OfflineAnswer Runtime::network_changed(std::string_view label, bool available) {
  Window* w = window(label);
  return w != nullptr ? w->offline.network_changed(available) : OfflineAnswer{};
}

// A window the runtime does not know reloads as the key says.
ReloadHow Runtime::reload_requested(std::string_view label, bool bypass_cache) {
  if (const Window* w = window(label)) return w->offline.reload(bypass_cache);
  return bypass_cache ? ReloadHow::ReloadBypassingCache : ReloadHow::Reload;
}

std::optional<CrashReload> Runtime::web_process_ended(std::string_view label, ProcessEnd why) {
  Window* w = window(label);
  if (w == nullptr) return std::nullopt;
  return w->recovery.ended(why, CrashRecovery::Clock::now());
}

void Runtime::reloaded(std::string_view label) {
  if (Window* w = window(label)) w->recovery.reloaded();
}

// A document's listeners, native objects and presses end with it.
void Runtime::document_replaced(std::string_view label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  app_service_->forget(label);
  events_->forget(label);
  resources_->forget(label);
  it->second.hand_offs.reset();
  it->second.prints.reset();
}

void Runtime::window_closed(std::string_view label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // This must come before the erase: document_replaced looks the label up itself and would do
  // nothing for a missing one. It removes no entry from windows_, so the iterator is still good
  // afterwards.
  document_replaced(label);
  windows_.erase(it);
}

// The settings are read once, when the first window opens: a store that cannot be used gives the
// defaults and one warning. A test build says each write.
void Runtime::read_settings() {
  if (settings_ != nullptr) return;
  settings_ = std::make_unique<KeptSettings>(
      platform_->settings_store(),
      KeptSettings::Reports{.warning = [this](const std::string& line) { platform_->warn(line); },
                            .written =
                                [](const std::string& line) {
                                  if (build::kTestBuild) std::fprintf(stderr, "%s\n", line.c_str());
                                }});
}

double Runtime::set_zoom(double level) {
  const auto now = SettingsWrites::Clock::now();
  if (const auto due = settings_->set_zoom(level, now)) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    platform_->write_settings_after(std::max(wait, std::chrono::milliseconds(0)));
  }
  return level;
}

std::optional<double> Runtime::zoom_by(int steps) {
  if (steps == 0) return std::nullopt;
  return set_zoom(zoom_after_steps(steps, settings_->settings().zoom));
}

// A zoom key's level is shown even when it stays (at the largest or smallest step), as browsers
// do.
std::optional<double> Runtime::zoom_command(std::string_view label, ViewCommand command) {
  if (windows_.count(label) == 0) return std::nullopt;
  switch (command) {
    case ViewCommand::ZoomIn:
    case ViewCommand::ZoomOut:
    case ViewCommand::ZoomReset:
      return set_zoom(zoom_after(command, settings_->settings().zoom));
    default:
      return std::nullopt;
  }
}

void Runtime::wheel_turned(std::string_view label, bool ctrl, double delta, ScrollUnit unit) {
  if (Window* w = window(label)) w->wheel.turned(ctrl, delta, unit);
}

void Runtime::wheel_ended(std::string_view label) {
  if (Window* w = window(label)) w->wheel.ended();
}

std::optional<double> Runtime::wheel_answered(std::string_view label, bool left_alone) {
  Window* w = window(label);
  return w != nullptr ? zoom_by(w->wheel.answered(left_alone)) : std::nullopt;
}

std::optional<double> Runtime::wheel_unused(std::string_view label) {
  Window* w = window(label);
  return w != nullptr ? zoom_by(w->wheel.unused()) : std::nullopt;
}

void Runtime::settings_due() {
  if (settings_ != nullptr) settings_->flush();
}

// Find in page: each window's bar, as FindInPage decides it. A window that is gone shows and
// asks nothing.

FindInPage* Runtime::find_of(std::string_view label) {
  Window* w = window(label);
  return w != nullptr ? &w->find : nullptr;
}

// Opened, an open bar only takes the focus again.
FindUpdate Runtime::find_opened(std::string_view label, std::string_view text) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  if (find->showing()) return find_update(*find, FindStep::None);
  return find_update(*find, find->show(std::string(text)), FindBarChange::Opens);
}

FindUpdate Runtime::find_closed(std::string_view label) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  if (!find->showing()) return find_update(*find, FindStep::None);
  return find_update(*find, find->hide(), FindBarChange::Closes);
}

FindUpdate Runtime::find_typed(std::string_view label, std::string_view text) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  return find_update(*find, find->typed(std::string(text)));
}

// Ctrl+G with the bar closed opens it on the text it had, as browsers do.
FindUpdate Runtime::find_key(std::string_view label, FindKey key, bool shift) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  const FindBarDoes does = find_bar_key(key, shift);
  FindUpdate update;
  if (does == FindBarDoes::Nothing) return find_update(*find, FindStep::None);
  if (does == FindBarDoes::Close) {
    update = find_closed(label);
  } else if (key == FindKey::Again && !find->showing()) {
    update = find_update(*find, find->show(find->text()), FindBarChange::Opens);
  } else {
    update = find_stepped(label, does == FindBarDoes::Next);
  }
  update.taken = true;
  return update;
}

FindUpdate Runtime::find_stepped(std::string_view label, bool forward) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  return find_update(*find, forward ? find->next() : find->previous());
}

FindUpdate Runtime::find_answered(std::string_view label, const FindAnswer& answer) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  const bool marks = find->answered(answer);
  FindUpdate update = find_update(*find, FindStep::None);
  update.marks = marks;
  return update;
}

FindUpdate Runtime::find_loaded(std::string_view label) {
  FindInPage* find = find_of(label);
  if (find == nullptr) return {};
  return find_update(*find, find->loaded());
}

void Runtime::find_document_gone(std::string_view label) {
  if (FindInPage* find = find_of(label)) find->forget_answers();
}

bool Runtime::find_marks_sent(std::string_view label) {
  const FindInPage* find = find_of(label);
  return find != nullptr && find->marks_follow();
}

}  // namespace veloran::shell
