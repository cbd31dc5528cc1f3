// What the top-level frame's navigations become, how many hand-offs a press lends, and which
// documents count as the top-level one.
#include "shell/window/navigation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace veloran::shell {
namespace {

TEST(TopLevelNavigation, ShowsWebAddressesHandsOffMailAndPhoneAndKeepsThePageOtherwise) {
  const struct {
    const char* address;
    TopLevelNavigation expected;
  } cases[] = {
      {"https://example.com/a", TopLevelNavigation::Load},
      {"veloran://localhost/", TopLevelNavigation::Load},
      {"about:blank", TopLevelNavigation::Load},
      {"mailto:someone@example.com", TopLevelNavigation::HandOff},
      {"TEL:+441234", TopLevelNavigation::HandOff},
      {"webcal://example.com/cal.ics", TopLevelNavigation::Stay},
      {"not an address", TopLevelNavigation::Load},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(top_level_navigation(c.address, "veloran"), c.expected) << c.address;
  }
}

TEST(HandOffGate, OnePressLendsOneHandOffForASecond) {
  using namespace std::chrono_literals;
  const HandOffGate::Clock::time_point t0{};
  // Each row: the presses, then the hand-offs asked for, and which of them go ahead.
  const struct {
    const char* what;
    std::vector<HandOffGate::Clock::duration> presses;
    std::vector<HandOffGate::Clock::duration> asks;
    std::vector<bool> admitted;
  } cases[] = {
      {"no press: a frame's click or a script alone", {}, {0ms, 10ms}, {false, false}},
      {"one press, a burst of navigations",
       {0ms},
       {5ms, 6ms, 7ms, 500ms},
       {true, false, false, false}},
      {"a timer within the second", {0ms}, {999ms}, {true}},
      {"a timer after it", {0ms}, {1001ms}, {false}},
      {"a stale press is used up too", {0ms}, {2s, 2s + 1ms}, {false, false}},
      {"each press its own", {0ms, 100ms}, {200ms, 201ms}, {true, false}},
  };
  for (const auto& c : cases) {
    HandOffGate gate;
    for (auto p : c.presses) gate.pressed(t0 + p);
    std::vector<bool> got;
    for (auto a : c.asks) got.push_back(gate.take(t0 + a));
    EXPECT_EQ(got, c.admitted) << c.what;
  }

  HandOffGate gate;
  gate.pressed(t0);
  gate.reset();  // the document went: its press does not carry over
  EXPECT_FALSE(gate.take(t0 + 1ms));
}

TEST(TopDocumentOrigin, OnlyADocumentOfTheTopLevelDocumentsOriginCountsAsIt) {
  const char* top = "https://w.test:8443/calendarapp/";
  const struct {
    const char* document;  // an origin as the engine gives it, or an address
    const char* top;
    bool counts;
  } cases[] = {
      {"https://w.test:8443", top, true},
      {"https://w.test:8443/other/page.html?q#f", top, true},
      {"https://W.TEST:8443/", top, true},
      {"https://w.test", top, false},  // another port
      {"http://w.test:8443", top, false},
      {"https://127.0.0.1:8443", "https://localhost:8443/", false},
      {"https://sub.w.test:8443", top, false},
      {"null", top, false},  // a sandboxed frame, a data: document
      {"", top, false},      // the back end could not tell
      {"about:blank", "about:blank", false},
      {"https://w.test:8443", "", false},
      {"data:text/html,x", "data:text/html,x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(of_top_document_origin(c.document, c.top), c.counts) << c.document << " in " << c.top;
  }
}

}  // namespace
}  // namespace veloran::shell
