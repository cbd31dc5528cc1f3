#pragma once
// The folders a page may name, as questions for the desktop: each desktop answers them from its
// own conventions (Linux: the XDG base and user folders, shell/gtk/policy/folders.hpp; macOS:
// the folders under ~/Library and the user's own).
#include <functional>
#include <string>

namespace veloran::shell {

enum class Folder {
  Home,
  Cache,
  Config,
  Data,
  LocalData,  // data kept on this machine only, where the desktop tells it apart
  Runtime,
  Temp,
  Audio,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Desktop,
  Template,
  Font,        // the user's own fonts
  Executable,  // the user's own programs
  AppConfig,   // the application's own, beneath the desktop's folders
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Resource,  // the folder of the running executable
};

// The desktop's folders as the back end finds them.
struct Folders {
  // The folder `folder` for the application `identifier`; an empty text where the desktop has
  // none.
  std::function<std::string(Folder folder, const std::string& identifier)> find;
  std::function<std::string()> current_dir;  // the process's working folder, when asked
};

}  // namespace veloran::shell
