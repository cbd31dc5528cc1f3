/*
 * Looks up the application's icon by name in the icon theme, and wraps raw pixels as textures
 * where there is no name to use.
 */
#include "shell/gtk/icon.hpp"

namespace veloran::shell::gtk {

// The result points into `d`: it lasts only as long as that identifier does.
const char* installed_icon(GdkDisplay* display, const Description& d) {
  const char* name = d.identifier.c_str();
  return gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(display), name) ? name : nullptr;
}

GObjectPtr<GdkTexture> texture_of(const RgbaImage& image) {
  if (!image.complete()) return nullptr;
  const GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  // The stride assumes packed rows: 32 pixels across make 128 bytes.
  return adopt(gdk_memory_texture_new(static_cast<int>(image.width), static_cast<int>(image.height),
                                      GDK_MEMORY_R8G8B8A8, bytes.get(),
                                      std::size_t{image.width} * 4));
}

GObjectPtr<GdkTexture> texture_of(const builtin::Image& image) {
  return texture_of(RgbaImage{image.width, image.height, image.rgba});
}

}  // namespace veloran::shell::gtk
