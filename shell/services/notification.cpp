/*
 * Answers pages' notification calls and passes accepted sends to the desktop through one queue. A
 * send leaves at once when the desktop's way is now; otherwise it stays until ready() flushes the
 * queue or unavailable() empties it. The desktop is made in one constructor or in initialize, and
 * has to exist before the first send.
 */
#include "shell/services/notification.hpp"

#include <cstdio>
#include <utility>

#include "veloran/shell_injected.hpp"

namespace veloran::shell {

NotificationService::NotificationService(MakeDesktop make, bool trace) : trace_(trace) {
  // Runs after the members are initialised, so a desktop that reports ready or unavailable while
  // being made finds an empty queue.
  desktop_ = make(*this);
}

NotificationService::NotificationService(MakeDesktopFor make, bool trace)
    : make_(std::move(make)), trace_(trace) {}

std::vector<PageScriptSource> NotificationService::page_scripts() const {
  return {{"notification.js", injected::kNotificationScript}};
}

Result<void> NotificationService::initialize(App& app) {
  if (make_) desktop_ = make_(app, *this);
  return {};
}

bool NotificationService::handle(const Invocation& call, Reply reply) {
  if (call.operation == "is_permission_granted") {
    reply(nlohmann::json(true));
  } else if (call.operation == "request_permission") {
    reply(nlohmann::json("granted"));
  } else if (call.operation == "notify") {
    auto request = read_notification_options(call.args);
    if (!request) {
      reply(unexpected(request.error()));
      return true;
    }
    // The page has its answer first: what becomes of the notification is the desktop's affair.
    reply(nlohmann::json(nullptr));
    send(std::move(*request));
  } else {
    return false;
  }
  return true;
}

void NotificationService::send(NotificationRequest request) {
  const auto way = desktop_->way();
  if (way == NotificationDesktop::Way::none) return;
  // A full queue drops the newcomer, not the oldest: with 1024 waiting, the next send is lost,
  // though its page was already answered null.
  if (waiting_.size() >= kMaxWaitingNotifications) return;
  // Queued even when it can go now, so that earlier sends are shown first.
  waiting_.push_back(std::move(request));
  if (way == NotificationDesktop::Way::now) show_waiting();
}

void NotificationService::ready() {
  if (waiting_.empty()) return;
  // Still not known: the desktop says `ready` again once it is.
  if (desktop_->way() == NotificationDesktop::Way::now) show_waiting();
}

void NotificationService::show_waiting() {
  // An entry is removed only after show returns, because show works on a reference into the queue.
  for (; !waiting_.empty(); waiting_.pop_front()) desktop_->show(waiting_.front());
}

void NotificationService::unavailable() { waiting_.clear(); }

void NotificationService::clicked() {
  if (!desktop_->present("main")) return;
  if (trace_) std::fprintf(stderr, "notification: activated, presenting the window main\n");
}

}  // namespace veloran::shell
