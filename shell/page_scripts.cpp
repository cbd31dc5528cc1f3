/*
 * Copies the script groups of a set into one list, leaving the set itself unchanged.
 */
#include "shell/page_scripts.hpp"

namespace veloran::shell {

std::vector<PageScriptSource> ordered_page_scripts(const PageScriptSet& set) {
  std::vector<PageScriptSource> out;
  // The sequence written here alone decides the result's order; an empty group adds nothing.
  for (const auto* group :
       {&set.channel, &set.core, &set.services, &set.global_api, &set.window_scripts}) {
    out.insert(out.end(), group->begin(), group->end());
  }
  return out;
}

}  // namespace veloran::shell
