// The languages text fields are spell-checked in, from the user's locale.
#include "shell/window/spelling.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloran::shell {
namespace {

TEST(SpellingLanguages, TheLocalesLanguagesOnceEachMostSpecificFirst) {
  using List = std::vector<std::string>;
  const struct {
    List locale_names;  // as g_get_language_names() gives them
    List expected;
  } cases[] = {
      {{"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"en_GB"}},
      {{"de_AT.UTF-8@euro", "de_AT.UTF-8", "de_AT@euro", "de_AT", "de.UTF-8@euro", "de.UTF-8",
        "de@euro", "de", "C"},
       {"de_AT"}},
      // LANGUAGE=fr_CA:de:en_US, a list of preferences.
      {{"fr_CA", "fr", "de", "en_US", "en", "C"}, {"fr_CA", "de", "en_US"}},
      // A language named bare, and with a territory later in the list.
      {{"pt", "pt_BR", "C"}, {"pt_BR"}},
      {{"sr@latin", "sr", "C"}, {"sr"}},
      // A language's prefix is no territory of it.
      {{"es", "eso_XX", "C"}, {"es", "eso_XX"}},
      // No language at all: the messages' American English.
      {{"C.UTF-8", "C"}, {"en_US"}},
      {{"POSIX"}, {"en_US"}},
      {{}, {"en_US"}},
      {{"", ".UTF-8", "C"}, {"en_US"}},
  };
  for (const auto& c : cases) {
    std::string names;
    for (const std::string& n : c.locale_names) names += n + " ";
    EXPECT_EQ(spelling_languages(c.locale_names), c.expected) << names;
  }
}

TEST(SpellingDictionaries, ALanguageWithoutItsOwnTakesOneOfTheSameLanguage) {
  using List = std::vector<std::string>;
  const List debian_default = {"en_US"};
  const List several = {"de_AT", "de_CH", "de_DE", "en_AU", "en_GB", "en_US", "fr_FR", "pt_BR"};
  const struct {
    List languages;
    List installed;
    List expected;
  } cases[] = {
      {{"en_US"}, debian_default, {"en_US"}},
      {{"en_GB"}, debian_default, {"en_US"}},
      {{"en_GB"}, several, {"en_GB"}},
      {{"en_IE"}, several, {"en_US"}},
      {{"en"}, {"en_AU", "en_GB"}, {"en_AU"}},
      {{"de_LU"}, several, {"de_DE"}},
      {{"de_CH", "fr_CA"}, several, {"de_CH", "fr_FR"}},
      {{"pt_PT"}, several, {"pt_BR"}},
      // Nothing of the language here: asked for as it is, in case another source has it.
      {{"nl_NL"}, several, {"nl_NL"}},
      {{"de_LU", "de"}, several, {"de_DE"}},
      {{"fr_BE", "fr_CH"}, several, {"fr_FR"}},
      {{"en_GB"}, {}, {"en_GB"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_dictionaries(c.languages, c.installed), c.expected) << c.languages.front();
  }
}

}  // namespace
}  // namespace veloran::shell
