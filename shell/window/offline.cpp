/*
 * Turns the reported course of a view's loads into answers: show the offline page, load the
 * address again, or do nothing. A failure builds the page and sets pending_; the next started()
 * turns that into showing_, on which network_changed() and reload() depend. The failure count
 * survives the offline page's own load, so the back-off goes on from one retry to the next. The
 * events must be reported in the order they happen.
 */
#include "shell/window/offline.hpp"

#include <utility>

#include "core/backoff.hpp"
#include "core/text.hpp"
#include "core/workspace_origin.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {
std::string offline_page_html(const OfflinePageTexts& texts) {
  return text::fill_template(injected::kOfflinePage,
                             {{"TITLE", text::markup_escaped(texts.title)},
                              {"MESSAGE", text::markup_escaped(texts.message)},
                              {"DELAY", std::to_string(texts.delay)},
                              {"RETRY", texts.retry ? "true" : "false"},
                              {"BUTTON", text::markup_escaped(texts.button)},
                              {"ADDRESS", "\"" + text::script_string_body(texts.address) + "\""}});
}

OfflinePage::OfflinePage(std::string title, std::string home, std::string workspace)
    : title_(std::move(title)), home_(std::move(home)), workspace_(std::move(workspace)) {}

// Only the workspace is tried again, by itself and when the network returns. A page elsewhere
// that fails gets a plain page that names it and leads back to the window's own address.
OfflineAnswer OfflinePage::show(std::string_view address, const std::string& why) {
  const bool workspace = is_on_origin(address, workspace_);
  OfflineAnswer answer;
  answer.kind = OfflineAnswer::Kind::ShowPage;
  OfflinePageTexts& t = answer.texts;
  t.title = title_;
  if (workspace) {
    // Counted before the delay is worked out, so the first failure asks for backoff_seconds(1).
    ++failures_;
    t.message = "The workspace could not be reached at " + std::string(address) + ": " + why;
    t.delay = backoff_seconds(failures_);
    t.retry = true;
    t.button = "Retry";
    t.address = address;
    answer.note = "offline: attempt " + std::to_string(failures_) + ", next in " +
                  std::to_string(t.delay) + "s: " + t.message;
  } else {
    // The delay stays 0 and retry false, and failures_ is left alone: a page elsewhere does not
    // lengthen the workspace's back-off.
    t.message = "The page at " + std::string(address) + " could not be loaded: " + why;
    t.button = "Back to " + title_;
    t.address = home_;
    answer.note = "offline: not retried: " + t.message;
  }
  answer.html = offline_page_html(t);
  pending_ = true;
  retrying_ = workspace;
  return answer;
}

OfflineAnswer OfflinePage::failed(std::string_view address, LoadFailure failure,
                                  std::string_view why) {
  // Set for an abandoned load too, so that the finished() which follows it does not reset
  // failures_.
  load_failed_ = true;
  if (showing_ || failure != LoadFailure::Unreachable) return {};
  return show(address, std::string(why));
}

OfflineAnswer OfflinePage::certificate_refused(std::string_view address,
                                               CertificateProblems problems) {
  load_failed_ = true;
  // The gravest of them is named.
  std::string why = "it is not trusted";
  // Each later test overwrites the one before: a certificate both expired and revoked is reported
  // as revoked.
  if (problems.expired) why = "it has expired";
  if (problems.other_site) why = "it belongs to another site";
  if (problems.not_yet_valid) why = "it is not valid yet";
  if (problems.revoked) why = "it has been revoked";
  return show(address, "its security certificate was refused because " + why +
                           ". The connection is not safe, so nothing was loaded.");
}

void OfflinePage::started() {
  // pending_ is used up by the first load to start after show(), so the load after that counts as
  // an ordinary one again.
  showing_ = std::exchange(pending_, false);
  load_failed_ = false;
}

void OfflinePage::finished() {
  if (!showing_ && !load_failed_) failures_ = 0;  // a real page is in
}

OfflineAnswer OfflinePage::network_changed(bool available) {
  if (!available || !showing_ || !retrying_) return {};
  OfflineAnswer answer;
  answer.kind = OfflineAnswer::Kind::LoadShown;
  return answer;
}

ReloadHow OfflinePage::reload(bool bypass_cache) const {
  // The cache choice makes no difference here, as the shown address is loaded again either way.
  if (showing_) return ReloadHow::LoadShownAgain;
  return bypass_cache ? ReloadHow::ReloadBypassingCache : ReloadHow::Reload;
}

}  // namespace veloran::shell
