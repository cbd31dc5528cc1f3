// When the print dialog opens: for whom, after which presses, and how often.
#include "shell/window/print_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace veloran::shell {
namespace {

using namespace std::chrono_literals;

TEST(PrintGate, APagesPrintNeedsAPressOfTheTopLevelDocumentAndAPauseAfterTheLastDialog) {
  const PrintGate::Clock::time_point t0{};
  // A step: the user presses ('p'), the top-level document asks ('t'), a frame of another origin
  // asks ('f'), the user's command asks ('u'), the dialog closes ('c'); each at its time. The
  // expected text has one letter per ask: 'o' it opens, '-' it does not.
  struct Step {
    char what;
    PrintGate::Clock::duration at;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    const char* opened;
  } cases[] = {
      {"no press: a script alone", {{'t', 0ms}, {'t', 5s}}, "--"},
      {"a press, then print", {{'p', 0ms}, {'t', 10ms}}, "o"},
      {"a press is used once: a burst opens one dialog",
       {{'p', 0ms}, {'t', 10ms}, {'c', 20ms}, {'t', 30ms}, {'t', 5s}},
       "o--"},
      {"a frame of another origin, even right after a press",
       {{'p', 0ms}, {'f', 10ms}, {'f', 20ms}},
       "--"},
      {"... and the press is still the top-level document's",
       {{'p', 0ms}, {'f', 10ms}, {'t', 20ms}},
       "-o"},
      {"a stale press", {{'p', 0ms}, {'t', 1500ms}}, "-"},
      {"never while one is open, and the press is used up",
       {{'p', 0ms},
        {'t', 10ms},
        {'p', 4s},
        {'t', 4s + 10ms},
        {'c', 5s},
        {'p', 9s},
        {'t', 9s + 1ms}},
       "o-o"},
      {"a pause after the last dialog closed",
       {{'p', 0ms},
        {'t', 1ms},
        {'c', 10s},
        {'p', 12s},
        {'t', 12s + 1ms},
        {'p', 13s + 1ms},
        {'t', 13s + 2ms}},
       "o-o"},
      {"the user's command needs no press and waits for nothing",
       {{'u', 0ms}, {'c', 1s}, {'u', 1s + 1ms}},
       "oo"},
      {"but opens no second dialog", {{'u', 0ms}, {'u', 1s}, {'p', 2s}, {'t', 2s + 1ms}}, "o--"},
      {"and a page waits after it", {{'u', 0ms}, {'c', 1s}, {'p', 2s}, {'t', 2s + 1ms}}, "o-"},
  };
  for (const auto& c : cases) {
    PrintGate gate;
    std::string got;
    for (const Step& s : c.steps) {
      const auto now = t0 + s.at;
      switch (s.what) {
        case 'p':
          gate.pressed(now);
          break;
        case 'c':
          gate.finished(now);
          break;
        default: {
          PrintRequest request;
          request.from = s.what == 'u' ? PrintRequest::From::User : PrintRequest::From::Page;
          request.top_document = s.what == 't';
          got += gate.open(request, now) ? 'o' : '-';
        }
      }
    }
    EXPECT_EQ(got, c.opened) << c.what;
  }

  PrintGate gate;
  gate.pressed(t0);
  gate.reset();  // a new document: the old one's press does not carry over
  EXPECT_FALSE(gate.open(PrintRequest{PrintRequest::From::Page, true}, t0 + 1ms));
}

}  // namespace
}  // namespace veloran::shell
