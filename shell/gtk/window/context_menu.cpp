/*
 * Rebuilds the engine's context menu each time it is about to show. The signal handler translates
 * the engine's items into portable entries, gathers facts about the link, the document and the
 * settings, and lets arrange_context_menu decide the rows. It then empties the menu and refills it
 * in row order with the engine's own items, new separators and the shell's link entry. That entry
 * carries its own record of the view, the document's address and the link, because it is chosen
 * only later, when the page may have moved on or the view may be gone.
 */
#include "shell/gtk/window/context_menu.hpp"

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/committed_address.hpp"
#include "shell/window/context_menu.hpp"
#include "shell/window/navigation.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

// The engine's stock actions, by what they are to the shell (shell/window/context_menu.hpp says
// which stay). An action missing here (a newer engine's) is Unknown.
struct StockEntry {
  WebKitContextMenuAction action;
  ContextEntry entry;
};
// Searched from the top by entry_of, where the first match wins. An action left out still works as
// input but reaches the arrangement as Unknown.
constexpr StockEntry kStockEntries[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, ContextEntry::Unknown},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, ContextEntry::OpenLink},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, ContextEntry::OpenLinkInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, ContextEntry::DownloadLink},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, ContextEntry::CopyLink},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, ContextEntry::OpenImageInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, ContextEntry::DownloadImage},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, ContextEntry::CopyImage},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, ContextEntry::CopyImageAddress},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, ContextEntry::OpenFrameInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, ContextEntry::Back},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, ContextEntry::Forward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, ContextEntry::Stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, ContextEntry::Reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, ContextEntry::Copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, ContextEntry::Cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, ContextEntry::Paste},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, ContextEntry::Delete},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, ContextEntry::SelectAll},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, ContextEntry::InputMethods},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, ContextEntry::Unicode},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, ContextEntry::SpellingGuess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, ContextEntry::NoGuessesFound},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, ContextEntry::IgnoreSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, ContextEntry::LearnSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, ContextEntry::IgnoreGrammar},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, ContextEntry::FontMenu},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, ContextEntry::Bold},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, ContextEntry::Italic},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, ContextEntry::Underline},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, ContextEntry::Outline},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, ContextEntry::InspectElement},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, ContextEntry::OpenVideoInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, ContextEntry::OpenAudioInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, ContextEntry::CopyVideoLink},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, ContextEntry::CopyAudioLink},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, ContextEntry::ToggleMediaControls},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, ContextEntry::ToggleMediaLoop},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, ContextEntry::EnterVideoFullscreen},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, ContextEntry::MediaPlay},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, ContextEntry::MediaPause},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, ContextEntry::MediaMute},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, ContextEntry::DownloadVideo},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, ContextEntry::DownloadAudio},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, ContextEntry::InsertEmoji},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, ContextEntry::PasteAsPlainText},
    {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, ContextEntry::PageItem},
};

ContextEntry entry_of(WebKitContextMenuItem* item) {
  // Asked first, since a separator's stock action is NO_ACTION and the table would turn it into
  // Unknown.
  if (webkit_context_menu_item_is_separator(item)) return ContextEntry::Separator;
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  for (const StockEntry& e : kStockEntries) {
    if (e.action == action) return e.entry;
  }
  return ContextEntry::Unknown;
}

// What the shell's own entry does when chosen (ContextRow::opens), for the document that showed
// the menu, whose own call it is.
struct LinkToOpen {
  // The weak reference is registered with GLib by its address, so it is set up in place and
  // cleared in the destructor, and the record can be neither copied nor moved.
  LinkToOpen(State& s, WebKitWebView* v, std::string d, std::string l)
      : state(s), document_address(std::move(d)), link(std::move(l)) {
    g_weak_ref_init(&view, v);
  }
  LinkToOpen(const LinkToOpen&) = delete;
  LinkToOpen& operator=(const LinkToOpen&) = delete;
  ~LinkToOpen() { g_weak_ref_clear(&view); }

  State& state;
  // Weak, so that a menu entry does not keep a closed view alive; it reads as null once the view
  // is gone.
  GWeakRef view;
  // The address committed when the menu was built. A navigation while the menu is open therefore
  // does not make the link count as the new document's call.
  std::string document_address;
  std::string link;
};

void open_link_in_browser(GSimpleAction*, GVariant*, gpointer data) {
  auto* l = static_cast<LinkToOpen*>(data);
  // Getting the weak reference yields a strong one, which keeps the view alive until this function
  // returns. If the view is gone or no longer belongs to a window, the choice does nothing;
  // otherwise window_of has filled in the label the event is reported under.
  const auto view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&l->view)));
  std::string label;
  if (view == nullptr || l->state.window_of(view.get(), &label) == nullptr) return;
  l->state.events->open_for_page(label, l->document_address, l->link);
}

// The record is released to the signal's closure, whose destroy notify deletes it when the handler
// goes away with the action. The local reference to the action ends here, and the new item holds
// its own, so action and record live as long as the item needs them.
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
  // The type is checked before unpacking, because g_variant_get requires a format that matches the
  // value.
  if (document == nullptr ||
      !g_variant_is_of_type(document, G_VARIANT_TYPE(protocol::kMenuDocumentFormat))) {
    return false;
  }
  gboolean top = FALSE;
  const char* origin = nullptr;
  g_variant_get(document, protocol::kMenuDocumentRead, &top, &origin);
  // A node in the top-level document needs no comparison; for any other, the recorded origin is
  // held against the address the view has committed.
  return top || of_top_document_origin(origin, committed_address(view));
}

// Returning TRUE keeps the engine from showing a menu, and FALSE shows the menu as rebuilt here.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer data) {
  auto& state = *static_cast<State*>(data);
  // The menu's items, each held while the menu is rebuilt.
  std::vector<GObjectPtr<WebKitContextMenuItem>> items;
  // Filled in step with items, so an index into one fits the other. If the engine offers Back, a
  // separator and Reload, a row whose offered index is 2 brings back items[2], the Reload item
  // itself. Skipping an item in only one of the lists would shift every later row.
  std::vector<ContextEntry> offered;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    items.push_back(retain(item));
    offered.push_back(entry_of(item));
  }
  // Away from a link the address is the empty string, and a null address from the engine becomes
  // empty too, so the arrangement sees both cases alike.
  const char* link =
      webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
  ContextMenuFacts facts;
  facts.link = link != nullptr ? link : "";
  // A menu without a usable record from the extension counts as a foreign document's, since
  // of_top_document answers false for it.
  facts.foreign_document = !of_top_document(view, webkit_context_menu_get_user_data(menu));
  facts.developer_extras =
      webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
  const std::vector<ContextRow> rows = arrange_context_menu(offered, facts);

  // The rows are settled by now and items holds a reference to each entry, so emptying the menu
  // destroys none that is about to be put back.
  webkit_context_menu_remove_all(menu);
  std::string shown;
  for (const ContextRow& row : rows) {
    WebKitContextMenuItem* item = nullptr;
    // An engine entry goes back as the same object, keeping its label, state and action. An engine
    // separator can come back this way too.
    if (row.offered) {
      item = items[*row.offered].get();
    } else if (row.entry == ContextEntry::OpenLinkInBrowser) {
      item = browser_item(state, view, row.opens);
    } else {
      // Whatever is neither an offered item nor the browser entry becomes a separator, so another
      // entry of the shell's own would need a branch before this one.
      item = webkit_context_menu_item_new_separator();
    }
    // A newly made item has a floating reference that the menu takes over, so nothing is released
    // here; a returning item gains the menu's reference beside the one in items.
    webkit_context_menu_append(menu, item);
    shown += (shown.empty() ? "" : " ") + std::string(context_entry_name(row.entry));
  }
  if (build::kTestBuild) g_printerr("context menu: %s\n", shown.c_str());
  return rows.empty();  // nothing left to show: no menu at all
}

}  // namespace

// The handler gets the address of state, and each browser entry keeps a reference to the same
// object.
SignalConnection connect_context_menu(WebKitWebView* view, State& state) {
  return connect(view, "context-menu", on_context_menu, &state);
}

}  // namespace veloran::shell::gtk
