/*
 * Keeps an application's settings as one text file in the user's configuration folder. The path is
 * built once, when the store is made, and reads and writes both use it. A failed write comes back
 * as a message, a successful one as nothing.
 */
#include "shell/gtk/settings_store.hpp"

#include <glib.h>

#include <cerrno>
#include <string>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/policy/settings_file.hpp"

namespace veloran::shell::gtk {
namespace {

class FileSettingsStore final : public SettingsStore {
 public:
  explicit FileSettingsStore(std::string path) : path_(std::move(path)) {}

  StoredSettings read(std::size_t most) override {
    SettingsFileText read = read_settings_file(path_, most);
    return {std::move(read.text), std::move(read.problem)};
  }

  std::optional<std::string> write(const std::string& text) override {
    const GCharPtr folder(g_path_get_dirname(path_.c_str()));
    // A folder that already exists counts as success. Folders created here are open to the user
    // alone.
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
      return std::string("cannot make its folder: ") + g_strerror(errno);
    }
    GErrorOut error;
    // The length is passed explicitly, so the text may contain null bytes. The durable flag also
    // has the data synced to disk.
    if (!g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  static_cast<GFileSetContentsFlags>(
                                      G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                  0644, error.out())) {
      return error.message();
    }
    return std::nullopt;
  }

  std::string where() const override { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<SettingsStore> make_settings_store(std::string_view identifier) {
  // A string_view need not end in a null byte, which g_build_filename relies on.
  const std::string id(identifier);
  const GCharPtr path(
      g_build_filename(g_get_user_config_dir(), id.c_str(), "settings.json", nullptr));
  return std::make_unique<FileSettingsStore>(path.get());
}

}  // namespace veloran::shell::gtk
