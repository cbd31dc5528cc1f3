#pragma once
// Calling one of the shell's own services as the dispatcher does, for their tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "shell/service.hpp"

namespace veloran::shell::calls {

// An admitted call of `operation` from the document of the web view (and window) `label`, whose
// token is `document_token` (by default one named after the label).
inline Invocation call_from(std::string label, std::string operation, nlohmann::json args,
                            std::string document_token = {}) {
  Invocation call;
  call.operation = std::move(operation);
  call.args = std::move(args);
  call.window_label = label;
  call.document_token = document_token.empty() ? "doc-" + label : std::move(document_token);
  call.webview_label = std::move(label);
  return call;
}

// The one answer `service` gives `call` at once.
inline Answer run(Service& service, const Invocation& call) {
  std::optional<Answer> answer;
  EXPECT_TRUE(service.handle(call, [&](Answer a) { answer = std::move(a); })) << call.operation;
  EXPECT_TRUE(answer.has_value()) << call.operation;
  return answer.value_or(Answer(nlohmann::json()));
}

// The same when only its error text matters: "" for a value.
inline std::string error_of(Service& service, const Invocation& call) {
  const Answer answer = run(service, call);
  return answer ? std::string() : answer.error();
}

}  // namespace veloran::shell::calls
