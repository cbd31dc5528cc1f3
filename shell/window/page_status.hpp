#pragma once
// What a window says about its page besides the page itself, as browsers' app windows do: a strip
// above the page naming the site while the top-level document is not the application's own, where
// the link under the pointer leads, and a short note for a zoom change and for full screen.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veloran::shell {

// The strip above the page: the site the user is on and whether the connection is secure.
struct OriginStrip {
  std::string site;     // as the user reads it: "accounts.example.com", "127.0.0.1:8443", "data:"
  bool secure = false;  // HTTPS with a certificate the engine verified: a lock, else "Not secure"
  bool operator==(const OriginStrip&) const = default;
};

inline constexpr std::string_view kNotSecure = "Not secure";

// The strip for a top-level document at `address`; none while that document is on the workspace
// origin (a normal form) or on the local origin (`local_prefix`, "veloran://localhost").
// `certificate_verified`: the engine reports the document's TLS certificate with no error.
std::optional<OriginStrip> origin_strip(std::string_view address, bool certificate_verified,
                                        std::string_view workspace_origin,
                                        std::string_view local_prefix);

// The status bubble's text for a link to `address`: the address as a user reads it (no user name
// or password, percent-escaped characters of other scripts shown as themselves, nothing that
// breaks the line or reorders it), at most `max_chars` characters: a long one loses the middle
// of what follows the host, or its end when the host alone is too long.
inline constexpr std::size_t kLinkStatusMaxChars = 96;
std::string link_status(std::string_view address, std::size_t max_chars = kLinkStatusMaxChars);

// A note shown over the page for a moment.
struct WindowNote {
  std::string text;
  std::chrono::milliseconds shown_for;
  bool operator==(const WindowNote&) const = default;
};

// The zoom level after a change, "110 %". Every change shows it anew for the whole time.
WindowNote zoom_note(double level);

// How to leave full screen. The window's own full screen (F11 or the menu) ends with F11 only:
// Escape stays the page's. A page's element in full screen ends with Escape, which the engine
// keeps for that.
enum class FullScreenBy { Window, Page };
WindowNote full_screen_note(FullScreenBy by);

}  // namespace veloran::shell
