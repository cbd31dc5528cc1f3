/*
 * Opens and reads a file beneath a given folder, refusing symbolic links below that folder. A path
 * is first split by its text into folder and remainder; the folder is then opened, the file is
 * reached from that descriptor, and its type and size are checked on the same descriptor that is
 * read. On Linux a single openat2 call does the walk, and the walk name by name steps in where
 * that call is not offered or its error leaves open what stood in the way.
 */
#include "core/beneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/path.hpp"

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace veloran::beneath {
namespace {

// What the way to a file passes through is opened only to be walked.
#if defined(O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
// O_NONBLOCK keeps the open of a pipe from waiting for a writer, and O_NOCTTY keeps a terminal
// from becoming the controlling one; read_regular turns both kinds away afterwards.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

Failure failure_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Failure::missing;
    case ELOOP:
    case EXDEV:  // the way left the folder
      return Failure::link;
    default:
      return Failure::unreadable;
  }
}

// `relative` split at "/", or nothing when a name is empty, "." or "..".
std::optional<std::vector<std::string>> names_of(std::string_view relative) {
  std::vector<std::string> names;
  while (true) {
    const auto slash = relative.find('/');
    const std::string_view name = relative.substr(0, slash);
    // "a//b", "/a" and "a/" each contain an empty name and are refused, as is an empty path. A
    // ".." let through would make openat climb out of the folder.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    names.emplace_back(name);
    if (slash == std::string_view::npos) return names;
    relative.remove_prefix(slash + 1);
  }
}

// An open that failed on a name: ENOTDIR or ELOOP may mean a link or a file on the way; which
// one only changes what is said, the open has been refused either way.
Failure failure_at(int folder, const std::string& name, int error) {
  struct stat st{};
  // Linux reports ENOTDIR for a link opened with both O_DIRECTORY and O_NOFOLLOW, so the error
  // number alone cannot tell a link from a plain file.
  if ((error == ENOTDIR || error == ELOOP) &&
      ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return S_ISLNK(st.st_mode) ? Failure::link : Failure::missing;
  }
  return failure_of(error);
}

veloran::Result<Fd, Failure> open_by_name(int folder, std::string_view relative) {
  const auto names = names_of(relative);
  if (!names) return unexpected(Failure::missing);
  Fd held;  // the folder reached so far, once past `folder`
  int at = folder;
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::string& name = (*names)[i];
    const bool last = i + 1 == names->size();
    const int fd = ::openat(at, name.c_str(), last ? kFileFlags : kFolderFlags);
    if (fd < 0) return unexpected(failure_at(at, name, errno));
    // The assignment closes the previous folder, so it has to come after openat and failure_at
    // have used it. The caller's `folder` is never put into `held` and stays open.
    held = Fd(fd);
    at = held.get();
  }
  return held;
}

#if defined(__linux__) && defined(SYS_openat2)
// Nothing when the kernel (or a sandbox's system-call filter) does not offer openat2.
std::optional<veloran::Result<Fd, Failure>> open_by_kernel(int folder, std::string_view relative) {
  // RESOLVE_BENEATH alone would accept a ".." that stays inside the folder; checking the names
  // first makes both walks refuse the same paths.
  if (!names_of(relative)) return veloran::Result<Fd, Failure>(unexpected(Failure::missing));
  open_how how{};
  how.flags = kFileFlags;
  // O_NOFOLLOW covers only the last name; RESOLVE_NO_SYMLINKS extends the refusal to the folders
  // on the way.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const std::string path(relative);
  const long fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
  if (fd >= 0) return veloran::Result<Fd, Failure>(Fd(static_cast<int>(fd)));
  if (errno == ENOSYS || errno == EPERM) return std::nullopt;
  const int error = errno;
  // The second walk follows no link either, so if the folder has changed in between and the open
  // now succeeds, that descriptor is a valid answer.
  if (error == ENOTDIR || error == ELOOP) return open_by_name(folder, relative);  // which one
  return veloran::Result<Fd, Failure>(unexpected(failure_of(error)));
}
#endif

}  // namespace

// Without the self-check, assigning an Fd to itself would close the descriptor and keep its
// number.
Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Place> place_in(std::string_view path, const std::vector<std::string>& folders) {
  if (!path::is_absolute(path)) return std::nullopt;
  std::string wanted = path::normalize(path);
  if (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  for (const std::string& folder : folders) {
    if (!path::is_absolute(folder)) continue;
    // The path may be spelled through the folder's links or through its real location, so both
    // forms are tried. A folder that cannot be resolved is still compared as written.
    std::vector<std::string> forms = {path::normalize(folder)};
    std::error_code error;
    const auto real = std::filesystem::canonical(folder, error);
    if (!error) forms.push_back(real.string());
    for (std::string form : forms) {
      // The closing "/" keeps "/data" from matching "/database/x". With folder "/data", the path
      // "/data/a/b" gives "/data/" and "a/b", while "/data" itself matches nothing.
      if (form.back() != '/') form += '/';
      if (wanted.size() > form.size() && wanted.starts_with(form)) {
        return Place{form, wanted.substr(form.size())};
      }
    }
  }
  return std::nullopt;
}

veloran::Result<Fd, Failure> open_beneath(int folder, std::string_view relative, Walk walk) {
#if defined(__linux__) && defined(SYS_openat2)
  if (walk == Walk::kernel) {
    // An empty optional means openat2 is not offered and leads on to the walk by names; a Failure
    // is a final answer and is returned.
    if (auto opened = open_by_kernel(folder, relative)) return *std::move(opened);
  }
#else
  (void)walk;
#endif
  return open_by_name(folder, relative);
}

veloran::Result<std::vector<std::uint8_t>, Failure> read_regular(const Fd& file,
                                                                 std::size_t max_bytes) {
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return unexpected(Failure::unreadable);
  if (!S_ISREG(st.st_mode)) return unexpected(Failure::not_file);
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return unexpected(Failure::too_large);
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // One byte more than the file had when it was looked at tells whether it grew since.
  std::vector<std::uint8_t> bytes(size + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unexpected(Failure::unreadable);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // For a size of 10 the buffer holds 11 bytes: reading 11 means the file grew, while reading
  // fewer than 10 means it shrank, and the shorter content is returned.
  if (got > size) return unexpected(Failure::changed);
  bytes.resize(got);
  return bytes;
}

veloran::Result<std::vector<std::uint8_t>, Failure> read_file(const Place& place,
                                                              std::size_t max_bytes, Walk walk) {
  // Opened without O_NOFOLLOW, so the folder itself may be reached through links; they are refused
  // only below it.
  const Fd folder(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return unexpected(Failure::missing);
  const auto file = open_beneath(folder.get(), place.relative, walk);
  if (!file) return unexpected(file.error());
  return read_regular(*file, max_bytes);
}

}  // namespace veloran::beneath
