/*
 * Packs an image's RGBA bytes into the words X11 window managers read and stores them as a
 * property of the X window. The handler runs after GTK's own realize step, when the surface
 * exists, and again each time the window is realized. It reads the image through a pointer, not a
 * copy.
 */
#include "shell/gtk/x11_icon.hpp"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "shell/gtk/x11.hpp"
#endif

#include <vector>

namespace veloran::shell::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
void write_icon(GtkWidget* widget, gpointer data) {
  const auto* image = static_cast<const RgbaImage*>(data);
  const auto x = x11::surface_of(gtk_native_get_surface(GTK_NATIVE(widget)));
  if (!x) return;
  // _NET_WM_ICON: width, height, then one ARGB cardinal (a C long) per pixel.
  std::vector<long> data_words;
  // Widening the width first makes the product a size_t, so large sizes do not overflow int.
  data_words.reserve(2 + static_cast<std::size_t>(image->width) * image->height);
  data_words.push_back(image->width);
  data_words.push_back(image->height);
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    const unsigned long r = image->rgba[i], g = image->rgba[i + 1], b = image->rgba[i + 2],
                        a = image->rgba[i + 3];
    // The bytes 11 22 33 FF (hex, in RGBA order) become the word FF112233.
    data_words.push_back(static_cast<long>((a << 24) | (r << 16) | (g << 8) | b));
  }
  // Format 32 makes Xlib read an array of C longs even where a long has 64 bits. The last argument
  // counts words, not bytes: 258 for a 16 by 16 image.
  XChangeProperty(x->display, x->window, XInternAtom(x->display, "_NET_WM_ICON", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data_words.data()),
                  static_cast<int>(data_words.size()));
}
#endif

}  // namespace

void set_window_icon_pixels(GtkWindow* window, const RgbaImage& image) {
  if (!image.complete()) return;
#ifdef GDK_WINDOWING_X11
  // The description, and so the image, outlives every window.
  g_signal_connect_after(window, "realize", G_CALLBACK(write_icon), const_cast<RgbaImage*>(&image));
#else
  (void)window;
#endif
}

}  // namespace veloran::shell::gtk
