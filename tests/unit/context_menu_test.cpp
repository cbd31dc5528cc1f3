// Which of the engine's context-menu entries stay, and where "Open Link in Browser" goes.
#include "shell/window/context_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloran::shell {
namespace {

using E = ContextEntry;

// The rows as names, with the offered index of each engine entry ("copy-link@3"), so that a
// row taken from the wrong offered entry shows.
std::string shown(const std::vector<ContextRow>& rows) {
  // The caller compares one string for a whole menu, so order, dropped entries and source indexes
  // are all checked in a single comparison.
  std::string out;
  for (const ContextRow& r : rows) {
    // The space goes before each name but the first, so a menu without rows gives an empty string,
    // which the case with no surviving entries expects.
    if (!out.empty()) out += " ";
    out += std::string(context_entry_name(r.entry));
    // The shell's own entry and the separator added with it come from no offered entry and print
    // without an index. That is how the added "separator" of the group at the top differs from a
    // kept "separator@4".
    if (r.offered) out += "@" + std::to_string(*r.offered);
  }
  return out;
}

// Indexes count the offered list, not the finished menu. In the first case Open Link in New Window
// (1) and Download Link (2) go, yet Copy Link still shows as @3. Separators are kept only between
// surviving entries: in the media case 5 and 9 both stay, while in the frame case the leading,
// doubled and trailing ones all disappear and only "back@3" is left.
TEST(ContextMenu, KeepsWhatWorksHereDropsWindowsAndDownloadsAndAddsTheBrowser) {
  const struct {
    const char* what;
    std::vector<E> offered;
    // Empty where the case has no link to open. Such a menu gets no browser entry, even if the
    // engine offered link entries.
    const char* link;
    // Decides whether Inspect Element survives. When it goes, the separator before it goes as
    // well, since nothing would follow it.
    bool developer_extras;
    const char* expected;
  } cases[] = {
      {"a link, as the engine offers it",
       {E::OpenLink, E::OpenLinkInNewWindow, E::DownloadLink, E::CopyLink},
       "https://example.test/a",
       false,
       "open-link@0 open-link-in-browser copy-link@3"},
      {"a linked image",
       {E::OpenLink, E::OpenLinkInNewWindow, E::DownloadLink, E::CopyLink, E::Separator,
        E::OpenImageInNewWindow, E::DownloadImage, E::CopyImage, E::CopyImageAddress},
       "https://example.test/a",
       false,
       "open-link@0 open-link-in-browser copy-link@3 separator@4 copy-image@7 "
       "copy-image-address@8"},
      {"without Open Link the browser leads the link's group",
       {E::Back, E::Separator, E::OpenLinkInNewWindow, E::CopyLink},
       "mailto:someone@example.test",
       false,
       "back@0 separator@1 open-link-in-browser copy-link@3"},
      {"a link with no entry of its own gets a group at the top",
       {E::Copy, E::SelectAll},
       "tel:+15550100",
       false,
       "open-link-in-browser separator copy@0 select-all@1"},
      {"addresses the desktop has no browser for get none",
       {E::OpenLink, E::CopyLink},
       "javascript:void(0)",
       false,
       "open-link@0 copy-link@1"},
      {"nor does text that is no address", {E::OpenLink}, "not a url", false, "open-link@0"},
      {"the page itself: history and reload",
       {E::Back, E::Forward, E::Stop, E::Reload},
       "",
       false,
       "back@0 forward@1 stop@2 reload@3"},
      {"a text field with a misspelt word",
       {E::SpellingGuess, E::SpellingGuess, E::Separator, E::IgnoreSpelling, E::LearnSpelling,
        E::Separator, E::Cut, E::Copy, E::Paste, E::PasteAsPlainText, E::Delete, E::Separator,
        E::SelectAll, E::Separator, E::InsertEmoji, E::InputMethods, E::Unicode},
       "",
       false,
       "spelling-guess@0 spelling-guess@1 separator@2 ignore-spelling@3 learn-spelling@4 "
       "separator@5 cut@6 copy@7 paste@8 paste-as-plain-text@9 delete@10 separator@11 "
       "select-all@12 separator@13 insert-emoji@14 input-methods@15 unicode@16"},
      {"media: the controls stay, new windows and downloads go",
       {E::MediaPlay, E::MediaMute, E::ToggleMediaControls, E::ToggleMediaLoop,
        E::EnterVideoFullscreen, E::Separator, E::CopyVideoLink, E::OpenVideoInNewWindow,
        E::DownloadVideo, E::Separator, E::CopyAudioLink, E::OpenAudioInNewWindow,
        E::DownloadAudio},
       "",
       false,
       "media-play@0 media-mute@1 toggle-media-controls@2 toggle-media-loop@3 "
       "enter-video-fullscreen@4 separator@5 copy-video-link@6 separator@9 copy-audio-link@10"},
      {"a frame: nothing but history is left, with no stray separators",
       {E::Separator, E::OpenFrameInNewWindow, E::Separator, E::Back, E::Separator, E::Separator,
        E::DownloadImage, E::Separator},
       "",
       false,
       "back@3"},
      {"only entries that go: no menu", {E::OpenLinkInNewWindow, E::DownloadLink}, "", false, ""},
      {"the page's own entries stay, an unknown entry goes",
       {E::PageItem, E::Unknown, E::Separator, E::Reload},
       "",
       false,
       "page-item@0 separator@2 reload@3"},
      {"Inspect Element only with developer extras",
       {E::Reload, E::Separator, E::InspectElement},
       "",
       false,
       "reload@0"},
      {"... which a debug build has",
       {E::Reload, E::Separator, E::InspectElement},
       "",
       true,
       "reload@0 separator@1 inspect-element@2"},
      {"the engine never gets to offer the shell's own entry",
       {E::OpenLinkInBrowser, E::OpenLink},
       "",
       false,
       "open-link@1"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so foreign_document keeps its default. The expected browser entries
    // depend on that default not marking the link as belonging to another origin's document.
    ContextMenuFacts facts;
    facts.link = c.link;
    facts.developer_extras = c.developer_extras;
    EXPECT_EQ(shown(arrange_context_menu(c.offered, facts)), c.expected) << c.what;
  }
}

// Choosing the shell's own entry hands the link to the opener (ContextRow::opens); the engine's
// entries and the separators open nothing of the shell's.
TEST(ContextMenu, OnlyTheBrowserEntryOpensTheLink) {
  // An https link, so the arranged menu holds the shell's own row next to rows of the engine and a
  // separator.
  ContextMenuFacts facts;
  facts.link = "https://example.test/a";
  for (const ContextRow& row :
       arrange_context_menu({E::OpenLink, E::CopyLink, E::Separator, E::Reload}, facts)) {
    // The expected value depends on the row: the browser entry must carry the whole link, and a
    // copied entry or separator must carry an empty string.
    EXPECT_EQ(row.opens, row.entry == E::OpenLinkInBrowser ? facts.link : "")
        << context_entry_name(row.entry);
  }
}

// Both links get a browser entry in the cases further up, so its absence here comes from
// foreign_document alone. The engine's own entries all stay, with their offered indexes.
TEST(ContextMenu, ALinkOfAnotherOriginsDocumentGetsNoBrowserEntry) {
  using E = ContextEntry;
  for (const char* link : {"https://example.test/a", "mailto:someone@example.test"}) {
    ContextMenuFacts facts;
    facts.link = link;
    facts.foreign_document = true;
    EXPECT_EQ(
        shown(arrange_context_menu({E::OpenLink, E::CopyLink, E::Separator, E::Reload}, facts)),
        "open-link@0 copy-link@1 separator@2 reload@3")
        << link;
  }
}

TEST(ContextMenu, OpenLinkInBrowserIsForWebMailAndPhoneAddresses) {
  const struct {
    const char* link;
    bool offered;
  } cases[] = {
      {"https://example.test/a", true}, {"http://example.test/", true},
      {"HTTPS://EXAMPLE.TEST/", true},  {"mailto:someone@example.test", true},
      {"tel:+15550100", true},          {"ftp://example.test/f", false},
      {"file:///etc/hostname", false},  {"javascript:alert(1)", false},
      {"data:text/html,x", false},      {"blob:https://example.test/1", false},
      {"veloran://localhost/", false},  {"", false},
      {"/relative/path", false},
  };
  for (const auto& c : cases) EXPECT_EQ(offers_open_in_browser(c.link), c.offered) << c.link;
}

}  // namespace
}  // namespace veloran::shell
