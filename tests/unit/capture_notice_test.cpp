// What the window says while its page captures the camera, the microphone or the screen.
#include "shell/window/capture_notice.hpp"

#include <gtest/gtest.h>

namespace veloran::shell {
namespace {

TEST(CaptureNotice, SaysWhatIsCapturedAndWhatIsMuted) {
  constexpr auto N = CaptureState::None;
  constexpr auto A = CaptureState::Active;
  constexpr auto M = CaptureState::Muted;
  const struct {
    CaptureStates states;  // camera, microphone, screen
    const char* text;
  } cases[] = {
      {{N, N, N}, ""},
      {{A, N, N}, "Using your camera"},
      {{N, A, N}, "Using your microphone"},
      {{A, A, N}, "Using your camera and microphone"},
      {{N, N, A}, "Sharing your screen"},
      {{A, N, A}, "Using your camera and sharing your screen"},
      {{A, A, A}, "Using your camera and microphone and sharing your screen"},
      {{N, A, A}, "Using your microphone and sharing your screen"},
      // A muted device is still held by the page: it shows, and says it is muted.
      {{M, N, N}, "Using your camera (muted)"},
      {{M, M, N}, "Using your camera and microphone (muted)"},
      {{A, M, N}, "Using your camera and microphone (microphone muted)"},
      {{M, A, N}, "Using your camera and microphone (camera muted)"},
      {{M, M, A},
       "Using your camera and microphone and sharing your screen (camera and "
       "microphone muted)"},
      {{A, A, M}, "Using your camera and microphone and sharing your screen (screen muted)"},
      {{N, N, M}, "Sharing your screen (muted)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_notice_text(c.states), c.text)
        << static_cast<int>(c.states.camera) << static_cast<int>(c.states.microphone)
        << static_cast<int>(c.states.screen);
  }
}

}  // namespace
}  // namespace veloran::shell
