/*
 * Maps a folder kind to a path by choosing or joining strings; no folder is created or looked for
 * on disk. xdg_folders wraps xdg_folder in a function that owns the desktop's answers, so they
 * stay as they were when it was made.
 */
#include "shell/gtk/policy/folders.hpp"

#include <string_view>
#include <utility>

namespace veloran::shell::gtk::policy {
namespace {

// With a data folder of /d and the identifier app, the log folder becomes /d/app/logs; an empty
// `b` adds no trailing slash.
std::string under(const std::string& base, std::string_view a, std::string_view b = {}) {
  std::string out(base);
  out += '/';
  out += a;
  if (!b.empty()) {
    out += '/';
    out += b;
  }
  return out;
}

}  // namespace

std::string xdg_folder(Folder folder, const XdgFolders& f, const std::string& id) {
  switch (folder) {
    case Folder::Home:
      return f.home;
    case Folder::Cache:
      return f.cache;
    case Folder::Config:
      return f.config;
    case Folder::Data:
    case Folder::LocalData:
      return f.data;
    case Folder::Runtime:
      return f.runtime;
    case Folder::Temp:
      return f.temp;
    case Folder::Audio:
      return f.audio;
    case Folder::Document:
      return f.document;
    case Folder::Download:
      return f.download;
    case Folder::Picture:
      return f.picture;
    case Folder::Public:
      return f.public_share;
    case Folder::Video:
      return f.video;
    case Folder::Desktop:
      return f.desktop;
    case Folder::Template:
      return f.templates;
    case Folder::Font:
      return under(f.data, "fonts");
    case Folder::Executable:
      return f.home + "/.local/bin";
    case Folder::AppConfig:
      return under(f.config, id);
    case Folder::AppData:
    case Folder::AppLocalData:
      return under(f.data, id);
    case Folder::AppCache:
      return under(f.cache, id);
    case Folder::AppLog:
      return under(f.data, id, "logs");
    case Folder::Resource:
      return f.executable_dir;
  }
  return {};
}

Folders xdg_folders(XdgFolders xdg) {
  Folders folders;
  // The answers are moved into the function, which therefore stays valid after this call has
  // returned.
  folders.find = [xdg = std::move(xdg)](Folder folder, const std::string& identifier) {
    return xdg_folder(folder, xdg, identifier);
  };
  return folders;
}

}  // namespace veloran::shell::gtk::policy
