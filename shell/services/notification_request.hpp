#pragma once
// What a page's notification send asks for, read strictly, and the identifiers notifications get.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace veloran::shell {

struct NotificationRequest {
  std::optional<std::string> title;
  std::optional<std::string> body;
};

// What a notification may carry. A desktop shows a line or two of the title and a few lines of the
// body; far longer texts only cost the session bus (which drops a client whose message exceeds
// its limit) and the notification service.
inline constexpr std::size_t kMaxTitleBytes = 1024;
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024;

// Reads the `options` argument: unknown members are ignored, a null member counts as absent,
// a `title` or `body` that is anything but text or null refuses the whole call. NUL characters
// are taken out (they show as nothing, and would end the text on its way to the desktop); longer
// texts are cut to the limits above, on a character boundary and with an ellipsis.
veloran::Result<NotificationRequest, std::string> read_notification_options(
    const nlohmann::json& args);

// The texts a notification server is given. The summary is the title, or `fallback_title` (the
// product name) for a notification without one; it is plain text by the notification protocol and
// goes as is. The body goes as is too, unless the server reads it as markup (it advertises
// `body-markup`): there it is escaped, so that "Q&A" or "<b>" show as the text they are, and the
// escaped body is what is held to kMaxBodyBytes, cut before an entity rather than inside it.
struct NotificationText {
  std::string summary;
  std::string body;
};
NotificationText notification_text(const NotificationRequest& request,
                                   std::string_view fallback_title, bool body_markup);

// A fresh random version-4 UUID, in its usual text form.
std::string random_uuid();

}  // namespace veloran::shell
