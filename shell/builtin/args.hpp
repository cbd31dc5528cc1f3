#pragma once
// Reading the arguments of a call, with error texts a page can act on.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace veloran::shell::args {

template <class T>
using Got = veloran::Result<T, std::string>;
using Text = Got<std::string>;

inline std::string missing(const char* name) {
  return "missing argument `" + std::string(name) + "`";
}

inline std::string must_be(const char* name, const char* what) {
  return "argument `" + std::string(name) + "` must be " + what;
}

inline Text text(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return unexpected(missing(name));
  if (!it->is_string()) return unexpected(must_be(name, "text"));
  return it->get<std::string>();
}

// A value of the wrong type reads as absent here, so the caller cannot tell the two apart;
// `maybe_text` is for callers that must.
inline std::optional<std::string> optional_text(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The same, but an argument that is there and is no text is an error rather than absent.
inline Got<std::optional<std::string>> maybe_text(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return unexpected(must_be(name, "text"));
  return std::optional<std::string>(it->get<std::string>());
}

// An optional text of at most `max` bytes.
inline Got<std::optional<std::string>> maybe_short_text(const nlohmann::json& args,
                                                        const char* name, std::size_t max) {
  auto value = maybe_text(args, name);
  // The tests go from the result to the optional to the text, so an error or an absent argument
  // passes through unchanged. With `max` 5, a text of 5 bytes is kept and one of 6 refused.
  if (value && *value && (*value)->size() > max) {
    return unexpected("argument `" + std::string(name) + "` is longer than " + std::to_string(max) +
                      " bytes");
  }
  return value;
}

inline Got<bool> boolean(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return unexpected(missing(name));
  if (!it->is_boolean()) return unexpected(must_be(name, "true or false"));
  return it->get<bool>();
}

inline Got<std::optional<bool>> maybe_boolean(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<bool>();
  if (!it->is_boolean()) return unexpected(must_be(name, "true or false"));
  return std::optional<bool>(it->get<bool>());
}

// A whole number (integral JSON numbers only: 1.5 and "1" are refused).
inline Got<std::int64_t> integer(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return unexpected(missing(name));
  // Has to come before the signed read, where 9223372036854775808 would wrap to a negative number;
  // 9223372036854775807 still passes.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) {
    return unexpected(must_be(name, "a whole number"));
  }
  if (!it->is_number_integer()) return unexpected(must_be(name, "a whole number"));
  return it->get<std::int64_t>();
}

}  // namespace veloran::shell::args
