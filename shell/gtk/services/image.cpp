// PNG and JPEG decoding for the image service, through the toolkit's image loader. The loader is
// asked for exactly the format the header showed, so no other loader (none that could follow
// references to other files) ever sees what a page sends.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/services/builtin_services.hpp"

namespace veloran::shell::gtk {

builtin::Decode image_decoder() {
  return [](std::span<const std::uint8_t> bytes,
            builtin::ImageFormat format) -> veloran::Result<builtin::Decoded, std::string> {
    const char* type = format == builtin::ImageFormat::Png ? "png" : "jpeg";
    GErrorOut error;
    const auto loader = adopt(gdk_pixbuf_loader_new_with_type(type, error.out()));
    if (!loader) return unexpected("this desktop cannot read " + std::string(type) + " images");
    builtin::Decoded out;
    g_signal_connect(loader.get(), "area-updated",
                     G_CALLBACK(+[](GdkPixbufLoader*, int, int y, int, int height, gpointer rows) {
                       auto& filled = *static_cast<std::uint32_t*>(rows);
                       filled = std::max(filled, static_cast<std::uint32_t>(y + height));
                     }),
                     &out.rows);
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out()) != FALSE;
    GErrorOut close_error;  // the loader is closed in any case
    const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out()) != FALSE;
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // the loader's
    if (!written || !closed || decoded == nullptr) {
      return unexpected("damaged image: " + (error ? error.message() : close_error.message()));
    }
    const auto pixbuf = adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
      return unexpected(std::string("damaged image: its pixels cannot be read"));
    }
    builtin::Image& image = out.image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
    const std::size_t row = std::size_t{image.width} * 4;
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    image.rgba.resize(row * image.height);
    for (std::size_t y = 0; y < image.height; ++y) {
      std::memcpy(image.rgba.data() + y * row, pixels + y * stride, row);
    }
    return out;
  };
}

}  // namespace veloran::shell::gtk
