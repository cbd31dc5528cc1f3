#pragma once
// Running one piece of work on a named thread with a stack of a given size, and waiting for it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace veloran {

// Starts `work` on a new thread named `name` with `stack_size` bytes of stack and joins it. Fails
// with the operating system's error text when the thread cannot be created. The OS thread name
// is cut to what the system keeps (15 bytes on Linux).
Result<void, std::string> run_on_thread(std::string_view name, std::size_t stack_size,
                                        std::function<void()> work);

}  // namespace veloran
