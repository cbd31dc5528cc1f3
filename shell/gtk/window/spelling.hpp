#pragma once
// Spell checking of the page's text fields on WebKitGTK, which asks Enchant for the dictionaries
// the distribution installed (hunspell-*).
#include <webkit/webkit.h>

namespace veloran::shell::gtk {

// Turns spell checking on for every view of `context`, in the languages of the user's locale
// (shell/window/spelling.hpp) that have a dictionary here.
void check_spelling(WebKitWebContext* context);

}  // namespace veloran::shell::gtk
