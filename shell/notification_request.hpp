#pragma once
// What a page's notification send asks for, read strictly, and the identifiers notifications get.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace veloran::shell {

struct NotificationRequest {
  std::optional<std::string> title;
  std::optional<std::string> body;
};

// Reads the `options` argument: unknown members are ignored, a null member counts as absent,
// a `title` or `body` that is anything but text or null refuses the whole call.
veloran::Result<NotificationRequest, std::string> read_notification_options(
    const nlohmann::json& args);

// A fresh random version-4 UUID, in its usual text form.
std::string random_uuid();

}  // namespace veloran::shell
