// What the top-level frame's navigations become, and how many hand-offs a press lends.
#include "shell/navigation.hpp"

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

}  // namespace
}  // namespace veloran::shell
