/*
 * Turns locale names into spell-check dictionary names in two steps, both keeping the order of
 * preference. The first strips and filters the locales; the second matches the wanted languages
 * against the installed dictionaries. Neither returns a name twice.
 */
#include "shell/window/spelling.hpp"

#include <algorithm>
#include <string_view>

namespace veloran::shell {
namespace {

// "en_GB.UTF-8@euro" -> "en_GB"
std::string dictionary_name(std::string_view locale) {
  return std::string(locale.substr(0, locale.find_first_of(".@")));
}

std::string_view language_of(std::string_view name) { return name.substr(0, name.find('_')); }

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> names;
  for (const std::string& locale : locale_names) {
    std::string name = dictionary_name(locale);
    if (name.empty() || name == "C" || name == "POSIX") continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::vector<std::string> out;
  for (const std::string& name : names) {
    const bool bare = name.find('_') == std::string::npos;
    // With en_GB, en and de, en is dropped because en_GB covers it, while de stays since no de_
    // name is listed.
    const bool has_territory_form = std::any_of(names.begin(), names.end(), [&](const auto& n) {
      return n != name && language_of(n) == name;
    });
    if (!bare || !has_territory_form) out.push_back(name);
  }
  if (out.empty()) out.push_back("en_US");
  return out;
}

std::vector<std::string> spelling_dictionaries(const std::vector<std::string>& languages,
                                               const std::vector<std::string>& installed) {
  auto has = [&](std::string_view name) {
    return std::find(installed.begin(), installed.end(), name) != installed.end();
  };
  std::vector<std::string> out;
  auto add = [&](std::string name) {
    // de_CH and de_AT can both fall back to de_DE, which is then listed once, at the earlier one's
    // place.
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  };
  for (const std::string& wanted : languages) {
    if (has(wanted)) {
      add(wanted);
      continue;
    }
    const std::string language(language_of(wanted));
    std::string main_territory = language + "_";
    // Upper-casing the language code gives the territory, de to de_DE; English is the exception,
    // as en would give en_EN.
    for (const char c : language == "en" ? std::string("us") : language) {
      main_territory.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    std::vector<std::string> same;
    for (const std::string& d : installed) {
      if (language_of(d) == language) same.push_back(d);
    }
    // Sorted so that the last fallback does not depend on the order of the installed list.
    std::sort(same.begin(), same.end());
    if (same.empty()) {
      add(wanted);
    } else if (has(main_territory)) {
      add(main_territory);
    } else {
      add(same.front());
    }
  }
  return out;
}

}  // namespace veloran::shell
