#include "shell/window/context_menu.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "core/url/url.hpp"

namespace veloran::shell {
namespace {

// Whether an entry the engine offers stays in the menu.
enum class Keep {
  Always,
  Never,                // opens another window, saves a file, or cannot be vouched for
  WithDeveloperExtras,  // has somewhere to go only then
};

struct EntryRow {
  ContextEntry entry;
  std::string_view name;
  Keep keep;
};

// Every entry, in the order of ContextEntry: its name and whether it stays. The window has no
// other windows and saves nothing, so what would open one or download goes; an entry this build
// does not know goes, since what it would do cannot be vouched for; the shell's own entry is
// never taken from the engine.
constexpr EntryRow kEntries[] = {
    {ContextEntry::Separator, "separator", Keep::Always},
    {ContextEntry::OpenLink, "open-link", Keep::Always},
    {ContextEntry::OpenLinkInNewWindow, "open-link-in-new-window", Keep::Never},
    {ContextEntry::DownloadLink, "download-link", Keep::Never},
    {ContextEntry::CopyLink, "copy-link", Keep::Always},
    {ContextEntry::OpenImageInNewWindow, "open-image-in-new-window", Keep::Never},
    {ContextEntry::DownloadImage, "download-image", Keep::Never},
    {ContextEntry::CopyImage, "copy-image", Keep::Always},
    {ContextEntry::CopyImageAddress, "copy-image-address", Keep::Always},
    {ContextEntry::OpenFrameInNewWindow, "open-frame-in-new-window", Keep::Never},
    {ContextEntry::Back, "back", Keep::Always},
    {ContextEntry::Forward, "forward", Keep::Always},
    {ContextEntry::Stop, "stop", Keep::Always},
    {ContextEntry::Reload, "reload", Keep::Always},
    {ContextEntry::Cut, "cut", Keep::Always},
    {ContextEntry::Copy, "copy", Keep::Always},
    {ContextEntry::Paste, "paste", Keep::Always},
    {ContextEntry::PasteAsPlainText, "paste-as-plain-text", Keep::Always},
    {ContextEntry::Delete, "delete", Keep::Always},
    {ContextEntry::SelectAll, "select-all", Keep::Always},
    {ContextEntry::InputMethods, "input-methods", Keep::Always},
    {ContextEntry::Unicode, "unicode", Keep::Always},
    {ContextEntry::InsertEmoji, "insert-emoji", Keep::Always},
    {ContextEntry::SpellingGuess, "spelling-guess", Keep::Always},
    {ContextEntry::NoGuessesFound, "no-guesses-found", Keep::Always},
    {ContextEntry::IgnoreSpelling, "ignore-spelling", Keep::Always},
    {ContextEntry::LearnSpelling, "learn-spelling", Keep::Always},
    {ContextEntry::IgnoreGrammar, "ignore-grammar", Keep::Always},
    {ContextEntry::FontMenu, "font-menu", Keep::Always},
    {ContextEntry::Bold, "bold", Keep::Always},
    {ContextEntry::Italic, "italic", Keep::Always},
    {ContextEntry::Underline, "underline", Keep::Always},
    {ContextEntry::Outline, "outline", Keep::Always},
    {ContextEntry::InspectElement, "inspect-element", Keep::WithDeveloperExtras},
    {ContextEntry::OpenVideoInNewWindow, "open-video-in-new-window", Keep::Never},
    {ContextEntry::OpenAudioInNewWindow, "open-audio-in-new-window", Keep::Never},
    {ContextEntry::CopyVideoLink, "copy-video-link", Keep::Always},
    {ContextEntry::CopyAudioLink, "copy-audio-link", Keep::Always},
    {ContextEntry::ToggleMediaControls, "toggle-media-controls", Keep::Always},
    {ContextEntry::ToggleMediaLoop, "toggle-media-loop", Keep::Always},
    {ContextEntry::EnterVideoFullscreen, "enter-video-fullscreen", Keep::Always},
    {ContextEntry::MediaPlay, "media-play", Keep::Always},
    {ContextEntry::MediaPause, "media-pause", Keep::Always},
    {ContextEntry::MediaMute, "media-mute", Keep::Always},
    {ContextEntry::DownloadVideo, "download-video", Keep::Never},
    {ContextEntry::DownloadAudio, "download-audio", Keep::Never},
    {ContextEntry::PageItem, "page-item", Keep::Always},
    {ContextEntry::Unknown, "unknown", Keep::Never},
    {ContextEntry::OpenLinkInBrowser, "open-link-in-browser", Keep::Never},
};

constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    if (static_cast<std::size_t>(kEntries[i].entry) != i) return false;
  }
  return true;
}
static_assert(in_enum_order() &&
              std::size(kEntries) == static_cast<std::size_t>(ContextEntry::OpenLinkInBrowser) + 1);

const EntryRow& row_of(ContextEntry entry) {
  const auto i = static_cast<std::size_t>(entry);
  return kEntries[i < std::size(kEntries) ? i : static_cast<std::size_t>(ContextEntry::Unknown)];
}

bool stays(ContextEntry entry, const ContextMenuFacts& facts) {
  switch (row_of(entry).keep) {
    case Keep::Always:
      return true;
    case Keep::Never:
      return false;
    case Keep::WithDeveloperExtras:
      return facts.developer_extras;
  }
  return false;
}

bool is_link_entry(ContextEntry entry) {
  return entry == ContextEntry::OpenLink || entry == ContextEntry::OpenLinkInNewWindow ||
         entry == ContextEntry::DownloadLink || entry == ContextEntry::CopyLink;
}

// Where "Open Link in Browser" goes among the offered entries: after "Open Link", else before
// the first other entry of the link's group, else at the top.
std::size_t browser_entry_position(const std::vector<ContextEntry>& offered) {
  const auto open = std::find(offered.begin(), offered.end(), ContextEntry::OpenLink);
  if (open != offered.end()) return static_cast<std::size_t>(open - offered.begin()) + 1;
  const auto group = std::find_if(offered.begin(), offered.end(), is_link_entry);
  return group != offered.end() ? static_cast<std::size_t>(group - offered.begin()) : 0;
}

}  // namespace

std::string_view context_entry_name(ContextEntry entry) { return row_of(entry).name; }

bool offers_open_in_browser(std::string_view link) {
  if (link.empty()) return false;
  const auto parsed = url::parse(link);
  if (!parsed) return false;
  constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  return std::find(kSchemes.begin(), kSchemes.end(), parsed->scheme) != kSchemes.end();
}

std::vector<ContextRow> arrange_context_menu(const std::vector<ContextEntry>& offered,
                                             const ContextMenuFacts& facts) {
  const bool add_browser = !facts.foreign_document && offers_open_in_browser(facts.link);
  const std::size_t browser_at = add_browser ? browser_entry_position(offered) : offered.size();

  std::vector<ContextRow> rows;
  for (std::size_t i = 0; i <= offered.size(); ++i) {
    if (add_browser && i == browser_at) {
      rows.push_back({ContextEntry::OpenLinkInBrowser, std::nullopt, std::string(facts.link)});
      // Alone at the top it is a group of its own.
      if (i == 0 && !offered.empty() && !is_link_entry(offered[0])) {
        rows.push_back({ContextEntry::Separator, std::nullopt, {}});
      }
    }
    if (i < offered.size() && stays(offered[i], facts)) rows.push_back({offered[i], i, {}});
  }

  // Separators only between groups that are left.
  std::vector<ContextRow> tidy;
  for (const ContextRow& row : rows) {
    const bool separator = row.entry == ContextEntry::Separator;
    if (separator && (tidy.empty() || tidy.back().entry == ContextEntry::Separator)) continue;
    tidy.push_back(row);
  }
  if (!tidy.empty() && tidy.back().entry == ContextEntry::Separator) tidy.pop_back();
  return tidy;
}

}  // namespace veloran::shell
