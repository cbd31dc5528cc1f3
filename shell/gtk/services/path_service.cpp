// The path service: path texts, the user's folders (XDG) and the application's own folders,
// named after its identifier.
#include <glib.h>

#include "core/path.hpp"
#include "shell/gtk/services/args.hpp"
#include "shell/gtk/services/core_services.hpp"

namespace veloran::shell::gtk {
namespace {

// GLib gives null for a special folder the desktop has not set. It becomes an empty text here,
// which `resolve_directory` turns into the same error as a missing folder.
std::string special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir != nullptr ? std::string(dir) : std::string();
}

// Puts one slash between the parts and tidies nothing. An empty `b` adds no trailing slash:
// "/home/u/.local/share", "app" and "logs" give "/home/u/.local/share/app/logs", without `b` it
// ends at "app".
std::string under(const char* base, std::string_view a, std::string_view b = {}) {
  std::string out(base);
  out += '/';
  out += a;
  if (!b.empty()) {
    out += '/';
    out += b;
  }
  return out;
}

// The folder a page names, or nothing when this desktop has none.
std::optional<std::string> directory(std::string_view name, const std::string& id) {
  const std::string home = g_get_home_dir();
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "config") return std::string(g_get_user_config_dir());
  // Both names lead to one folder, as do `appData` and `appLocalData` below, so a page that writes
  // under one name finds its files under the other.
  if (name == "data" || name == "localData") return std::string(g_get_user_data_dir());
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "home") return home;
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  if (name == "font") return under(g_get_user_data_dir(), "fonts");
  if (name == "executable") return home + "/.local/bin";
  if (name == "appConfig") return under(g_get_user_config_dir(), id);
  if (name == "appData" || name == "appLocalData") return under(g_get_user_data_dir(), id);
  if (name == "appCache") return under(g_get_user_cache_dir(), id);
  if (name == "appLog") return under(g_get_user_data_dir(), id, "logs");
  if (name == "resource") {
    // The link names the running program's binary, so the resource folder is where that lies:
    // "/opt/app/bin/app" gives "/opt/app/bin". If the link cannot be read, there is no folder to
    // name.
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (exe == nullptr) return std::nullopt;
    char* dir = g_path_get_dirname(exe);
    // Copied before the frees, since both GLib texts are owned here.
    std::string out = dir;
    g_free(dir);
    g_free(exe);
    return out;
  }
  return std::nullopt;
}

// Skips entries that are not texts and gives an empty list when `paths` is missing. It reports no
// error, so `handle` checks the list before calling it.
std::vector<std::string> pieces(const nlohmann::json& args) {
  std::vector<std::string> out;
  const auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return out;
  for (const auto& p : *it) {
    if (p.is_string()) out.push_back(p.get<std::string>());
  }
  return out;
}

class PathService final : public Service {
 public:
  explicit PathService(Application::State& state) : state_(state) {}
  std::string_view name() const override { return "path"; }

  // True means the operation was one of these and `reply` has been called once, with a value or an
  // error. False means the operation is unknown here and `reply` was left untouched.
  bool handle(const Invocation& call, Reply reply) override {
    const std::string& op = call.operation;
    if (op == "join" || op == "resolve") {
      const auto it = call.args.find("paths");
      if (it == call.args.end() || !it->is_array()) {
        reply(unexpected(std::string("argument `paths` must be a list of texts")));
        return true;
      }
      // Checked in full before any joining, because `pieces` would drop a wrong entry silently:
      // ["a", 3, "b"] would join as if it were ["a", "b"].
      for (const auto& p : *it) {
        if (!p.is_string()) {
          reply(unexpected(std::string("argument `paths` must be a list of texts")));
          return true;
        }
      }
      if (op == "join") {
        reply(nlohmann::json(path::join(pieces(call.args))));
      } else {
        // Read at each call, so the result follows the process's current folder. The text is owned
        // here and freed only after `resolve` has used it.
        char* cwd = g_get_current_dir();
        reply(nlohmann::json(path::resolve(pieces(call.args), cwd)));
        g_free(cwd);
      }
      return true;
    }
    if (op == "resolve_directory") {
      auto dir = args::text(call.args, "directory");
      if (!dir) return reply(unexpected(dir.error())), true;
      const auto base = directory(*dir, state_.description.identifier);
      // Two kinds of absence meet here: no value for an unknown name or an unreadable program
      // link, and an empty text from `special`.
      if (!base || base->empty()) {
        reply(unexpected("there is no `" + *dir + "` folder on this desktop"));
        return true;
      }
      const auto sub = args::optional_text(call.args, "path");
      // A missing or empty `path` gives the folder itself.
      reply(nlohmann::json(sub && !sub->empty() ? path::join({*base, *sub}) : *base));
      return true;
    }
    // Unknown operations leave before `path` is read, so they get false and not an error about an
    // argument.
    if (op != "basename" && op != "dirname" && op != "extname" && op != "is_absolute" &&
        op != "normalize") {
      return false;
    }
    auto p = args::text(call.args, "path");
    if (!p) return reply(unexpected(p.error())), true;
    if (op == "basename") {
      reply(nlohmann::json(path::basename(*p, args::optional_text(call.args, "ext"))));
    } else if (op == "dirname") {
      reply(nlohmann::json(path::dirname(*p)));
    } else if (op == "extname") {
      // A path without an extension is an error to the page, not an empty text.
      const auto ext = path::extname(*p);
      if (ext) {
        reply(nlohmann::json(*ext));
      } else {
        reply(unexpected("`" + *p + "` has no extension"));
      }
    } else if (op == "is_absolute") {
      reply(nlohmann::json(path::is_absolute(*p)));
    } else {
      reply(nlohmann::json(path::normalize(*p)));
    }
    return true;
  }

 private:
  Application::State& state_;
};

}  // namespace

std::unique_ptr<Service> make_path_service(Application::State& state) {
  return std::make_unique<PathService>(state);
}

}  // namespace veloran::shell::gtk
