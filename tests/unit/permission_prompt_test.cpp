// Which requests the engine leaves to the shell are granted, refused or asked; the question's
// text; what an answer settles and for how long; and when a request nobody answered is denied.
#include "shell/window/permission_prompt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloran::shell {
namespace {

constexpr const char* kWorkspace = "https://w.test";
constexpr const char* kOther = "https://127.0.0.1:8443";

const PermissionWants kCamera{.camera = true};
const PermissionWants kMicrophone{.microphone = true};
const PermissionWants kBoth{.camera = true, .microphone = true};
const PermissionWants kScreen{.screen = true};
const PermissionWants kLocation{.location = true};

TEST(PermissionPrompt, TheAskingOriginIsThePagesWebOrigin) {
  const struct {
    const char* committed;
    const char* origin;
  } cases[] = {
      {"https://w.test/calendarapp/?x#y", "https://w.test"},
      {"https://W.TEST:443/a", "https://w.test"},
      {"https://127.0.0.1:8443/calendarapp/", "https://127.0.0.1:8443"},
      {"http://127.0.0.1:8444/", "http://127.0.0.1:8444"},
      {"https://xn--bcher-kva.test/", "https://xn--bcher-kva.test"},
      {"https://b\xC3\xBC"
       "cher.test/",
       "https://xn--bcher-kva.test"},
      // Pages of no web origin are never asked for.
      {"veloran://localhost/", ""},
      {"about:blank", ""},
      {"data:text/html,<p>x", ""},
      {"file:///home/u/a.html", ""},
      {"blob:https://w.test/5c1e", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(asking_origin(c.committed), c.origin) << c.committed;
}

TEST(PermissionPrompt, TheQuestionNamesTheOriginAndWhatItWants) {
  const struct {
    const char* origin;
    PermissionWants wants;
    const char* question;
  } cases[] = {
      {kOther, kCamera, "127.0.0.1:8443 wants to use your camera"},
      {kOther, kMicrophone, "127.0.0.1:8443 wants to use your microphone"},
      {kOther, kBoth, "127.0.0.1:8443 wants to use your camera and microphone"},
      {kWorkspace, kLocation, "w.test wants to know your location"},
      // An origin that is not https says so.
      {"http://127.0.0.1:8444", kCamera, "http://127.0.0.1:8444 wants to use your camera"},
      // What is never asked has no question.
      {kOther, kScreen, ""},
      {kOther, PermissionWants{.microphone = true, .screen = true}, ""},
      {kOther, PermissionWants{}, ""},
      {"", kCamera, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permission_question(c.origin, c.wants), c.question)
        << c.origin << " " << permission_wants_name(c.wants);
  }
}

TEST(PermissionPrompt, AFirstRequestIsGrantedToTheWorkspaceAndOtherwiseAskedOrRefused) {
  const PermissionAnswers answers(kWorkspace);
  const struct {
    const char* origin;
    PermissionWants wants;
    PermissionVerdict verdict;
  } cases[] = {
      {kWorkspace, kCamera, PermissionVerdict::Allow},
      {kWorkspace, kMicrophone, PermissionVerdict::Allow},
      {kWorkspace, kBoth, PermissionVerdict::Allow},
      {kWorkspace, kScreen, PermissionVerdict::Allow},
      {kWorkspace, PermissionWants{.microphone = true, .screen = true}, PermissionVerdict::Allow},
      {kWorkspace, kLocation, PermissionVerdict::Ask},
      {kOther, kCamera, PermissionVerdict::Ask},
      {kOther, kBoth, PermissionVerdict::Ask},
      {kOther, kLocation, PermissionVerdict::Ask},
      {"http://127.0.0.1:8444", kMicrophone, PermissionVerdict::Ask},
      // Another page's screen is not asked for; nor is anything of a page of no web origin.
      {kOther, kScreen, PermissionVerdict::Deny},
      {kOther, PermissionWants{.microphone = true, .screen = true}, PermissionVerdict::Deny},
      {"", kCamera, PermissionVerdict::Deny},
      {"", kLocation, PermissionVerdict::Deny},
      {kOther, PermissionWants{}, PermissionVerdict::Deny},
      // The workspace is one origin, not a prefix.
      {"https://w.test.evil", kCamera, PermissionVerdict::Ask},
      {"https://w.test:444", kCamera, PermissionVerdict::Ask},
      {"http://w.test", kCamera, PermissionVerdict::Ask},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answers.verdict(c.origin, c.wants), c.verdict)
        << c.origin << " " << permission_wants_name(c.wants);
  }
}

TEST(PermissionPrompt, AnAnswerHoldsForItsOriginAndEachKindAsked) {
  // Each row: what the user answered first (for kOther), then what a later request gets.
  const struct {
    PermissionWants answered;
    bool allowed;
    PermissionWants later;
    const char* origin;
    PermissionVerdict verdict;
  } cases[] = {
      {kCamera, true, kCamera, kOther, PermissionVerdict::Allow},
      {kCamera, false, kCamera, kOther, PermissionVerdict::Deny},
      {kBoth, true, kMicrophone, kOther, PermissionVerdict::Allow},
      {kBoth, false, kCamera, kOther, PermissionVerdict::Deny},
      // A wider request asks about what is new in it, unless a part of it was refused.
      {kCamera, true, kBoth, kOther, PermissionVerdict::Ask},
      {kCamera, false, kBoth, kOther, PermissionVerdict::Deny},
      // Kinds and origins are apart.
      {kCamera, true, kMicrophone, kOther, PermissionVerdict::Ask},
      {kCamera, true, kLocation, kOther, PermissionVerdict::Ask},
      {kLocation, true, kCamera, kOther, PermissionVerdict::Ask},
      {kLocation, false, kLocation, kOther, PermissionVerdict::Deny},
      {kCamera, false, kCamera, "https://127.0.0.1:8444", PermissionVerdict::Ask},
      {kCamera, false, kCamera, "http://127.0.0.1:8443", PermissionVerdict::Ask},
      // No answer changes the workspace's grant.
      {kBoth, false, kBoth, kWorkspace, PermissionVerdict::Allow},
  };
  for (const auto& c : cases) {
    PermissionAnswers answers(kWorkspace);
    answers.remember(kOther, c.answered, c.allowed);
    answers.remember(kWorkspace, c.answered, c.allowed);
    EXPECT_EQ(answers.verdict(c.origin, c.later), c.verdict)
        << permission_wants_name(c.answered) << (c.allowed ? " allowed, then " : " denied, then ")
        << c.origin << " " << permission_wants_name(c.later);
  }
}

TEST(PermissionPrompt, ALaterWiderAnswerKeepsWhatWasAnsweredBefore) {
  PermissionAnswers answers(kWorkspace);
  answers.remember(kOther, kCamera, true);
  answers.remember(kOther, kBoth, false);  // asked about the microphone, which was new
  EXPECT_EQ(answers.verdict(kOther, kCamera), PermissionVerdict::Allow);
  EXPECT_EQ(answers.verdict(kOther, kMicrophone), PermissionVerdict::Deny);
  EXPECT_EQ(answers.verdict(kOther, kBoth), PermissionVerdict::Deny);
}

TEST(PermissionPrompt, RequestsAreAskedOneAtATimeAndAnAnswerSettlesWhatItDecides) {
  PermissionAnswers answers(kWorkspace);
  PermissionPrompts prompts(answers);
  using Settled = std::vector<PermissionSettled>;

  // The workspace's camera and a foreign screen are settled at once; nothing is shown.
  EXPECT_EQ(prompts.request(1, kWorkspace, kBoth), (Settled{{1, true}}));
  EXPECT_EQ(prompts.request(2, kOther, kScreen), (Settled{{2, false}}));
  EXPECT_EQ(prompts.shown(), nullptr);

  // Three questions queue behind one another, the first shown.
  EXPECT_EQ(prompts.request(3, kOther, kCamera), Settled{});
  EXPECT_EQ(prompts.request(4, kOther, kLocation), Settled{});
  EXPECT_EQ(prompts.request(5, kOther, kCamera), Settled{});
  ASSERT_NE(prompts.shown(), nullptr);
  EXPECT_EQ(prompts.shown()->id, 3u);

  // Allowing the camera settles the second camera request too; the location is asked next.
  EXPECT_EQ(prompts.answer(true), (Settled{{3, true}, {5, true}}));
  ASSERT_NE(prompts.shown(), nullptr);
  EXPECT_EQ(prompts.shown()->id, 4u);
  EXPECT_EQ(prompts.shown()->wants, kLocation);

  // A later camera request is allowed at once, even while a question is shown.
  EXPECT_EQ(prompts.request(6, kOther, kCamera), (Settled{{6, true}}));
  EXPECT_EQ(prompts.answer(false), (Settled{{4, false}}));
  EXPECT_EQ(prompts.shown(), nullptr);
  EXPECT_EQ(prompts.request(7, kOther, kLocation), (Settled{{7, false}}));
  EXPECT_EQ(prompts.answer(true), Settled{});
}

TEST(PermissionPrompt, WhatNobodyAnsweredIsDeniedWhenItsDocumentGoesAndNothingIsRemembered) {
  PermissionAnswers answers(kWorkspace);
  PermissionPrompts prompts(answers);
  prompts.request(1, kOther, kCamera);
  prompts.request(2, kOther, kLocation);
  EXPECT_EQ(prompts.document_gone(), (std::vector<PermissionSettled>{{1, false}, {2, false}}));
  EXPECT_EQ(prompts.shown(), nullptr);
  EXPECT_EQ(prompts.document_gone(), std::vector<PermissionSettled>{});
  // The next document is asked again.
  EXPECT_EQ(prompts.request(3, kOther, kCamera), std::vector<PermissionSettled>{});
  EXPECT_EQ(prompts.shown()->id, 3u);
}

TEST(PermissionPrompt, AnswersAreSharedByTheWindowsOfARun) {
  PermissionAnswers answers(kWorkspace);
  PermissionPrompts first(answers);
  PermissionPrompts second(answers);
  first.request(1, kOther, kMicrophone);
  first.answer(false);
  EXPECT_EQ(second.request(2, kOther, kMicrophone), (std::vector<PermissionSettled>{{2, false}}));
}

}  // namespace
}  // namespace veloran::shell
