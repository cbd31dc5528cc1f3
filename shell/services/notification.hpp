#pragma once
// The notification service as pages see it: the permission questions (always granted), the
// options of a send read strictly, the page's answer before anything goes to the desktop, and
// what waits while the desktop finds out how to show notifications. A click on one brings the
// main window to the front; pages never see it. The desktop delivers (`NotificationDesktop`).
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/service.hpp"
#include "shell/services/notification_request.hpp"

namespace veloran::shell {

// Sends wait while the desktop finds out its way out; a page that sends more in that time loses
// the rest.
inline constexpr std::size_t kMaxWaitingNotifications = 1024;

// What the desktop tells the notification service.
class NotificationEvents {
 public:
  // The desktop can show notifications now (again): what waits goes out.
  virtual void ready() = 0;
  // The desktop has nobody to show them: what waits is dropped.
  virtual void unavailable() = 0;
  // The user clicked one of this application's notifications.
  virtual void clicked() = 0;

 protected:
  ~NotificationEvents() = default;
};

// What only the desktop can do with notifications.
class NotificationDesktop {
 public:
  enum class Way {
    none,   // no way out at all: a send is dropped
    later,  // being found out: sends wait until the desktop says `ready` (or `unavailable`)
    now,    // `show` delivers
  };
  virtual ~NotificationDesktop() = default;
  // How a notification would leave now; asking may start finding it out.
  virtual Way way() = 0;
  // Delivers one notification, fire and forget; called only while `way` says `now`.
  virtual void show(const NotificationRequest& request) = 0;
  // Brings the open window `label` to the front; false when there is none.
  virtual bool present(std::string_view window_label) = 0;
};

class NotificationService final : public Service, public NotificationEvents {
 public:
  // Makes the desktop, which reports to `events` (the service) while it lives.
  using MakeDesktop = std::function<std::unique_ptr<NotificationDesktop>(NotificationEvents&)>;
  // The same once the application is built, which the desktop may need.
  using MakeDesktopFor =
      std::function<std::unique_ptr<NotificationDesktop>(App&, NotificationEvents&)>;

  // With `trace`, a click that presents the main window is written to stderr.
  NotificationService(MakeDesktop make, bool trace);
  NotificationService(MakeDesktopFor make, bool trace);

  std::string_view name() const override { return "notification"; }
  std::vector<PageScriptSource> page_scripts() const override;
  Result<void> initialize(App& app) override;
  bool handle(const Invocation& call, Reply reply) override;

  void ready() override;
  void unavailable() override;
  void clicked() override;

 private:
  void send(NotificationRequest request);
  void show_waiting();

  MakeDesktopFor make_;
  bool trace_;
  std::unique_ptr<NotificationDesktop> desktop_;
  std::deque<NotificationRequest> waiting_;
};

}  // namespace veloran::shell
