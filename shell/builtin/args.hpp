#pragma once
// Reading the arguments of a call, with error texts a page can act on.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace veloran::shell::args {

using Text = veloran::Result<std::string, std::string>;

inline Text text(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null())
    return unexpected("missing argument `" + std::string(name) + "`");
  if (!it->is_string()) return unexpected("argument `" + std::string(name) + "` must be text");
  return it->get<std::string>();
}

inline std::optional<std::string> optional_text(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace veloran::shell::args
