#include "shell/gtk/policy/tray_icons.hpp"

#include <algorithm>

namespace veloran::shell::gtk::policy {
namespace {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size of `image` within a square of `side`, its aspect kept, never larger than it is.
Size fit(const Image& image, std::uint32_t side) {
  const std::uint64_t longest = std::max(image.width, image.height);
  if (longest <= side) return {image.width, image.height};
  const auto scale = [&](std::uint64_t n) {
    return static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, (n * side + longest / 2) / longest));
  };
  return {scale(image.width), scale(image.height)};
}

// `image` averaged down to `to` (at most its size): each pixel is the mean of the block of
// pixels it stands for, weighed by their opacity.
Image averaged(const Image& image, Size to) {
  if (to.width == image.width && to.height == image.height) return image;
  Image out{to.width, to.height, std::vector<std::uint8_t>(std::size_t{to.width} * to.height * 4)};
  const std::uint64_t w = image.width;
  const std::uint64_t h = image.height;
  for (std::uint64_t dy = 0; dy < to.height; ++dy) {
    const std::uint64_t y0 = dy * h / to.height;
    const std::uint64_t y1 = (dy + 1) * h / to.height;
    for (std::uint64_t dx = 0; dx < to.width; ++dx) {
      const std::uint64_t x0 = dx * w / to.width;
      const std::uint64_t x1 = (dx + 1) * w / to.width;
      std::uint64_t alpha = 0, red = 0, green = 0, blue = 0;
      for (std::uint64_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = image.rgba.data() + (y * w + x0) * 4;
        for (std::uint64_t x = x0; x < x1; ++x, p += 4) {
          alpha += p[3];
          red += std::uint64_t{p[0]} * p[3];
          green += std::uint64_t{p[1]} * p[3];
          blue += std::uint64_t{p[2]} * p[3];
        }
      }
      const std::uint64_t count = (x1 - x0) * (y1 - y0);
      std::uint8_t* q = out.rgba.data() + (dy * to.width + dx) * 4;
      if (alpha != 0) {
        q[0] = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
        q[1] = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
        q[2] = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
      }
      q[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  return out;
}

bool whole(const Image& image) {
  return image.width != 0 && image.height != 0 &&
         image.rgba.size() == std::size_t{image.width} * image.height * 4;
}

}  // namespace

Image fitted(const Image& image, std::uint32_t side) {
  if (!whole(image) || side == 0) return {};
  return averaged(image, fit(image, side));
}

std::vector<std::uint8_t> argb_pixels(const Image& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 3];
    out[i + 1] = image.rgba[i];
    out[i + 2] = image.rgba[i + 1];
    out[i + 3] = image.rgba[i + 2];
  }
  return out;
}

std::vector<Pixmap> tray_pixmaps(const Image& image) {
  std::vector<Pixmap> out;
  if (!whole(image)) return out;
  // A large picture is read once, into a copy four times the largest side; the sizes are made
  // from that.
  constexpr std::uint32_t largest = std::end(kTrayIconSides)[-1];
  const Image step = averaged(image, fit(image, 4 * largest));
  for (const std::uint32_t side : kTrayIconSides) {
    const Size size = fit(image, side);
    const Image scaled = averaged(step, size);
    out.push_back({scaled.width, scaled.height, argb_pixels(scaled)});
    if (size.width == image.width && size.height == image.height) break;  // it fits: no larger
  }
  return out;
}

TrayIconForms::Forms& TrayIconForms::forms(const Picture& picture) {
  const auto it = forms_.find(picture.get());
  if (it != forms_.end() && !it->second.picture.expired()) return it->second;
  // Pictures no icon holds any longer are forgotten; another may have taken the address.
  std::erase_if(forms_, [](const auto& entry) { return entry.second.picture.expired(); });
  return forms_[picture.get()] = Forms{picture, nullptr, nullptr};
}

Pixmaps TrayIconForms::pixmaps(const Picture& picture) {
  if (!picture) return nullptr;
  Forms& f = forms(picture);
  if (!f.pixmaps) f.pixmaps = std::make_shared<const std::vector<Pixmap>>(tray_pixmaps(*picture));
  return f.pixmaps;
}

Png TrayIconForms::menu_icon(const Picture& picture) {
  if (!picture) return nullptr;
  Forms& f = forms(picture);
  if (!f.menu_icon) {
    f.menu_icon =
        std::make_shared<const std::vector<std::uint8_t>>(encode_(fitted(*picture, kMenuIconSide)));
  }
  return f.menu_icon;
}

}  // namespace veloran::shell::gtk::policy
