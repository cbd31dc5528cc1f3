#pragma once
// What becomes of a navigation of a window's top-level frame, by its address alone.
#include <string_view>

namespace veloran::shell {

enum class TopLevelNavigation {
  Load,     // an address the web view shows: it goes ahead
  HandOff,  // a mail or phone address: the page stays and the link opener gets the address
  Stay,     // any other scheme the web view cannot show (webcal:, sms:, ...): the page stays
};

// `local_scheme` is the scheme of the shell's own origin, which the web view shows too.
TopLevelNavigation top_level_navigation(std::string_view address, std::string_view local_scheme);

}  // namespace veloran::shell
