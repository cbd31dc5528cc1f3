// The offline page: when a failed load shows it, what it says and whether it tries again by
// itself, when it counts as gone, and what the network's return and the reload keys do on it.
#include "shell/window/offline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloran::shell {
namespace {

// Feeds an `OfflinePage` the events of a view's loads and checks its answers. A failed load is
// answered with a page to show, and the next `started` is that page coming in; a further `started`
// is a real load again. The tests therefore depend on the order of calls, and on the difference
// between addresses under `kWorkspace`, which are retried and counted, and those elsewhere, which
// are not. The last test checks the HTML made from the answer's texts.
constexpr const char* kWorkspace = "https://work.example";
constexpr const char* kHome = "https://work.example/start";

// Gives a page with no history, so that neither the failure count nor the showing state leaks from
// one row into another.
OfflinePage page() { return OfflinePage("Veloran Calendar", kHome, kWorkspace); }

using Kind = OfflineAnswer::Kind;

// One thing the view's loads do, as the back end reports it, and what it hears back.
struct Fact {
  enum What { Fail, Abandon, Certificate, Start, Finish, NetworkBack, NetworkGone } what;
  // Stays empty for facts that concern no address. The pointer owns nothing, so a string behind it
  // must outlive the table.
  const char* address = "";
};

// `started` and `finished` give no answer, so they are recorded as `Kind::None`. That keeps one
// answer per fact, and a row's two lists line up by position.
Kind feed(OfflinePage& p, const Fact& f) {
  switch (f.what) {
    case Fact::Fail:
      return p.failed(f.address, LoadFailure::Unreachable, "no route").kind;
    case Fact::Abandon:
      return p.failed(f.address, LoadFailure::Abandoned, "cancelled").kind;
    case Fact::Certificate:
      return p.certificate_refused(f.address, {}).kind;
    case Fact::Start:
      p.started();
      return Kind::None;
    case Fact::Finish:
      p.finished();
      return Kind::None;
    case Fact::NetworkBack:
      return p.network_changed(true).kind;
    case Fact::NetworkGone:
      return p.network_changed(false).kind;
  }
  return Kind::None;
}

TEST(OfflinePage, FailedLoadsShowThePageOnceAndTheNetworkRetriesOnlyTheWorkspace) {
  // Named strings, not temporaries, because the rows keep their `c_str()` until the loop has run.
  const std::string ws = std::string(kWorkspace) + "/";
  const std::string other = "https://elsewhere.example/";
  // Each row: the facts in order, what each is answered with, and the state after them.
  const struct {
    const char* what;
    std::vector<Fact> facts;
    std::vector<Kind> answers;
    bool showing;
    // Counts failures of the workspace in a row: a failure elsewhere shows the page yet leaves 0,
    // and an abandoned load adds nothing.
    int failures;
  } cases[] = {
      {"a failure shows the page, which is in once it starts",
       {{Fact::Fail, ws.c_str()}, {Fact::Start}},
       {Kind::ShowPage, Kind::None},
       true,
       1},
      {"a load given up on shows nothing", {{Fact::Abandon, ws.c_str()}}, {Kind::None}, false, 0},
      {"a failure of the offline page itself is the engine's",
       {{Fact::Fail, ws.c_str()}, {Fact::Start}, {Fact::Fail, ws.c_str()}},
       {Kind::ShowPage, Kind::None, Kind::None},
       true,
       1},
      {"a certificate is refused even over the offline page",
       {{Fact::Fail, ws.c_str()}, {Fact::Start}, {Fact::Certificate, ws.c_str()}},
       {Kind::ShowPage, Kind::None, Kind::ShowPage},
       true,
       2},
      {"the network's return loads the workspace again",
       {{Fact::Fail, ws.c_str()}, {Fact::Start}, {Fact::NetworkGone}, {Fact::NetworkBack}},
       {Kind::ShowPage, Kind::None, Kind::None, Kind::LoadShown},
       true,
       1},
      {"but not a page elsewhere",
       {{Fact::Fail, other.c_str()}, {Fact::Start}, {Fact::NetworkBack}},
       {Kind::ShowPage, Kind::None, Kind::None},
       true,
       0},
      {"nor before the offline page has started",
       {{Fact::Fail, ws.c_str()}, {Fact::NetworkBack}},
       {Kind::ShowPage, Kind::None},
       false,
       1},
      {"failures in a row count on, the page's own load finishing counts nothing",
       {{Fact::Fail, ws.c_str()},
        {Fact::Start},
        {Fact::Finish},
        {Fact::Start},
        {Fact::Fail, ws.c_str()},
        {Fact::Start},
        {Fact::Finish}},
       {Kind::ShowPage, Kind::None, Kind::None, Kind::None, Kind::ShowPage, Kind::None, Kind::None},
       true,
       2},
      {"a real page that finishes starts the count again",
       {{Fact::Fail, ws.c_str()}, {Fact::Start}, {Fact::Start}, {Fact::Finish}},
       {Kind::ShowPage, Kind::None, Kind::None, Kind::None},
       false,
       0},
      {"a load that failed and finished is no real page",
       {{Fact::Fail, ws.c_str()},
        {Fact::Start},
        {Fact::Start},
        {Fact::Abandon, ws.c_str()},
        {Fact::Finish}},
       {Kind::ShowPage, Kind::None, Kind::None, Kind::None, Kind::None},
       false,
       1},
  };
  for (const auto& c : cases) {
    OfflinePage p = page();
    std::vector<Kind> got;
    // One `OfflinePage` lives through the whole row, since what a fact means depends on those
    // before it. In the longest row the first `Finish` belongs to the offline page and keeps the
    // count at 1, so the next failure makes it 2.
    for (const Fact& f : c.facts) got.push_back(feed(p, f));
    EXPECT_EQ(got, c.answers) << c.what;
    EXPECT_EQ(p.showing(), c.showing) << c.what;
    EXPECT_EQ(p.failures(), c.failures) << c.what;
  }
}

TEST(OfflinePage, TheWorkspaceIsRetriedWithBackOffAPageElsewhereLeadsHome) {
  OfflinePage p = page();
  std::vector<int> delays;
  for (int i = 0; i < 8; ++i) {
    const OfflineAnswer a = p.failed("https://work.example/app", LoadFailure::Unreachable, "down");
    // The offline page itself coming in; the `started` at the end of the pass is the retry leaving
    // it. Without that second call the next failure would count as the offline page's own and be
    // answered with `None`. No `finished` is sent, as that would reset the count and the delay
    // with it.
    p.started();
    delays.push_back(a.texts.delay);
    EXPECT_TRUE(a.texts.retry);
    EXPECT_EQ(a.texts.address, "https://work.example/app");
    EXPECT_EQ(a.texts.button, "Retry");
    EXPECT_EQ(a.texts.message,
              "The workspace could not be reached at https://work.example/app: down");
    EXPECT_EQ(a.note, "offline: attempt " + std::to_string(i + 1) + ", next in " +
                          std::to_string(a.texts.delay) + "s: " + a.texts.message);
    p.started();  // the retry
  }
  // The delay doubles with each failure and stops at 30 seconds: the sixth would be 32.
  EXPECT_EQ(delays, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));

  const OfflineAnswer a =
      page().failed("https://other.example/x", LoadFailure::Unreachable, "gone");
  // Outside the workspace there is no countdown, and the button's address is the home page, while
  // the message still names the address that failed.
  EXPECT_FALSE(a.texts.retry);
  EXPECT_EQ(a.texts.delay, 0);
  EXPECT_EQ(a.texts.address, kHome);
  EXPECT_EQ(a.texts.button, "Back to Veloran Calendar");
  EXPECT_EQ(a.note,
            "offline: not retried: The page at https://other.example/x could not be "
            "loaded: gone");
}

TEST(OfflinePage, ACertificateNamesItsGravestProblem) {
  const struct {
    // Designated initialisers must follow the order in which the fields are declared, and those
    // left out keep their defaults. The rows settle the ranking pair by pair: another site
    // outweighs expired, not yet valid outweighs another site, and revoked outweighs them all.
    CertificateProblems problems;
    const char* why;
  } cases[] = {
      {{}, "it is not trusted"},
      {{.expired = true}, "it has expired"},
      {{.expired = true, .other_site = true}, "it belongs to another site"},
      {{.other_site = true, .not_yet_valid = true}, "it is not valid yet"},
      {{.expired = true, .other_site = true, .not_yet_valid = true, .revoked = true},
       "it has been revoked"},
  };
  for (const auto& c : cases) {
    const OfflineAnswer a = page().certificate_refused("https://other.example/", c.problems);
    EXPECT_EQ(a.kind, Kind::ShowPage);
    EXPECT_EQ(a.texts.message,
              std::string("The page at https://other.example/ could not be "
                          "loaded: its security certificate was refused because ") +
                  c.why + ". The connection is not safe, so nothing was loaded.");
  }
}

TEST(OfflinePage, ReloadOnTheOfflinePageLoadsTheFailedAddressAgain) {
  const struct {
    bool showing;
    bool bypass;
    ReloadHow expected;
  } cases[] = {
      {false, false, ReloadHow::Reload},
      {false, true, ReloadHow::ReloadBypassingCache},
      {true, false, ReloadHow::LoadShownAgain},
      {true, true, ReloadHow::LoadShownAgain},
  };
  for (const auto& c : cases) {
    OfflinePage p = page();
    if (c.showing) {
      p.failed("https://work.example/", LoadFailure::Unreachable, "down");
      // A failure alone does not count as showing; the page must have started before a reload
      // turns to the failed address.
      p.started();
    }
    // Bypassing the cache makes a difference only on a real page; over the offline page both kinds
    // of reload give the same answer.
    EXPECT_EQ(p.reload(c.bypass), c.expected) << c.showing << c.bypass;
  }
}

TEST(OfflinePage, TheTextsAreEscapedForWhereTheyGo) {
  OfflinePageTexts t;
  t.title = "A & B";
  t.message = "<b>gone</b>";
  // Carries both a quote, which would end a script string, and a closing tag, which would end the
  // script element even inside a string.
  t.address = "https://x.example/?q=\"</script>";
  t.delay = 4;
  t.retry = true;
  t.button = "Retry";
  const std::string html = offline_page_html(t);
  EXPECT_NE(html.find("<title>A &amp; B</title>"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;gone&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find(R"("https://x.example/?q=\"\u003c/script\u003e")"), std::string::npos);
  EXPECT_NE(html.find("var retrying = true;"), std::string::npos);
  // The script holds the delay to at least 1, so the 0 of a page that is not retried would become
  // 1 here.
  EXPECT_NE(html.find("Math.max(1, 4)"), std::string::npos);
  // Looks for the tag together with the quote after it, as it stands in the address, so the page's
  // own closing script tag does not match.
  EXPECT_EQ(html.find("</script>\""), std::string::npos);
}

}  // namespace
}  // namespace veloran::shell
