#pragma once
// The runtime: everything the application does between its back end and its services. It owns
// the description, the permission authority, this run's call key and the dispatcher, the native
// objects pages made, the events and the services; it builds and starts them in order, assembles
// each window's page scripts, finds who sent a call and answers it. The back end behind Platform
// only moves messages and makes toolkit calls.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/description.hpp"
#include "core/permissions/permissions.hpp"
#include "shell/application.hpp"
#include "shell/builtin/builtin.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/dispatch.hpp"
#include "shell/platform.hpp"
#include "shell/window.hpp"
#include "shell/window/find_in_page.hpp"
#include "shell/window/navigation.hpp"
#include "shell/window/offline.hpp"
#include "shell/window/permission_prompt.hpp"
#include "shell/window/print_gate.hpp"
#include "shell/window/recovery.hpp"
#include "shell/window/settings.hpp"
#include "shell/window/zoom.hpp"

namespace veloran::shell {

namespace builtin {
class MenuService;
class TrayService;
}  // namespace builtin

class Runtime final : public PlatformEvents {
 public:
  struct Options {
    std::vector<std::unique_ptr<Service>> services;  // the application's, in registration order
    SetupHook setup;
    bool trace = false;  // every permission decision on stderr
  };

  Runtime(Description description, Options options, std::unique_ptr<Platform> platform);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime() override;

  // In this order: the platform comes up, the default menu is made and installed, the authority
  // takes over the description's list, this run's call key is made, then the shell's own services
  // and the application's, each initialised in registration order. Fails with the first error.
  Result<void> start();

  // The run loop; the exit status of the loop.
  int run();
  // Closes the windows, then drops the application's services, the last registered first.
  void stop();

  const Description& description() const { return description_; }
  const permissions::Authority& authority() const { return *authority_; }
  Platform& platform() { return *platform_; }

  // Opens a window with its web view (same label) on `spec`; fails when the label is taken.
  Result<WindowHandle> open_window(const WebviewWindowBuilder::Spec& spec);

  Service* find_service(std::string_view name) const;

  // PlatformEvents
  void activated() override;
  void message(std::string_view label, const PageMessage& message, ChannelReply reply) override;
  void pressed(std::string_view label) override;
  NavigationVerdict navigation_requested(std::string_view label,
                                         const NavigationRequest& request) override;
  void open_for_page(std::string_view label, std::string_view document_address,
                     std::string_view address) override;
  PermissionUpdate media_requested(std::string_view label, const MediaRequest& request) override;
  PermissionUpdate media_answered(std::string_view label, bool allowed) override;
  PermissionUpdate media_document_gone(std::string_view label) override;
  bool print_requested(std::string_view label, const PrintRequest& request) override;
  void print_finished(std::string_view label) override;
  OfflineAnswer load_failed(std::string_view label, std::string_view address, LoadFailure failure,
                            std::string_view why) override;
  OfflineAnswer certificate_refused(std::string_view label, std::string_view address,
                                    CertificateProblems problems) override;
  void load_started(std::string_view label) override;
  void load_finished(std::string_view label) override;
  OfflineAnswer network_changed(std::string_view label, bool available) override;
  ReloadHow reload_requested(std::string_view label, bool bypass_cache) override;
  std::optional<CrashReload> web_process_ended(std::string_view label, ProcessEnd why) override;
  void reloaded(std::string_view label) override;
  void document_replaced(std::string_view label) override;
  void window_closed(std::string_view label) override;
  std::optional<double> zoom_command(std::string_view label, ViewCommand command) override;
  void wheel_turned(std::string_view label, bool ctrl, double delta, ScrollUnit unit) override;
  void wheel_ended(std::string_view label) override;
  std::optional<double> wheel_answered(std::string_view label, bool left_alone) override;
  std::optional<double> wheel_unused(std::string_view label) override;
  void settings_due() override;

  // PlatformEvents: find in page
  FindUpdate find_opened(std::string_view label, std::string_view text) override;
  FindUpdate find_closed(std::string_view label) override;
  FindUpdate find_typed(std::string_view label, std::string_view text) override;
  FindUpdate find_key(std::string_view label, FindKey key, bool shift) override;
  FindUpdate find_stepped(std::string_view label, bool forward) override;
  FindUpdate find_answered(std::string_view label, const FindAnswer& answer) override;
  FindUpdate find_loaded(std::string_view label) override;
  void find_document_gone(std::string_view label) override;
  bool find_marks_sent(std::string_view label) override;

 private:
  struct Window {
    Window(PermissionAnswers& answers, OfflinePage offline_page)
        : permissions(answers), offline(std::move(offline_page)) {}
    HandOffGate hand_offs;  // presses of the current top-level document
    PrintGate prints;       // the same presses, for the print dialog, and whether it is open
    PermissionPrompts permissions;  // its page's media requests that wait for the user
    OfflinePage offline;            // what its view shows when a load fails
    CrashRecovery recovery;         // how its view comes back when its web process dies
    FindInPage find;                // its find bar: open or not, what it looks for and shows
    PageFirstWheel wheel;           // the Ctrl+wheel turns its page has not answered yet
  };

  // The window `label`, or none when the runtime knows no window of that name.
  Window* window(std::string_view label);

  void make_builtin_services();
  // The scripts of every top-level document of the web view `label`, in their fixed order: the
  // document's channel, the bridge core with this run's key and the labels, the services'
  // scripts, the page API when the description asks for it, the window's own.
  std::vector<PageScript> page_scripts(std::string_view label,
                                       const std::vector<std::string>& window_scripts) const;
  // The find bar of the window `label`, none once it is gone.
  FindInPage* find_of(std::string_view label);

  Description description_;
  Options options_;
  std::unique_ptr<Platform> platform_;
  App app_;
  std::vector<Submenu> menu_;
  // The user's answers to the windows' media questions, for this run.
  PermissionAnswers permission_answers_;
  std::unique_ptr<permissions::Authority> authority_;
  std::unique_ptr<Dispatcher> dispatcher_;
  // The native objects pages made, which some of the shell's own services keep (so it goes
  // after them).
  std::unique_ptr<builtin::Resources> resources_;
  std::vector<std::unique_ptr<Service>> builtin_services_;
  builtin::AppService* app_service_ = nullptr;
  builtin::EventService* events_ = nullptr;
  builtin::MenuService* menus_ = nullptr;
  builtin::TrayService* trays_ = nullptr;
  std::map<std::string, Window, std::less<>> windows_;
  bool launched_ = false;

  // Page zoom. The application's one level, in its settings (read from the platform's store
  // when the first window opens); each window's Ctrl+wheel turns.
  void read_settings();
  // The application's level is now `level`, written when the changes pause; the level, for the
  // back end to show in every view.
  double set_zoom(double level);
  std::optional<double> zoom_by(int steps);
  std::unique_ptr<KeptSettings> settings_;
};

}  // namespace veloran::shell
