#pragma once
// The application's icon and other pictures on the toolkit: the installed icon, by the
// application's identifier, when the icon theme has it; textures of raw pixels for the rest.
#include <gtk/gtk.h>

#include "core/description.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// The installed icon's name (the identifier) when the icon theme of `display` has it; nullptr
// otherwise (a build that is not installed), where the description's own pixels stand in.
const char* installed_icon(GdkDisplay* display, const Description& d);

// A texture of straight RGBA pixels, copied; none for an image whose pixels do not fill its size.
GObjectPtr<GdkTexture> texture_of(const RgbaImage& image);
GObjectPtr<GdkTexture> texture_of(const builtin::Image& image);

}  // namespace veloran::shell::gtk
