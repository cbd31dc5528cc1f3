/* The floor: the least a GTK 4 + WebKitGTK 6.0 program can do to show the hosted calendar.
 * One window of 1120x780 with one web view on the default persistent network session, which
 * trusts one extra certificate for the workspace host, the same way the application's test
 * builds do. For the bridge comparison it offers the engine's own message channel: a handler
 * "echo" that answers every message with the value it got.
 *
 *   floor URL CERT.pem [--software]
 *
 * --software takes the path the application takes on machines without a GPU render node: GTK's
 * cairo renderer, WebKit's shared-memory renderer and no accelerated compositing. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit/webkit.h>

static const char* page_url;
static const char* cert_path;
static gboolean software;

static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

static void trust_certificate(WebKitNetworkSession* session, const char* host) {
  GError* error = NULL;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(cert_path, &error);
  if (cert == NULL) {
    g_warning("certificate %s: %s", cert_path, error->message);
    g_error_free(error);
    return;
  }
  webkit_network_session_allow_tls_certificate_for_host(session, cert, host);
  g_object_unref(cert);
}

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  WebKitNetworkSession* session = webkit_network_session_get_default();
  GUri* uri = g_uri_parse(page_url, G_URI_FLAGS_NONE, NULL);
  if (uri != NULL) {
    trust_certificate(session, g_uri_get_host(uri));
    g_uri_unref(uri);
  }

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "echo", NULL);
  g_signal_connect(ucm, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);

  WebKitSettings* settings = webkit_settings_new();
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                              "user-content-manager", ucm, "settings", settings, NULL));
  g_object_unref(ucm);
  g_object_unref(settings);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 780);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_url);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc < 3) {
    g_printerr("usage: %s URL CERT.pem [--software]\n", argv[0]);
    return 2;
  }
  page_url = argv[1];
  cert_path = argv[2];
  software = argc > 3 && strcmp(argv[3], "--software") == 0;
  if (software) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }
  GtkApplication* app = gtk_application_new("org.example.WebFloor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  char* args[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
