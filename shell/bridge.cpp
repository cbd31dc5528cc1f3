#include "shell/bridge.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "core/random.hpp"
#include "core/text.hpp"
#include "core/url/url.hpp"

namespace veloran::shell::bridge {
namespace {

bool same_key(std::string_view a, std::string_view b) {
  // Compare in time independent of where the texts differ.
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return diff == 0;
}

// The bridge core always writes the key first; this reads it from a message that does not
// parse as a whole, so that its sender still learns what is wrong.
bool leads_with_key(std::string_view payload, std::string_view key) {
  const std::string prefix = "{\"key\":\"" + std::string(key) + "\"";
  return payload.size() >= prefix.size() && same_key(payload.substr(0, prefix.size()), prefix);
}

// The first \uXXXX escape in a JSON text that stands for half of a UTF-16 surrogate pair
// without its other half, as written ("\ud800"); nothing when there is none. The JSON parser
// refuses such a text as a whole; this tells its sender why.
std::optional<std::string> lone_surrogate(std::string_view json) {
  const auto unit_at = [&](std::size_t i) -> std::optional<unsigned> {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const int digit = text::hex_digit_value(json[k]);
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
  };
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '"') {
      in_string = !in_string;
    } else if (in_string && json[i] == '\\') {
      const auto unit = unit_at(i);
      if (!unit) {
        ++i;  // the escaped character
        continue;
      }
      const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
      const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
      if (high) {
        const auto next = unit_at(i + 6);
        if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
          i += 11;  // the pair
          continue;
        }
      }
      if (high || low) return std::string(json.substr(i, 6));
      i += 5;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string new_call_key() {
  std::array<std::uint8_t, 32> bytes{};
  random_bytes(bytes);
  return text::hex_lower(bytes);
}

Decoded decode(std::string_view payload, std::string_view key) {
  Decoded out;
  if (!text::is_valid_utf8(payload)) {
    if (leads_with_key(payload, key)) {
      out.kind = Decoded::Kind::Malformed;
      out.error = "malformed call: the message is not valid UTF-8";
    }
    return out;
  }
  nlohmann::json message = nlohmann::json::parse(payload, nullptr, false);
  if (message.is_discarded()) {
    if (leads_with_key(payload, key)) {
      out.kind = Decoded::Kind::Malformed;
      const auto surrogate = lone_surrogate(payload);
      out.error = surrogate ? "malformed call: the message holds a lone UTF-16 surrogate (" +
                                  *surrogate + "), half of a character and not text"
                            : "malformed call: the message is not valid JSON";
    }
    return out;
  }
  if (!message.is_object()) return out;
  const auto k = message.find("key");
  if (k == message.end() || !k->is_string() || !same_key(k->get_ref<const std::string&>(), key)) {
    return out;
  }
  out.kind = Decoded::Kind::Malformed;
  const auto command = message.find("command");
  if (command == message.end()) {
    out.error = "malformed call: no command name";
    return out;
  }
  if (!command->is_string()) {
    out.error = "malformed call: the command name is not text";
    return out;
  }
  const auto args = message.find("args");
  if (args != message.end() && !args->is_object()) {
    out.error = "malformed call: the arguments are not an object";
    return out;
  }
  out.kind = Decoded::Kind::Call;
  out.call.command = command->get<std::string>();
  out.call.args = args != message.end() ? std::move(*args) : nlohmann::json::object();
  return out;
}

SenderClassifier::SenderClassifier(std::string_view local_prefix) {
  if (const auto local = url::parse(local_prefix)) {
    scheme_ = local->scheme;
    hostname_ = local->hostname();
  }
}

const permissions::CallerOrigin& SenderClassifier::classify(std::string_view document_url) {
  if (last_document_ && *last_document_ == document_url) return last_;
  const auto doc = url::parse(document_url);
  const bool local = hostname_ && doc && doc->scheme == scheme_ && doc->host_record.has_value() &&
                     doc->hostname() == *hostname_;
  last_ = local ? permissions::CallerOrigin::local()
                : permissions::CallerOrigin::remote(std::string(document_url));
  last_document_ = std::string(document_url);
  return last_;
}

std::string encode_value(const nlohmann::json& value) {
  nlohmann::json reply = {{"ok", true}, {"value", value}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_error(std::string_view message) {
  nlohmann::json reply = {{"ok", false}, {"error", text::utf8_sanitize(message)}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veloran::shell::bridge
