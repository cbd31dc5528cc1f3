#include "shell/window/context_menu.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/url/url.hpp"

namespace veloran::shell {
namespace {

bool stays(ContextEntry entry, const ContextMenuFacts& facts) {
  switch (entry) {
    // No other window, and nothing is saved.
    case ContextEntry::OpenLinkInNewWindow:
    case ContextEntry::DownloadLink:
    case ContextEntry::OpenImageInNewWindow:
    case ContextEntry::DownloadImage:
    case ContextEntry::OpenFrameInNewWindow:
    case ContextEntry::OpenVideoInNewWindow:
    case ContextEntry::OpenAudioInNewWindow:
    case ContextEntry::DownloadVideo:
    case ContextEntry::DownloadAudio:
    // What it would do cannot be vouched for.
    case ContextEntry::Unknown:
    // Offered by the shell itself, never taken from the engine.
    case ContextEntry::OpenLinkInBrowser:
      return false;
    case ContextEntry::InspectElement:
      return facts.developer_extras;
    case ContextEntry::Separator:
    case ContextEntry::OpenLink:
    case ContextEntry::CopyLink:
    case ContextEntry::CopyImage:
    case ContextEntry::CopyImageAddress:
    case ContextEntry::Back:
    case ContextEntry::Forward:
    case ContextEntry::Stop:
    case ContextEntry::Reload:
    case ContextEntry::Cut:
    case ContextEntry::Copy:
    case ContextEntry::Paste:
    case ContextEntry::PasteAsPlainText:
    case ContextEntry::Delete:
    case ContextEntry::SelectAll:
    case ContextEntry::InputMethods:
    case ContextEntry::Unicode:
    case ContextEntry::InsertEmoji:
    case ContextEntry::SpellingGuess:
    case ContextEntry::NoGuessesFound:
    case ContextEntry::IgnoreSpelling:
    case ContextEntry::LearnSpelling:
    case ContextEntry::IgnoreGrammar:
    case ContextEntry::FontMenu:
    case ContextEntry::Bold:
    case ContextEntry::Italic:
    case ContextEntry::Underline:
    case ContextEntry::Outline:
    case ContextEntry::CopyVideoLink:
    case ContextEntry::CopyAudioLink:
    case ContextEntry::ToggleMediaControls:
    case ContextEntry::ToggleMediaLoop:
    case ContextEntry::EnterVideoFullscreen:
    case ContextEntry::MediaPlay:
    case ContextEntry::MediaPause:
    case ContextEntry::MediaMute:
    case ContextEntry::PageItem:
      return true;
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

std::string_view context_entry_name(ContextEntry entry) {
  switch (entry) {
    case ContextEntry::Separator:
      return "separator";
    case ContextEntry::OpenLink:
      return "open-link";
    case ContextEntry::OpenLinkInNewWindow:
      return "open-link-in-new-window";
    case ContextEntry::DownloadLink:
      return "download-link";
    case ContextEntry::CopyLink:
      return "copy-link";
    case ContextEntry::OpenImageInNewWindow:
      return "open-image-in-new-window";
    case ContextEntry::DownloadImage:
      return "download-image";
    case ContextEntry::CopyImage:
      return "copy-image";
    case ContextEntry::CopyImageAddress:
      return "copy-image-address";
    case ContextEntry::OpenFrameInNewWindow:
      return "open-frame-in-new-window";
    case ContextEntry::Back:
      return "back";
    case ContextEntry::Forward:
      return "forward";
    case ContextEntry::Stop:
      return "stop";
    case ContextEntry::Reload:
      return "reload";
    case ContextEntry::Cut:
      return "cut";
    case ContextEntry::Copy:
      return "copy";
    case ContextEntry::Paste:
      return "paste";
    case ContextEntry::PasteAsPlainText:
      return "paste-as-plain-text";
    case ContextEntry::Delete:
      return "delete";
    case ContextEntry::SelectAll:
      return "select-all";
    case ContextEntry::InputMethods:
      return "input-methods";
    case ContextEntry::Unicode:
      return "unicode";
    case ContextEntry::InsertEmoji:
      return "insert-emoji";
    case ContextEntry::SpellingGuess:
      return "spelling-guess";
    case ContextEntry::NoGuessesFound:
      return "no-guesses-found";
    case ContextEntry::IgnoreSpelling:
      return "ignore-spelling";
    case ContextEntry::LearnSpelling:
      return "learn-spelling";
    case ContextEntry::IgnoreGrammar:
      return "ignore-grammar";
    case ContextEntry::FontMenu:
      return "font-menu";
    case ContextEntry::Bold:
      return "bold";
    case ContextEntry::Italic:
      return "italic";
    case ContextEntry::Underline:
      return "underline";
    case ContextEntry::Outline:
      return "outline";
    case ContextEntry::InspectElement:
      return "inspect-element";
    case ContextEntry::OpenVideoInNewWindow:
      return "open-video-in-new-window";
    case ContextEntry::OpenAudioInNewWindow:
      return "open-audio-in-new-window";
    case ContextEntry::CopyVideoLink:
      return "copy-video-link";
    case ContextEntry::CopyAudioLink:
      return "copy-audio-link";
    case ContextEntry::ToggleMediaControls:
      return "toggle-media-controls";
    case ContextEntry::ToggleMediaLoop:
      return "toggle-media-loop";
    case ContextEntry::EnterVideoFullscreen:
      return "enter-video-fullscreen";
    case ContextEntry::MediaPlay:
      return "media-play";
    case ContextEntry::MediaPause:
      return "media-pause";
    case ContextEntry::MediaMute:
      return "media-mute";
    case ContextEntry::DownloadVideo:
      return "download-video";
    case ContextEntry::DownloadAudio:
      return "download-audio";
    case ContextEntry::PageItem:
      return "page-item";
    case ContextEntry::Unknown:
      return "unknown";
    case ContextEntry::OpenLinkInBrowser:
      return "open-link-in-browser";
  }
  return "unknown";
}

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
      rows.push_back({ContextEntry::OpenLinkInBrowser, std::nullopt});
      // Alone at the top it is a group of its own.
      if (i == 0 && !offered.empty() && !is_link_entry(offered[0])) {
        rows.push_back({ContextEntry::Separator, std::nullopt});
      }
    }
    if (i < offered.size() && stays(offered[i], facts)) rows.push_back({offered[i], i});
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
