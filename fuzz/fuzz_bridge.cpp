// The command bridge from a page's message to the permission decision and the answer.
//
// The input is a message, optionally followed by a NUL and the address of the sending document.
// Each input is decoded as it stands (it must carry the call key to go anywhere) and once more
// inside an envelope that already has the key, so most runs reach the command and its checks.
// Held properties: a call decoded under the key is dropped under any other, and a plugin command is
// admitted only when it is on the list and comes from the local page or the workspace origin.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/permissions/permissions.hpp"
#include "core/permissions/source.hpp"
#include "core/url/url.hpp"
#include "fuzz/fuzz_support.hpp"
#include "shell/bridge.hpp"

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

void handle(std::string_view payload, std::string_view document) {
  const bridge::Decoded decoded = bridge::decode(payload, kKey);
  switch (decoded.kind) {
    case bridge::Decoded::Kind::Drop:
      return;
    case bridge::Decoded::Kind::Malformed:
      (void)bridge::encode_error(decoded.error);
      return;
    case bridge::Decoded::Kind::Call:
      break;
  }
  fuzz::require(bridge::decode(payload, kOtherKey).kind == bridge::Decoded::Kind::Drop,
                "a call decoded with one key is dropped under another");
  fuzz::require(decoded.call.args.is_object(), "call arguments are an object");

  const std::string& command = decoded.call.command;
  const permissions::Target target = permissions::split_command(command);
  const permissions::CallerOrigin origin = bridge::classify(document, kLocalPrefix);
  const auto decision = authority().check(
      command, [] { return std::string("main"); }, "main", origin);

  if (decision.admitted && target.plugin && command != permissions::kFetchChannelData) {
    fuzz::require(authority().list().allowed.contains(command),
                  "an admitted plugin command is on the list");
    if (origin.kind == permissions::ExecutionContext::Remote) {
      const auto page = url::parse(origin.url);
      fuzz::require(page && page->origin() == kWorkspace,
                    "remote callers admitted are on the workspace origin");
    }
  }
  if (decision.admitted) {
    (void)bridge::encode_value(decoded.call.args);
  } else {
    (void)bridge::encode_error(decision.error);
    (void)bridge::encode_error(target.plugin ? permissions::plugin_not_found(target.service)
                                             : permissions::command_not_found(target.operation));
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
