// The command bridge from a page's message to the permission decision and the answer.
//
// The input is a message, optionally followed by a NUL and the address of the sending document.
// Each input is decoded as it stands (it must carry the call key to go anywhere) and once more
// inside an envelope that already has the key, so most runs reach the command and its checks.
// The messages go through the application's own dispatcher, with a recording stand-in for the
// services. Held properties: a message is answered at most once, and exactly once when it carries
// the key; a call decoded under the key is dropped under any other; a command reaches a service
// only when it is on the list and comes from the local page or the workspace origin.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/permissions.hpp"
#include "core/permissions/source.hpp"
#include "core/url/url.hpp"
#include "fuzz/fuzz_support.hpp"
#include "shell/bridge.hpp"
#include "shell/dispatch.hpp"

namespace {

using namespace veloran;
namespace bridge = shell::bridge;

constexpr std::string_view kWorkspace = "https://ws.example.com";
constexpr std::string_view kLocalPrefix = "veloran://localhost";
constexpr std::string_view kDefaultDocument = "https://ws.example.com/calendarapp/";
constexpr std::string_view kKey =
    "5f2c0d9e81b74a36c4e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6";
constexpr std::string_view kOtherKey =
    "5f2c0d9e81b74a36c4e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e7";

const permissions::Authority& authority() {
  static const auto instance = [] {
    const std::string text = fuzz::read_file_or_die(VELORAN_FUZZ_PERMISSIONS_FILE);
    auto source = permissions::parse_permission_source(text);
    fuzz::require(source.has_value(), "the shipped permission file parses");
    auto list = permissions::build_permission_list(kWorkspace, *source);
    fuzz::require(list.has_value(), "the shipped permission list builds");
    return std::make_unique<permissions::Authority>(std::move(*list));
  }();
  return *instance;
}

// Stands in for every service: records the call it is given and answers with its arguments,
// twice, so that the dispatcher has a second answer to drop.
class Recorder final : public shell::Service {
 public:
  std::string_view name() const override { return "any"; }
  bool handle(const shell::Invocation& call, shell::Reply reply) override {
    calls.push_back(call);
    if (call.operation.empty()) return false;
    reply(call.args);
    reply(call.args);
    return true;
  }
  std::vector<shell::Invocation> calls;
};

void handle(std::string_view payload, std::string_view document) {
  Recorder services;
  shell::Dispatcher dispatcher(
      authority(), std::string(kKey), kLocalPrefix,
      [&](std::string_view name) { return name == "image" ? nullptr : &services; }, false);
  int answers = 0;
  dispatcher.message(
      payload,
      [&] {
        return std::optional<shell::Sender>(shell::Sender{"main", "main", std::string(document)});
      },
      [&](const std::string& text) {
        ++answers;
        const auto reply = nlohmann::json::parse(text, nullptr, false);
        fuzz::require(reply.is_object() && reply.contains("ok"),
                      "answers are what the bridge core reads");
      });
  fuzz::require(answers <= 1, "a call is answered at most once");

  const bridge::Decoded decoded = bridge::decode(payload, kKey);
  if (decoded.kind == bridge::Decoded::Kind::Drop) {
    fuzz::require(answers == 0, "a message without the key gets no answer");
    return;
  }
  fuzz::require(answers == 1, "a message with the key gets one answer");
  if (decoded.kind != bridge::Decoded::Kind::Call) return;
  fuzz::require(bridge::decode(payload, kOtherKey).kind == bridge::Decoded::Kind::Drop,
                "a call decoded with one key is dropped under another");
  for (const shell::Invocation& call : services.calls) {
    if (call.command == permissions::kFetchChannelData) continue;  // never enforced
    fuzz::require(authority().list().allowed.contains(call.command),
                  "a command that reached a service is on the list");
    if (call.origin.kind == permissions::ExecutionContext::Remote) {
      const auto page = url::parse(call.origin.url);
      fuzz::require(page && page->origin() == kWorkspace,
                    "remote callers admitted are on the workspace origin");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)authority();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [payload, document] = fuzz::split_at_first(fuzz::as_text(data, size), {"\0", 1});
  if (document.empty()) document = kDefaultDocument;

  handle(payload, document);
  const std::string enveloped =
      "{\"key\":\"" + std::string(kKey) + "\",\"command\":" + std::string(payload);
  handle(enveloped, document);
  return 0;
}
