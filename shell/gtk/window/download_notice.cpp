#include "shell/gtk/window/download_notice.hpp"

#include <memory>
#include <string>

#include "shell/gtk/committed_address.hpp"
#include "shell/gtk/window/bars.hpp"
#include "shell/window/download_notice.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kNoticeKey = "veloran-download-notice";

// One window's notice: its widgets (owned by the window's bars) and what "Open in Browser"
// opens, for which document.
struct Notice {
  explicit Notice(State& s) : state(s) { g_weak_ref_init(&view, nullptr); }
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;
  ~Notice() { g_weak_ref_clear(&view); }

  State& state;
  GtkWidget* bar = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* open = nullptr;
  GWeakRef view;
  std::string document_address;
  std::string address;
};

void hide(Notice& n) {
  gtk_widget_set_visible(n.bar, FALSE);
  if (build::kTestBuild) g_printerr("download notice: closed\n");
}

void open_in_browser(GtkButton*, gpointer data) {
  auto& n = *static_cast<Notice*>(data);
  std::string label;
  if (const auto view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&n.view)));
      view != nullptr && n.state.window_of(view.get(), &label) != nullptr) {
    // The page's own download, so the page's own call: the permission list and the opener's
    // scope decide, as for its links.
    n.state.events->open_for_page(label, n.document_address, n.address);
  }
  hide(n);
}

Notice& notice_of(State& state, GtkWindow* window, GtkWidget* bars) {
  if (auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kNoticeKey))) {
    return *static_cast<Notice*>(g_object_get_data(G_OBJECT(bar), kNoticeKey));
  }
  auto owned = std::make_unique<Notice>(state);
  Notice& n = *owned;
  const MessageBar message = message_bar_new(PANGO_ELLIPSIZE_MIDDLE);
  n.bar = message.bar;
  n.label = message.label;
  gtk_label_set_selectable(GTK_LABEL(n.label), FALSE);
  n.open = gtk_button_new_with_mnemonic("_Open in Browser");
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_widget_set_tooltip_text(close, "Close");
  gtk_button_set_has_frame(GTK_BUTTON(close), FALSE);
  gtk_box_append(GTK_BOX(n.bar), n.open);
  gtk_box_append(GTK_BOX(n.bar), close);
  g_signal_connect(n.open, "clicked", G_CALLBACK(open_in_browser), &n);
  g_signal_connect(
      close, "clicked",
      G_CALLBACK(+[](GtkButton*, gpointer data) { hide(*static_cast<Notice*>(data)); }), &n);
  g_object_set_data_full(G_OBJECT(n.bar), kNoticeKey, owned.release(), [](gpointer p) {
    std::default_delete<Notice>{}(static_cast<Notice*>(p));
  });
  gtk_widget_set_visible(n.bar, FALSE);
  window_bars_add(bars, n.bar, false);
  g_object_set_data(G_OBJECT(window), kNoticeKey, n.bar);
  return n;
}

// The document that asked for the download, as the engine named it in the request: the
// referrer, which the engine sets from the document that started the navigation or clicked the
// link (a page may leave it out or shorten it to its origin, but never name another origin).
// Empty when it is left out.
std::string asker_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer =
      headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referrer != nullptr ? referrer : "";
}

// Shows, in the window of the web view that started `download`, that it was refused; a notice
// already there is replaced.
void show_refused_download(State& state, WebKitDownload* download,
                           std::string_view suggested_name) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const WindowEntry* entry = view != nullptr ? state.window_of(view, nullptr) : nullptr;
  GtkWidget* bars = entry != nullptr ? window_bars_of(entry->window) : nullptr;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string top = view != nullptr ? committed_address(view) : std::string();
  const DownloadNotice notice =
      refused_download(state.description->shown_name(), uri != nullptr ? uri : "", suggested_name,
                       {asker_of(request), top});
  if (bars == nullptr) {
    g_message("%s", notice.text.c_str());  // a download of no window of ours
    return;
  }
  Notice& n = notice_of(state, entry->window, bars);
  gtk_label_set_text(GTK_LABEL(n.label), notice.text.c_str());
  gtk_widget_set_tooltip_text(n.label, notice.text.c_str());
  g_weak_ref_set(&n.view, view);
  n.document_address = top;
  n.address = notice.browser_address.value_or(std::string());
  gtk_widget_set_visible(n.open, notice.browser_address.has_value());
  gtk_widget_set_visible(n.bar, TRUE);
  if (build::kTestBuild) {
    g_printerr("download notice: %s [browser: %s]\n", notice.text.c_str(),
               notice.browser_address ? notice.browser_address->c_str() : "none");
    if (notice.browser_address)
      report_bounds_when_drawn(n.open, "download notice: open in browser");
  }
}

// The engine writes nothing before the destination is decided, and by then the response has named
// the file: the download ends there.
gboolean refuse_download(WebKitDownload* download, const char* suggested, gpointer data) {
  webkit_download_cancel(download);
  show_refused_download(*static_cast<State*>(data), download,
                        suggested != nullptr ? suggested : "");
  return TRUE;
}

}  // namespace

void refuse_downloads(State& state, WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started",
                   G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
                     g_signal_connect(download, "decide-destination", G_CALLBACK(refuse_download),
                                      data);
                   }),
                   &state);
}

}  // namespace veloran::shell::gtk
