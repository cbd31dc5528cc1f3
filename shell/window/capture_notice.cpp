/*
 * Turns the three capture states into one sentence: a clause for camera and microphone, a clause
 * for the screen, then a remark on muting. No clause at all means an empty text.
 */
#include "shell/window/capture_notice.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace veloran::shell {
namespace {

// Two parts give "a and b", three give "a, b and c", and a single part stands alone.
std::string joined(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string capture_notice_text(const CaptureStates& states) {
  const std::pair<CaptureState, std::string_view> devices[] = {
      {states.camera, "camera"}, {states.microphone, "microphone"}, {states.screen, "screen"}};
  std::vector<std::string_view> used;
  std::vector<std::string_view> muted;
  for (const auto& [state, name] : devices) {
    if (state == CaptureState::None) continue;
    if (name != "screen") used.push_back(name);
    if (state == CaptureState::Muted) muted.push_back(name);
  }
  std::vector<std::string> clauses;
  if (!used.empty()) clauses.push_back("using your " + joined(used));
  if (states.screen != CaptureState::None) clauses.push_back("sharing your screen");
  if (clauses.empty()) return {};
  std::string text = clauses.front();
  if (clauses.size() > 1) text += " and " + clauses[1];
  // Works because both clauses start with a lower-case ASCII letter.
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  // The screen counts here although it is not in used. Camera active and microphone muted gives 1
  // muted of 2, so the muted device is named.
  const std::size_t in_use = used.size() + (states.screen != CaptureState::None ? 1 : 0);
  if (muted.size() == in_use) {
    text += " (muted)";
  } else if (!muted.empty()) {
    text += " (" + joined(muted) + " muted)";
  }
  return text;
}

}  // namespace veloran::shell
