#pragma once
// Bytes from the system's random source, for keys and identifiers.
#include <cstdint>
#include <span>

namespace veloran {

// Fills `out` from getrandom(2); throws std::runtime_error when the system has no source.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace veloran
