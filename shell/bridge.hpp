#pragma once
// The page command bridge as far as it does not depend on the toolkit: decoding what a page
// sends, the call key, telling local callers from remote ones, and encoding answers.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/permissions/permissions.hpp"

namespace veloran::shell::bridge {

// A fresh random call key for this run: 256 bits from the system's random source, as hex.
std::string new_call_key();

struct Call {
  std::string command;
  nlohmann::json args;  // always an object
};

struct Decoded {
  enum class Kind {
    Drop,       // no or wrong key: no answer at all
    Malformed,  // right key, but the call cannot be read: answer `error`
    Call,
  };
  Kind kind = Kind::Drop;
  Call call;
  std::string error;
};

// Reads one message of the page's bridge core: {"key": ..., "command": ..., "args": {...}}.
Decoded decode(std::string_view payload, std::string_view key);

// The caller as the permission list sees it: local when the sending document is on the local
// origin (scheme and host of `local_prefix`, e.g. "veloran://localhost", parsed once), else remote
// with its full address. A page sends its calls from one address, so the last sender's answer is
// kept and a repeated address is not parsed again.
class SenderClassifier {
 public:
  explicit SenderClassifier(std::string_view local_prefix);
  const permissions::CallerOrigin& classify(std::string_view document_url);

 private:
  std::string scheme_;
  std::optional<std::string> hostname_;  // none when the prefix is not a valid address
  std::optional<std::string> last_document_;
  permissions::CallerOrigin last_;
};

// Answers as the bridge core reads them.
std::string encode_value(const nlohmann::json& value);
std::string encode_error(std::string_view message);

}  // namespace veloran::shell::bridge
