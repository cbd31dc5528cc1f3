#pragma once
// The folders of a Linux desktop: the XDG base folders and user folders as GLib finds them, and
// what the application's own folders are beneath them.
#include <string>

#include "shell/folders.hpp"

namespace veloran::shell::gtk::policy {

// The desktop's answers; an empty text where it has none.
struct XdgFolders {
  std::string home, cache, config, data, runtime, temp;
  std::string audio, document, download, picture, public_share, video, desktop, templates;
  std::string executable_dir;  // the folder of the running executable
};

// `folder` of the application `identifier`: the application's own go beneath the base folders
// by its identifier (its log beneath its data), the user's fonts and programs where the XDG
// conventions keep them (data/fonts, ~/.local/bin).
std::string xdg_folder(Folder folder, const XdgFolders& xdg, const std::string& identifier);

// The shell's folders answered from `xdg`; no working folder.
Folders xdg_folders(XdgFolders xdg);

}  // namespace veloran::shell::gtk::policy
