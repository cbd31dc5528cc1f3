/*
 * Sorts top-level addresses by scheme into load, hand off or stay, spends the press that permits a
 * hand-off, and compares origins for documents inside the page.
 */
#include "shell/window/navigation.hpp"

#include <string>

#include "core/url/url.hpp"

namespace veloran::shell {

TopLevelNavigation top_level_navigation(std::string_view address, std::string_view local_scheme) {
  const auto url = url::parse(address);
  // What does not parse is the engine's to refuse; it never replaces the page with anything.
  if (!url) return TopLevelNavigation::Load;
  const std::string& scheme = url->scheme;
  if (scheme == "mailto" || scheme == "tel") return TopLevelNavigation::HandOff;
  for (std::string_view shown : {"http", "https", "about", "data", "blob", "file"}) {
    if (scheme == shown) return TopLevelNavigation::Load;
  }
  if (scheme == local_scheme) return TopLevelNavigation::Load;
  return TopLevelNavigation::Stay;
}

bool HandOffGate::take(Clock::time_point now) {
  const bool fresh = press_ && now >= *press_ && now - *press_ <= kLifetime;
  // The press is spent even when stale: one second old still passes, but a second take fails until
  // pressed() runs again.
  press_.reset();
  return fresh;
}

bool of_top_document_origin(std::string_view origin_or_address, std::string_view top_document) {
  const auto document = url::parse(origin_or_address);
  const auto top = url::parse(top_document);
  if (!document || !top) return false;
  const std::string origin = top->origin();
  // Opaque origins serialise as "null", so two unrelated ones would otherwise compare equal.
  return origin != "null" && document->origin() == origin;
}

}  // namespace veloran::shell
