#include "shell/gtk/window/print.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/committed_address.hpp"
#include "shell/window/navigation.hpp"
#include "shell/window/print_gate.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kCallsKey = "veloran-print-calls";
// Calls within calls are a page's own doing (a print() run while another waits); more than this
// many open at once only come from calls whose end never came, and the oldest go.
constexpr std::size_t kMostCalls = 16;

// How long a call the engine put off stays the one its request answers to. WebKitGTK 2.54 puts
// off a print() made while the page still loads (a frame of it, say) until the load is over, and
// asks for the dialog then, outside the call; a request that comes later than this after such a
// call answers to nobody, and opens nothing.
constexpr std::chrono::seconds kPutOffFor{2};

struct Call {
  bool main_frame = false;
  std::string origin;
  bool asked = false;  // the engine asked for the dialog within this call already
  std::chrono::steady_clock::time_point ended{};
};

// The print() calls of the view's documents that are under way, the innermost last, and the
// last call that ended with no request of the engine's: the engine may have put it off.
struct Calls {
  std::vector<Call> open;
  std::optional<Call> put_off;
};

Calls& calls_of(WebKitWebView* view) {
  auto* calls = static_cast<Calls*>(g_object_get_data(G_OBJECT(view), kCallsKey));
  if (calls == nullptr) {
    calls = std::make_unique<Calls>().release();
    g_object_set_data_full(G_OBJECT(view), kCallsKey, calls, [](gpointer p) {
      std::default_delete<Calls>{}(static_cast<Calls*>(p));
    });
  }
  return *calls;
}

// Tells the runtime once `operation` is gone: its dialog is closed and what it printed is done.
void report_when_done(State& state, const std::string& label, WebKitPrintOperation* operation) {
  struct Done {
    State* state;
    std::string label;
  };
  g_object_weak_ref(
      G_OBJECT(operation),
      +[](gpointer data, GObject*) {
        const std::unique_ptr<Done> done(static_cast<Done*>(data));
        done->state->events->print_finished(done->label);
        if (build::kTestBuild) g_printerr("print: dialog over\n");
      },
      std::make_unique<Done>(Done{&state, label}).release());
}

// A document's print(): the engine opens the dialog for that document's frame unless this
// handler says it is handled.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
  auto& state = *static_cast<State*>(data);
  std::string label;
  if (state.window_of(view, &label) == nullptr) return TRUE;
  PrintRequest request;
  request.from = PrintRequest::From::Page;
  std::string caller = "nobody";
  Calls& calls = calls_of(view);
  const Call* call = nullptr;
  if (!calls.open.empty() && !calls.open.back().asked) {
    call = &calls.open.back();
    calls.open.back().asked = true;
  } else if (calls.open.empty() && calls.put_off &&
             std::chrono::steady_clock::now() - calls.put_off->ended <= kPutOffFor) {
    // The engine prints what it put off once, however many calls it put off.
    call = &*calls.put_off;
  }
  if (call != nullptr) {
    request.top_document =
        call->main_frame || of_top_document_origin(call->origin, committed_address(view));
    caller =
        call->main_frame ? std::string("the top-level document") : "a frame of " + call->origin;
  }
  calls.put_off.reset();
  const bool opens = state.events->print_requested(label, request);
  if (build::kTestBuild) {
    g_printerr("print: %s for %s\n", opens ? "dialog" : "refused", caller.c_str());
  }
  if (!opens) return TRUE;
  report_when_done(state, label, operation);
  return FALSE;
}

}  // namespace

void print_call(WebKitWebView* view, bool inside, bool main_frame, const char* origin) {
  Calls& calls = calls_of(view);
  if (!inside) {
    if (calls.open.empty()) return;
    Call ended = std::move(calls.open.back());
    calls.open.pop_back();
    if (!ended.asked) {
      ended.ended = std::chrono::steady_clock::now();
      calls.put_off = std::move(ended);
    }
    return;
  }
  if (calls.open.size() == kMostCalls) calls.open.erase(calls.open.begin());
  calls.open.push_back(Call{main_frame, origin != nullptr ? origin : "", false});
}

std::vector<SignalConnection> connect_print(WebKitWebView* view, State& state) {
  std::vector<SignalConnection> out;
  out.push_back(connect(view, "print", on_print, &state));
  // A new top-level document, or a new web process: no call of the old ones is under way.
  out.push_back(connect(
      view, "load-changed",
      +[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_COMMITTED) calls_of(v) = Calls{};
      },
      nullptr));
  out.push_back(connect(
      view, "web-process-terminated",
      +[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) { calls_of(v) = Calls{}; },
      nullptr));
  return out;
}

void print_page(State& state, GtkWindow* window, WebKitWebView* view) {
  std::string label;
  if (state.window_of(view, &label) == nullptr) return;
  PrintRequest request;
  request.from = PrintRequest::From::User;
  const bool opens = state.events->print_requested(label, request);
  if (build::kTestBuild) g_printerr("print: %s for the user\n", opens ? "dialog" : "refused");
  if (!opens) return;
  const auto operation = adopt(webkit_print_operation_new(view));
  report_when_done(state, label, operation.get());
  webkit_print_operation_run_dialog(operation.get(), window);
}

}  // namespace veloran::shell::gtk
