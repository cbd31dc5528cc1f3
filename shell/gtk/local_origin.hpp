#pragma once
// The shell's local origin: a custom URI scheme whose pages come from the local asset table.
#include <webkit/webkit.h>

#include <string_view>

#include "core/description.hpp"

namespace veloran::shell::gtk {

inline constexpr std::string_view kLocalScheme = "veloran";
inline constexpr std::string_view kLocalPrefix = "veloran://localhost";

// Registers the scheme on `context`. `table` must outlive the context.
void register_local_origin(WebKitWebContext* context, const AssetTable& table);

}  // namespace veloran::shell::gtk
