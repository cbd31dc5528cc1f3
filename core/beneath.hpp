#pragma once
// Files read beneath a folder: which folder a path lies in, taken from its text alone, and one
// open of the file from a descriptor of that folder that follows no link and never blocks, so
// that what is read is what was judged, whatever changes in the folder meanwhile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace veloran::beneath {

// An open file descriptor, closed with its holder.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The folder of `folders` that the absolute `path` lies strictly inside, once "." and ".." are
// taken away as written, and the path from that folder on (plain names, no "." or ".."). The
// folders are compared as written and in their real form (with their own links resolved).
struct Place {
  std::string folder;
  std::string relative;
};
std::optional<Place> place_in(std::string_view path, const std::vector<std::string>& folders);

enum class Failure {
  missing,     // nothing there, or a part of the way is not a folder
  link,        // the path goes through a symbolic link
  not_file,    // a folder, a pipe, a device...
  too_large,   // more than the bytes asked for
  changed,     // it grew while it was read
  unreadable,  // any other error
};

// How the way to the file is walked: by the kernel in one call where it can (openat2), or one
// name at a time; the second is what happens where the kernel lacks the first.
enum class Walk { kernel, by_name };

// Opens `relative` (plain names separated by "/") beneath the open folder `folder` for reading,
// following no symbolic link on the way or at the end, without waiting for a pipe's writer.
veloran::Result<Fd, Failure> open_beneath(int folder, std::string_view relative,
                                          Walk walk = Walk::kernel);

// The bytes of the regular file open as `file`, of at most `max_bytes`.
veloran::Result<std::vector<std::uint8_t>, Failure> read_regular(const Fd& file,
                                                                 std::size_t max_bytes);

// place.relative opened beneath place.folder and read as above.
veloran::Result<std::vector<std::uint8_t>, Failure> read_file(const Place& place,
                                                              std::size_t max_bytes,
                                                              Walk walk = Walk::kernel);

}  // namespace veloran::beneath
