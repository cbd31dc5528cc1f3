/*
 * Fills the buffer in a loop, because getrandom may deliver fewer bytes than asked or be
 * interrupted by a signal before delivering any.
 */
#include "core/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace veloran {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system has no random source");
    }
    got += static_cast<std::size_t>(n);
  }
}

}  // namespace veloran
