#pragma once
// Errors that cross the window shell's API: a category and a message.
#include <string>
#include <utility>

#include "core/result.hpp"

namespace veloran::shell {

struct Error {
  enum class Kind { Invalid, Platform, Exists };
  Kind kind = Kind::Platform;
  std::string message;

  static Error invalid(std::string m) { return {Kind::Invalid, std::move(m)}; }
  static Error platform(std::string m) { return {Kind::Platform, std::move(m)}; }
  static Error exists(std::string m) { return {Kind::Exists, std::move(m)}; }
};

template <class T>
using Result = veloran::Result<T, Error>;

}  // namespace veloran::shell
