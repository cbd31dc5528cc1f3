#pragma once
// What the window says while its page captures the camera, the microphone or the screen: the
// workspace gets the camera and microphone without a question, so the user must see when they
// are on, and may stop them for the page.
#include <string>

namespace veloran::shell {

// A device's state as the engine reports it for the page: not captured, captured, or captured
// but muted (the page holds it and may turn it back on).
enum class CaptureState { None, Active, Muted };

struct CaptureStates {
  CaptureState camera = CaptureState::None;
  CaptureState microphone = CaptureState::None;
  CaptureState screen = CaptureState::None;
};

// The indicator's text, e.g. "Using your camera and microphone", "Sharing your screen",
// "Using your camera and microphone (microphone muted)", "Using your camera (muted)"; empty when
// nothing is captured, and the indicator goes.
std::string capture_notice_text(const CaptureStates& states);

}  // namespace veloran::shell
