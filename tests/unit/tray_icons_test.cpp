// What the Linux tray is given of a page's pictures: the sizes, the averaged pixels in the
// StatusNotifierItem's byte order, and forms made once per picture.
#include "shell/gtk/policy/tray_icons.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace veloran::shell::gtk::policy {
namespace {

// Builds a picture by repeating one RGBA pixel. The default channels all differ, so a swapped
// channel order shows up in a comparison.
Picture solid(std::uint32_t width, std::uint32_t height,
              std::vector<std::uint8_t> rgba = {1, 2, 3, 255}) {
  Image image{width, height, {}};
  // The product is taken in 64 bits, since two 32-bit sides multiplied could wrap and leave the
  // picture short of pixels.
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
    image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
  }
  return std::make_shared<const Image>(std::move(image));
}

using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(TrayIcons, PixelsGoOnTheBusAsArgb) {
  const Image image{2, 1, {1, 2, 3, 4, 10, 20, 30, 40}};
  EXPECT_EQ(argb_pixels(image), (std::vector<std::uint8_t>{4, 1, 2, 3, 40, 10, 20, 30}));
}

TEST(TrayIcons, PicturesAreMadeSmallToTheSizesTraysShowTheirAspectKept) {
  // The longer side becomes the target and the other is scaled and rounded to nearest, but never
  // below 1: 100x1000 at 48 gives 4.8, so 5x48, and at 24 gives 2.4, so 2x24. Targets above the
  // picture's own longer side collapse into one entry at its own size, so 20x20 yields 16 and 20
  // only.
  const struct {
    std::uint32_t width, height;
    Sizes pixmaps;    // tray_pixmaps
    Sizes menu_icon;  // fitted to kMenuIconSide
  } cases[] = {
      {2048, 2048, {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}}, {{16, 16}}},
      {32, 32, {{16, 16}, {22, 22}, {24, 24}, {32, 32}}, {{16, 16}}},
      {16, 16, {{16, 16}}, {{16, 16}}},  // never made larger
      {20, 20, {{16, 16}, {20, 20}}, {{16, 16}}},
      {8, 4, {{8, 4}}, {{8, 4}}},
      {64, 32, {{16, 8}, {22, 11}, {24, 12}, {32, 16}, {48, 24}}, {{16, 8}}},
      {4000, 10, {{16, 1}, {22, 1}, {24, 1}, {32, 1}, {48, 1}}, {{16, 1}}},  // at least a pixel
      {100, 1000, {{2, 16}, {2, 22}, {2, 24}, {3, 32}, {5, 48}}, {{2, 16}}},
  };
  for (const auto& c : cases) {
    const Picture picture = solid(c.width, c.height);
    Sizes got;
    for (const Pixmap& p : tray_pixmaps(*picture)) {
      got.emplace_back(p.width, p.height);
      EXPECT_EQ(p.argb.size(), std::size_t{p.width} * p.height * 4);
      // Averaging equal pixels must give the same colour back, so the first pixel is enough to
      // check both the colour and the alpha-first order.
      EXPECT_EQ(std::vector<std::uint8_t>(p.argb.begin(), p.argb.begin() + 4),
                (std::vector<std::uint8_t>{255, 1, 2, 3}))
          << "ARGB, the colour of the picture";
    }
    EXPECT_EQ(got, c.pixmaps) << c.width << "x" << c.height;
    const Image icon = fitted(*picture, kMenuIconSide);
    EXPECT_EQ((Sizes{{icon.width, icon.height}}), c.menu_icon) << c.width << "x" << c.height;
    EXPECT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  }
  // A 2x2 picture needs 16 bytes and this one has 3, so it gets no pixmaps.
  EXPECT_TRUE(tray_pixmaps(Image{2, 2, {1, 2, 3}}).empty()) << "pixels missing";
  EXPECT_EQ(fitted(Image{}, 16).rgba.size(), 0u);
}

TEST(TrayIcons, EachPixelIsTheMeanOfWhatItStandsForWeighedByOpacity) {
  // Colours are weighted by alpha, while alpha is a plain mean: opaque red beside a clear pixel
  // keeps red at 255, and its alpha is 255 / 2, rounded to 128. With no opacity at all the result
  // is all zeros.
  const struct {
    Image image;
    std::uint32_t side;
    std::vector<std::uint8_t> rgba;
  } cases[] = {
      {{2, 2, {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 100, 100, 100, 255}},
       1,
       {100, 100, 100, 255}},
      // A transparent neighbour thins the colour out, it does not darken it.
      {{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}}, 1, {255, 0, 0, 128}},
      {{2, 1, {0, 0, 0, 0, 0, 0, 0, 0}}, 1, {0, 0, 0, 0}},
      // Whole blocks, not samples: the 3x1 picture to 2x1 takes one pixel and two.
      {{3, 1, {90, 0, 0, 255, 10, 0, 0, 255, 30, 0, 0, 255}}, 2, {90, 0, 0, 255, 20, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitted(c.image, c.side).rgba, c.rgba);
  }
}

TEST(TrayIcons, FormsAreMadeOncePerPictureAndForgottenWithIt) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> encoded;
  TrayIconForms forms([&](const Image& image) {
    encoded.emplace_back(image.width, image.height);
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(image.width)};
  });
  EXPECT_EQ(forms.pixmaps(nullptr), nullptr);
  EXPECT_EQ(forms.menu_icon(nullptr), nullptr);

  Picture large = solid(2048, 2048);
  const Png icon = forms.menu_icon(large);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(*icon, std::vector<std::uint8_t>{16});
  // This compares pointers, not contents.
  EXPECT_EQ(forms.menu_icon(large), icon) << "the same bytes for every item showing it";
  EXPECT_EQ(encoded, (Sizes{{16, 16}})) << "encoded small, once";
  const Pixmaps pixmaps = forms.pixmaps(large);
  ASSERT_NE(pixmaps, nullptr);
  EXPECT_EQ(pixmaps->size(), std::size(kTrayIconSides));
  EXPECT_EQ(forms.pixmaps(large), pixmaps);

  // 20x10 is fitted to 16x8, so its byte is 16 like the large picture's; only the pointer
  // comparison tells the two forms apart.
  const Picture other = solid(20, 10);
  EXPECT_EQ(*forms.menu_icon(other), std::vector<std::uint8_t>{16});
  EXPECT_NE(forms.menu_icon(other), icon);

  // A picture made after the last one went (perhaps at its address) has forms of its own.
  const std::weak_ptr<const Image> gone = large;
  // This drops the last owner: expiry proves that the forms hold no reference keeping the picture
  // alive.
  large.reset();
  ASSERT_TRUE(gone.expired());
  // At 8x8 the picture stays its own size, so forms left over from the large one would show as a
  // 16 or as more than one pixmap.
  const Picture next = solid(8, 8);
  EXPECT_EQ(*forms.menu_icon(next), std::vector<std::uint8_t>{8});
  ASSERT_EQ(forms.pixmaps(next)->size(), 1u);
  EXPECT_EQ(forms.pixmaps(next)->front().width, 8u);
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
