/*
 * Collects the names of the dictionaries on disk, picks from them the languages that match the
 * locale, and gives those to the web context. It then reads the list back from the engine, so the
 * message about a missing dictionary and the test build's line report what the engine accepted,
 * not what the folder scan promised. Nothing is cached: a dictionary installed later counts only
 * when this runs again.
 */
#include "shell/gtk/window/spelling.hpp"

#include <string>
#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/window/spelling.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

// The Hunspell dictionaries Enchant finds: the user's own, then the system's (Debian's
// hunspell-* packages put theirs in /usr/share/hunspell).
std::vector<std::string> installed_dictionaries() {
  // The order of the folders carries over into the result, and a name found in two of them appears
  // twice.
  std::vector<std::string> folders;
  const GCharPtr user(g_build_filename(g_get_user_config_dir(), "enchant", "hunspell", nullptr));
  folders.emplace_back(user.get());
  for (const char* const* d = g_get_system_data_dirs(); *d != nullptr; ++d) {
    for (const char* kind : {"hunspell", "myspell"}) {
      const GCharPtr folder(g_build_filename(*d, kind, nullptr));
      folders.emplace_back(folder.get());
    }
  }
  std::vector<std::string> out;
  for (const std::string& folder : folders) {
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    // A folder that does not exist is the normal case for several of these paths, so it is passed
    // over silently.
    if (dir == nullptr) continue;
    while (const char* name = g_dir_read_name(dir)) {
      const std::string file(name);
      // "en_US.dic" yields "en_US"; the size test keeps a file named just ".dic" from yielding an
      // empty name.
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".dic") == 0) {
        out.push_back(file.substr(0, file.size() - 4));
      }
    }
    g_dir_close(dir);
  }
  return out;
}

}  // namespace

void check_spelling(WebKitWebContext* context) {
  std::vector<std::string> locale_names;
  for (const char* const* n = g_get_language_names(); *n != nullptr; ++n) {
    locale_names.emplace_back(*n);
  }
  const std::vector<std::string> languages =
      spelling_dictionaries(spelling_languages(locale_names), installed_dictionaries());
  std::vector<const char*> asked;
  // These pointers borrow from `languages`, which must stay unchanged until the engine has been
  // given the null-terminated list.
  for (const std::string& l : languages) asked.push_back(l.c_str());
  asked.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // The engine keeps the languages it found a dictionary for and drops the others.
  webkit_web_context_set_spell_checking_languages(context, asked.data());

  std::string kept;
  if (const char* const* got = webkit_web_context_get_spell_checking_languages(context)) {
    for (; *got != nullptr; ++got) kept += (kept.empty() ? "" : " ") + std::string(*got);
  }
  if (kept.empty()) {
    std::string wanted;
    for (const std::string& l : languages) wanted += (wanted.empty() ? "" : ", ") + l;
    g_message(
        "no spelling dictionary for %s: text fields are not spell-checked (install one, "
        "such as hunspell-en-us)",
        wanted.c_str());
  }
  if (build::kTestBuild) g_printerr("spelling: %s\n", kept.empty() ? "none" : kept.c_str());
}

}  // namespace veloran::shell::gtk
