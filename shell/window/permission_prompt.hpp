#pragma once
// Permission requests the engine leaves to the shell: the camera, the microphone, the screen and
// the location. The workspace's own camera, microphone and screen are granted without a word; the
// camera, the microphone and the location are asked of the user for any other page (and the
// location for the workspace too), one question at a time in the window, and the answer holds for
// the asking origin for the rest of the run. The screen is never asked of another page.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veloran::shell {

// What one request asks for.
struct PermissionWants {
  bool camera = false;
  bool microphone = false;
  bool screen = false;
  bool location = false;

  bool operator==(const PermissionWants&) const = default;
};

enum class PermissionVerdict { Allow, Deny, Ask };

// The origin a request is judged, asked and remembered for: that of the document the window
// shows, as committed. The engine does not say which of its frames asks; a frame of another
// origin can ask only when the page lets it (its `allow` attribute), so the page answers for it,
// as browsers that delegate permissions to frames do. Empty when the document has no web origin
// (the local origin, about:, data:): no question is ever put for such a page.
std::string asking_origin(std::string_view committed_address);

// The question the window puts, e.g. "127.0.0.1:8443 wants to use your camera and microphone".
// The origin shows without its scheme when that is https. Empty when nothing would be asked.
std::string permission_question(std::string_view origin, const PermissionWants& wants);

// A short name of what was asked, for traces: "camera+microphone", "location", ...
std::string permission_wants_name(const PermissionWants& wants);

// The user's answers of this run, per origin and kind (camera, microphone, location); kept in
// memory only, so every start asks afresh.
class PermissionAnswers {
 public:
  explicit PermissionAnswers(std::string workspace_origin)
      : workspace_(std::move(workspace_origin)) {}

  // What a request of `origin` (as asking_origin gives it) gets at once: the workspace's camera,
  // microphone and screen are allowed; a request of no web origin, one for another page's screen,
  // or one with any kind this origin was refused is denied; one whose every kind was allowed is
  // allowed; anything else is asked.
  PermissionVerdict verdict(std::string_view origin, const PermissionWants& wants) const;

  // Records the user's answer to a question about `wants`, for each kind that had none (a kind
  // already answered keeps its answer: a later, wider question is about what is new in it).
  void remember(std::string_view origin, const PermissionWants& wants, bool allowed);

 private:
  enum class Kind { Camera, Microphone, Location };
  static std::vector<Kind> kinds_of(const PermissionWants& wants);

  std::string workspace_;
  std::map<std::pair<std::string, Kind>, bool> answers_;
};

// A request that is settled, and how.
struct PermissionSettled {
  std::uint64_t id = 0;
  bool allowed = false;

  bool operator==(const PermissionSettled&) const = default;
};

// A request as the back end reports it: its own number for it (unique in the window), the
// committed address of the document that asks (see asking_origin) and what it asks for.
struct MediaRequest {
  std::uint64_t id = 0;
  std::string_view document_address;
  PermissionWants wants;
};

// What the back end carries out after a request, an answer or a document's end: the requests
// settled (in order), and the question the window shows now.
struct PermissionUpdate {
  std::vector<PermissionSettled> settled;
  std::uint64_t asking = 0;  // the request the question is about, 0 when none is shown
  std::string question;      // its text (permission_question), empty when none is shown

  bool operator==(const PermissionUpdate&) const = default;
};

// One window's requests that wait for the user. The first is the question shown; the others wait
// behind it. Every request is settled exactly once: at once by the answers already given, by the
// user's answer (to it or to one before it of the same origin), or denied when the document that
// made it goes (a navigation or reload commits, the web process dies, the window closes).
class PermissionPrompts {
 public:
  struct Request {
    std::uint64_t id = 0;
    std::string origin;
    PermissionWants wants;
  };

  explicit PermissionPrompts(PermissionAnswers& answers) : answers_(answers) {}

  // A new request of the document shown. What it settles at once (the request itself, when the
  // answers given so far decide it); otherwise it waits, and is shown when nothing is.
  std::vector<PermissionSettled> request(std::uint64_t id, std::string origin,
                                         const PermissionWants& wants);

  // The user answers the question shown: it is settled so, and so is every waiting request that
  // the answers now decide. Nothing when no question is shown.
  std::vector<PermissionSettled> answer(bool allowed);

  // The document that made the requests is gone: each one still waiting is denied.
  std::vector<PermissionSettled> document_gone();

  // The question to show, or none.
  const Request* shown() const { return waiting_.empty() ? nullptr : &waiting_.front(); }

  // `settled`, with the question to show after it.
  PermissionUpdate update(std::vector<PermissionSettled> settled) const;

 private:
  PermissionAnswers& answers_;
  std::deque<Request> waiting_;
};

}  // namespace veloran::shell
