/*
 * Answers page requests for the shell's own URI scheme out of the asset table, without holding up
 * the main thread. `on_request` runs on the main thread, copies what it needs from WebKit's
 * objects into a `Job` and hands that to a GTask. A worker thread fills in the job's response, and
 * `finish_on_main` turns it into a WebKit response back on the main thread. The job belongs to its
 * task and passes from one step to the next, so it needs no lock.
 */
#include "shell/gtk/local_origin.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "core/assets.hpp"
#include "shell/gtk/committed_address.hpp"
#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {
namespace {

// What a worker needs to answer one request, copied out of the main thread's objects.
struct Job {
  // Borrowed, and read on worker threads, several at a time when requests overlap: the table must
  // not change while the scheme is in use.
  const AssetTable* table;
  std::string request_url;
  std::string page_url;
  assets::Response response;
};

// The bytes are judged alone first; the path joins in when they leave doubt, so that a file's
// extension can settle what plain text cannot. Whatever doubt the second guess reports is ignored.
std::string guess_content_type(std::string_view path, std::string_view bytes) {
  gboolean uncertain = FALSE;
  GCharPtr type(g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(bytes.data()),
                                     bytes.size(), &uncertain));
  if (uncertain || type == nullptr) {
    const std::string p(path);
    type.reset(g_content_type_guess(p.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), &uncertain));
  }
  // Without a type, or without a MIME type for it, the answer is the generic binary type, so the
  // caller gets a non-empty string either way.
  if (type == nullptr) return "application/octet-stream";
  GCharPtr mime(g_content_type_get_mime_type(type.get()));
  return mime != nullptr ? std::string(mime.get()) : std::string("application/octet-stream");
}

void answer_in_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  job->response =
      assets::serve(*job->table, kLocalPrefix, job->request_url, job->page_url, guess_content_type);
  // Completes the task, so the response has to be stored by now: `finish_on_main` reads the job,
  // not this boolean.
  g_task_return_boolean(task, TRUE);
}

void finish_on_main(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  const assets::Response& r = job->response;

  // Copies the body: the job is freed with its task, while WebKit may still be reading the stream.
  const GBytesPtr body(g_bytes_new(r.body.data(), r.body.size()));
  const auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
  const auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(r.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(r.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) {
    // Appended rather than replaced, so a header name that occurs twice keeps both values.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (const auto type = r.header("Content-Type")) {
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(*type).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto job = std::make_unique<Job>();
  job->table = static_cast<const AssetTable*>(data);
  job->request_url = webkit_uri_scheme_request_get_uri(request);
  // Read here because the view belongs to the main thread. A request without a view leaves
  // `page_url` empty.
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    job->page_url = committed_address(view);
  }
  // The task holds a reference on the request until `finish_on_main` has run, and the running
  // thread holds one on the task, so dropping `task` at the end of this function is fine.
  const auto task = adopt(g_task_new(request, nullptr, finish_on_main, nullptr));
  g_task_set_task_data(task.get(), job.release(),
                       [](gpointer p) { std::default_delete<Job>{}(static_cast<Job*>(p)); });
  g_task_run_in_thread(task.get(), answer_in_worker);
}

}  // namespace

void register_local_origin(WebKitWebContext* context, const AssetTable& table) {
  // A `string_view` does not promise the terminating NUL that the C calls below need.
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<AssetTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps these pages from counting as insecure content; CORS-enabled lets requests from
  // other origins reach the scheme under the usual CORS checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace veloran::shell::gtk
