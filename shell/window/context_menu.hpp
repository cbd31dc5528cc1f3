#pragma once
// The web view's context menu: which of the engine's entries stay in this window, and the one
// entry the shell adds. The window has no other windows and saves no files, so every entry that
// would open a window or download goes; history, editing, spelling, copying links and images,
// media controls and the page's own entries stay, and a link gets "Open Link in Browser".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloran::shell {

// The entries the engine offers, by what they do, and the shell's own.
enum class ContextEntry {
  Separator,
  OpenLink,  // follows the link in this window
  OpenLinkInNewWindow,
  DownloadLink,
  CopyLink,
  OpenImageInNewWindow,
  DownloadImage,
  CopyImage,
  CopyImageAddress,
  OpenFrameInNewWindow,
  Back,
  Forward,
  Stop,
  Reload,
  Cut,
  Copy,
  Paste,
  PasteAsPlainText,
  Delete,
  SelectAll,
  InputMethods,
  Unicode,
  InsertEmoji,
  SpellingGuess,
  NoGuessesFound,
  IgnoreSpelling,
  LearnSpelling,
  IgnoreGrammar,
  FontMenu,
  Bold,
  Italic,
  Underline,
  Outline,
  InspectElement,
  OpenVideoInNewWindow,
  OpenAudioInNewWindow,
  CopyVideoLink,
  CopyAudioLink,
  ToggleMediaControls,
  ToggleMediaLoop,
  EnterVideoFullscreen,
  MediaPlay,
  MediaPause,
  MediaMute,
  DownloadVideo,
  DownloadAudio,
  PageItem,           // an entry the page or the application put there itself
  Unknown,            // one this build does not know (a newer engine's)
  OpenLinkInBrowser,  // the shell's: the link goes to the default browser through the opener
};

// A name for logs and test probes: "open-link", "copy-image", ...
std::string_view context_entry_name(ContextEntry entry);

struct ContextMenuFacts {
  std::string_view link;  // the address of the link under the pointer, or empty
  // The link is in a document that does not count as the top-level one (a frame of another
  // origin: see of_top_document_origin), or the back end could not tell: the shell opens
  // nothing for it, as it takes no call of that document's.
  bool foreign_document = false;
  bool developer_extras = false;  // "Inspect Element" has somewhere to go
};

// One row of the menu as shown: an entry the engine offered (its index in the offered list) or a
// new one (no index: the shell's own entry, or a separator it adds).
struct ContextRow {
  ContextEntry entry;
  std::optional<std::size_t> offered;
  // What choosing the shell's own entry does: the address it hands to the link opener as the
  // call of the document the menu was shown for (the runtime's open_for_page). Empty for the
  // others, which the engine carries out itself.
  std::string opens;
};

// The menu to show for what the engine offered, in order. "Open Link in Browser" follows "Open
// Link" (or comes first in the link's group), for a link of the top-level document's own;
// separators never lead, trail or double.
std::vector<ContextRow> arrange_context_menu(const std::vector<ContextEntry>& offered,
                                             const ContextMenuFacts& facts);

// Whether a link gets "Open Link in Browser": web, mail and phone addresses, which the desktop
// has default programs for.
bool offers_open_in_browser(std::string_view link);

}  // namespace veloran::shell
