#include "shell/gtk/window/context_menu.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/gtk/bridge.hpp"
#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/committed_address.hpp"
#include "shell/window/context_menu.hpp"
#include "shell/window/navigation.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

ContextEntry entry_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return ContextEntry::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
      return ContextEntry::Unknown;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return ContextEntry::OpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return ContextEntry::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return ContextEntry::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return ContextEntry::CopyLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return ContextEntry::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return ContextEntry::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return ContextEntry::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return ContextEntry::CopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return ContextEntry::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return ContextEntry::Back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return ContextEntry::Forward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return ContextEntry::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return ContextEntry::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return ContextEntry::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return ContextEntry::Cut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return ContextEntry::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return ContextEntry::Delete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return ContextEntry::SelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return ContextEntry::InputMethods;
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return ContextEntry::Unicode;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return ContextEntry::SpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return ContextEntry::NoGuessesFound;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return ContextEntry::IgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return ContextEntry::LearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return ContextEntry::IgnoreGrammar;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
      return ContextEntry::FontMenu;
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
      return ContextEntry::Bold;
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
      return ContextEntry::Italic;
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
      return ContextEntry::Underline;
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return ContextEntry::Outline;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return ContextEntry::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      return ContextEntry::OpenVideoInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return ContextEntry::OpenAudioInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
      return ContextEntry::CopyVideoLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return ContextEntry::CopyAudioLink;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
      return ContextEntry::ToggleMediaControls;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return ContextEntry::ToggleMediaLoop;
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
      return ContextEntry::EnterVideoFullscreen;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
      return ContextEntry::MediaPlay;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return ContextEntry::MediaPause;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return ContextEntry::MediaMute;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
      return ContextEntry::DownloadVideo;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return ContextEntry::DownloadAudio;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return ContextEntry::InsertEmoji;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return ContextEntry::PasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM:
      return ContextEntry::PageItem;
  }
  return ContextEntry::Unknown;
}

// What "Open Link in Browser" needs when chosen: the link, and the document that showed the
// menu, whose own call it is.
struct LinkToOpen {
  LinkToOpen(State& s, WebKitWebView* v, std::string d, std::string l)
      : state(s), document(std::move(d)), link(std::move(l)) {
    g_weak_ref_init(&view, v);
  }
  LinkToOpen(const LinkToOpen&) = delete;
  LinkToOpen& operator=(const LinkToOpen&) = delete;
  ~LinkToOpen() { g_weak_ref_clear(&view); }

  State& state;
  GWeakRef view;
  std::string document;
  std::string link;
};

void open_link_in_browser(GSimpleAction*, GVariant*, gpointer data) {
  auto* l = static_cast<LinkToOpen*>(data);
  const auto view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&l->view)));
  if (view == nullptr) return;
  // The same path as the link rule's: the permission list and the opener's scope decide.
  call_for_page(l->state, view.get(), l->document,
                {"plugin:opener|open_url", nlohmann::json{{"url", l->link}}});
}

WebKitContextMenuItem* browser_item(State& state, WebKitWebView* view, std::string link) {
  const auto action = adopt(g_simple_action_new("open-link-in-browser", nullptr));
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(open_link_in_browser),
      std::make_unique<LinkToOpen>(state, view, committed_address(view), std::move(link)).release(),
      [](gpointer p, GClosure*) { std::default_delete<LinkToOpen>{}(static_cast<LinkToOpen*>(p)); },
      GConnectFlags{});
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link in _Browser",
                                                   nullptr);
}

// Whether the node under the pointer is in the top-level document or one of its origin, as the
// web-process extension recorded it with the menu. A menu without that record is nobody's.
bool of_top_document(WebKitWebView* view, GVariant* document) {
  if (document == nullptr ||
      !g_variant_is_of_type(document, G_VARIANT_TYPE(protocol::kMenuDocumentFormat))) {
    return false;
  }
  gboolean top = FALSE;
  const char* origin = nullptr;
  g_variant_get(document, protocol::kMenuDocumentRead, &top, &origin);
  return top || of_top_document_origin(origin, committed_address(view));
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer data) {
  auto& state = *static_cast<State*>(data);
  // The menu's items, each held while the menu is rebuilt.
  std::vector<GObjectPtr<WebKitContextMenuItem>> items;
  std::vector<ContextEntry> offered;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    items.push_back(retain(item));
    offered.push_back(entry_of(item));
  }
  const char* link =
      webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
  ContextMenuFacts facts;
  facts.link = link != nullptr ? link : "";
  facts.foreign_document = !of_top_document(view, webkit_context_menu_get_user_data(menu));
  facts.developer_extras =
      webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
  const std::vector<ContextRow> rows = arrange_context_menu(offered, facts);

  webkit_context_menu_remove_all(menu);
  std::string shown;
  for (const ContextRow& row : rows) {
    WebKitContextMenuItem* item = nullptr;
    if (row.offered) {
      item = items[*row.offered].get();
    } else if (row.entry == ContextEntry::OpenLinkInBrowser) {
      item = browser_item(state, view, std::string(facts.link));
    } else {
      item = webkit_context_menu_item_new_separator();
    }
    webkit_context_menu_append(menu, item);
    shown += (shown.empty() ? "" : " ") + std::string(context_entry_name(row.entry));
  }
  if (build::kTestBuild) g_printerr("context menu: %s\n", shown.c_str());
  return rows.empty();  // nothing left to show: no menu at all
}

}  // namespace

SignalConnection connect_context_menu(WebKitWebView* view, State& state) {
  return connect(view, "context-menu", on_context_menu, &state);
}

}  // namespace veloran::shell::gtk
