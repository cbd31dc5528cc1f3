/*
 * Decides what a page's request for the camera, microphone, screen or location gets, and queues
 * the requests that need the user. request() settles one at once or appends it to waiting_;
 * answer() settles the front one, remembers the choice by origin and kind, then settles those
 * behind it that the choice now decides. Both go by verdict(), so a remembered answer counts the
 * same for new and waiting requests. update() joins what was settled with the question to show
 * next.
 */
#include "shell/window/permission_prompt.hpp"

#include <algorithm>

#include "core/url/url.hpp"

namespace veloran::shell {

// An address that is neither http nor https gives an empty origin, which verdict() denies and
// remember() ignores.
std::string asking_origin(std::string_view committed_address) {
  const auto url = url::parse(committed_address);
  if (!url || (url->scheme != "https" && url->scheme != "http")) return {};
  return url->origin();
}

namespace {

bool any(const PermissionWants& w) { return w.camera || w.microphone || w.screen || w.location; }

}  // namespace

std::string permission_question(std::string_view origin, const PermissionWants& wants) {
  std::string what;
  if (wants.location && !wants.camera && !wants.microphone && !wants.screen) {
    what = "know your location";
  } else if (wants.camera && wants.microphone && !wants.screen && !wants.location) {
    what = "use your camera and microphone";
  } else if (wants.camera && !wants.microphone && !wants.screen && !wants.location) {
    what = "use your camera";
  } else if (wants.microphone && !wants.camera && !wants.screen && !wants.location) {
    what = "use your microphone";
  }
  // Nothing else is ever asked (the screen is not, and the engine asks for the location alone).
  if (what.empty() || origin.empty()) return {};
  // Only https is dropped from the question; an http origin keeps its scheme in view.
  std::string_view shown = origin;
  if (shown.starts_with("https://")) shown.remove_prefix(8);
  return std::string(shown) + " wants to " + what;
}

std::string permission_wants_name(const PermissionWants& wants) {
  std::string name;
  // The order is fixed whatever was asked first: camera with location gives "camera+location".
  for (const auto& [on, part] :
       {std::pair{wants.camera, "camera"}, std::pair{wants.microphone, "microphone"},
        std::pair{wants.screen, "screen"}, std::pair{wants.location, "location"}}) {
    if (!on) continue;
    if (!name.empty()) name += '+';
    name += part;
  }
  return name.empty() ? "nothing" : name;
}

// The screen has no kind, so callers must deal with it before they rely on this list.
std::vector<PermissionAnswers::Kind> PermissionAnswers::kinds_of(const PermissionWants& wants) {
  std::vector<Kind> kinds;
  if (wants.camera) kinds.push_back(Kind::Camera);
  if (wants.microphone) kinds.push_back(Kind::Microphone);
  if (wants.location) kinds.push_back(Kind::Location);
  return kinds;
}

PermissionVerdict PermissionAnswers::verdict(std::string_view origin,
                                             const PermissionWants& wants) const {
  if (origin.empty() || !any(wants)) return PermissionVerdict::Deny;
  const bool workspace = origin == workspace_;
  // The workspace gets camera, microphone and screen unasked; a request that includes location
  // goes on to the checks below.
  if (workspace && !wants.location) return PermissionVerdict::Allow;
  // Must come before the loop: a request for the screen alone has no kinds, so all_allowed would
  // stay true and admit it.
  if (wants.screen) return PermissionVerdict::Deny;
  bool all_allowed = true;
  for (const Kind k : kinds_of(wants)) {
    const auto it = answers_.find({std::string(origin), k});
    if (it == answers_.end()) {
      // The loop goes on, since a later kind may have been refused: camera unanswered and
      // microphone refused gives Deny, not Ask.
      all_allowed = false;
    } else if (!it->second) {
      return PermissionVerdict::Deny;
    }
  }
  return all_allowed ? PermissionVerdict::Allow : PermissionVerdict::Ask;
}

void PermissionAnswers::remember(std::string_view origin, const PermissionWants& wants,
                                 bool allowed) {
  if (origin.empty() || wants.screen) return;
  // An earlier answer is kept: with the camera already allowed, refusing camera and microphone
  // together stores only the microphone's refusal.
  for (const Kind k : kinds_of(wants)) answers_.try_emplace({std::string(origin), k}, allowed);
}

std::vector<PermissionSettled> PermissionPrompts::request(std::uint64_t id, std::string origin,
                                                          const PermissionWants& wants) {
  switch (answers_.verdict(origin, wants)) {
    case PermissionVerdict::Allow:
      return {{id, true}};
    case PermissionVerdict::Deny:
      return {{id, false}};
    case PermissionVerdict::Ask:
      break;
  }
  waiting_.push_back({id, std::move(origin), wants});
  return {};
}

std::vector<PermissionSettled> PermissionPrompts::answer(bool allowed) {
  if (waiting_.empty()) return {};
  const Request asked = std::move(waiting_.front());
  waiting_.pop_front();
  // Has to come before the pass over waiting_, whose verdicts read what is stored here.
  answers_.remember(asked.origin, asked.wants, allowed);
  std::vector<PermissionSettled> settled{{asked.id, allowed}};
  // What waits behind it may be decided now: settle it without a question, in order.
  std::erase_if(waiting_, [&](const Request& r) {
    const PermissionVerdict v = answers_.verdict(r.origin, r.wants);
    if (v == PermissionVerdict::Ask) return false;
    settled.push_back({r.id, v == PermissionVerdict::Allow});
    return true;
  });
  return settled;
}

std::vector<PermissionSettled> PermissionPrompts::document_gone() {
  std::vector<PermissionSettled> settled;
  // Refused without remember(), so the user's silence is not kept as an answer and the origin can
  // ask again.
  for (const Request& r : waiting_) settled.push_back({r.id, false});
  waiting_.clear();
  return settled;
}

PermissionUpdate PermissionPrompts::update(std::vector<PermissionSettled> settled) const {
  PermissionUpdate out{std::move(settled), 0, {}};
  if (const Request* next = shown()) {
    out.asking = next->id;
    out.question = permission_question(next->origin, next->wants);
  }
  return out;
}

}  // namespace veloran::shell
