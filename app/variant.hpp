#pragma once
// Which hosted application a build shows, chosen by its bundle identifier.
#include <string>
#include <string_view>

namespace veloran::app {

enum class Variant { Calendar, Chat, Workspace };

// Exact, byte-for-byte comparison; anything that is not the calendar or chat identifier is the
// full workspace.
Variant variant_for(std::string_view identifier);

// The path under the workspace origin that a variant opens; always ends in "/".
std::string_view variant_path(Variant variant);

// The address the window opens: the workspace origin followed by the variant's path.
std::string address_for(std::string_view workspace_origin, std::string_view identifier);

}  // namespace veloran::app
