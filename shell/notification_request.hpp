#pragma once
// What a page's notification send asks for, read strictly, and the identifiers notifications get.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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
// a `title` or `body` that is anything but text or null refuses the whole call. Longer texts are
// cut to the limits above, on a character boundary and with an ellipsis.
veloran::Result<NotificationRequest, std::string> read_notification_options(
    const nlohmann::json& args);

// A fresh random version-4 UUID, in its usual text form.
std::string random_uuid();

}  // namespace veloran::shell
