#pragma once
// What a window shows when its page cannot be loaded at all: the application's own offline page,
// which names the address and says what failed. For the workspace it tries again by itself, with
// back-off (the page counts the seconds down and loads the address again), and as soon as the
// desktop reports that the network is back; a page elsewhere is not retried, and the page leads
// back to the window's own address instead. A certificate error is shown as such and never
// bypassed.
//
// The back end reports what its view's loads do, in the order they happen, and carries out the
// answers: it shows the page's text in place of the failed load (under the failed address, so
// that loading "the shown address" tries it again) or loads the shown address again.
#include <string>
#include <string_view>

namespace veloran::shell {

// Why a load ended without a page.
enum class LoadFailure {
  Abandoned,    // the user or the page gave up on it, or the shell refused it (a download, a new
                // window, media the view plays itself): nothing to recover from
  Unreachable,  // the address could not be loaded
};

// What the engine found wrong with a server's certificate; any number of them at once.
struct CertificateProblems {
  bool expired = false;
  bool other_site = false;  // issued for another name
  bool not_yet_valid = false;
  bool revoked = false;
};

// The offline page's blanks, as its template (shell/injected/offline.html) takes them.
struct OfflinePageTexts {
  std::string title;    // the product's name, which heads the page
  std::string message;  // what failed, naming the address
  int delay = 0;        // seconds before the page tries again by itself (0 when it does not)
  bool retry = false;   // whether it tries again by itself
  std::string button;   // the button's label
  std::string address;  // what the button (and the retry) loads
};

// The page's text with `texts` filled in, each escaped for where it goes.
std::string offline_page_html(const OfflinePageTexts& texts);

// One answer to a fact about the view's loads.
struct OfflineAnswer {
  enum class Kind {
    None,      // the engine goes on as it would (its own handling of the failure, if any)
    ShowPage,  // shows `html` in place of the failed load, under its address
    LoadShown  // loads the address the view shows again, from the network
  };
  Kind kind = Kind::None;
  OfflinePageTexts texts;  // for ShowPage
  std::string html;        // for ShowPage
  std::string note;        // for ShowPage: one line for a test build's log
};

// How a reload key is carried out.
enum class ReloadHow { Reload, ReloadBypassingCache, LoadShownAgain };

// One per web view.
class OfflinePage {
 public:
  // `title` heads the page, `home` is the address the window was opened on, `workspace` the
  // origin that is tried again by itself.
  OfflinePage(std::string title, std::string home, std::string workspace);

  // A load of `address` failed for `failure` (the engine's message: `why`).
  OfflineAnswer failed(std::string_view address, LoadFailure failure, std::string_view why);
  // A load of `address` was stopped because its server's certificate was refused. Shown even
  // over the offline page: the certificate must never be bypassed.
  OfflineAnswer certificate_refused(std::string_view address, CertificateProblems problems);
  // A load started (the offline page's own, or any other).
  void started();
  // The current load finished (after a failure too).
  void finished();
  // The desktop says whether the network can be reached now.
  OfflineAnswer network_changed(bool available);
  // A reload key: on the offline page that is the address that failed, tried again now.
  ReloadHow reload(bool bypass_cache) const;

  // Whether the offline page is the current load.
  bool showing() const { return showing_; }
  // Failed loads of the workspace in a row, since a real page was last in.
  int failures() const { return failures_; }

 private:
  OfflineAnswer show(std::string_view address, const std::string& why);

  std::string title_;
  std::string home_;
  std::string workspace_;
  int failures_ = 0;
  bool load_failed_ = false;  // the current load failed
  bool pending_ = false;      // the offline page was asked for and has not started yet
  bool showing_ = false;      // the offline page is the current load
  bool retrying_ = false;     // that page tries the workspace again by itself
};

}  // namespace veloran::shell
