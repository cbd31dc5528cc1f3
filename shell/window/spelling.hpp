#pragma once
// The languages the page's text fields are spell-checked in: those of the user's locale.
#include <string>
#include <vector>

namespace veloran::shell {

// From the locale names the desktop gives in order of preference (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, each also without its encoding, territory and modifier:
// "en_GB.UTF-8", "en_GB", "en", "C"), the dictionary names to ask for: without encoding and
// modifier, each once, a bare language only when no name of the list names it with a territory,
// and never C or POSIX. A locale of neither (C, POSIX) is checked in American English, the
// language of its messages.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

// The dictionaries to ask for, given the languages wanted and the dictionaries found installed
// (by name: "en_US", "de_DE_frami", ...). A language without a dictionary of its own takes one of
// the same language (en_GB the American one, when that is all there is: better than none), the
// main territory's first (de_DE for de_CH, fr_FR for fr_BE, en_US for English); one with no
// dictionary of its language at all is asked for as it is, for the engine's other sources.
std::vector<std::string> spelling_dictionaries(const std::vector<std::string>& languages,
                                               const std::vector<std::string>& installed);

}  // namespace veloran::shell
