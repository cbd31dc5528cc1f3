/*
 * Checks what create_description makes of the generated sources: identity, folders, icons, the
 * fallback page and the default window icon. The table of variants drives the checks that must
 * hold for each product, while other tests take the calendar source or the default one. The
 * fallback page is stored compressed with Brotli, so tests decode it before they look at its
 * content. A source whose version is not semantic must fail creation, and the last tests cover
 * that version parser directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/variant.hpp"
#include "core/assets.hpp"
#include "description/create.hpp"

namespace veloran {
namespace {

// The three variants' descriptions, each with what makes it that variant.
struct VariantCase {
  // Held as a function, so the source is fetched when a test runs and not while this table is
  // being initialised.
  const DescriptionSource& (*source)();
  const char* product_name;
  const char* identifier;
  app::Variant variant;
  const char* folder;  // names the page folder VARIANT-shell and the icon folder icons-VARIANT
};
const VariantCase kVariants[] = {
    {generated::calendar::description_source, "Veloran Calendar",
     "com.tarrowbyworks.velorancalendar", app::Variant::Calendar, "calendar"},
    {generated::chat::description_source, "Veloran Chat", "com.tarrowbyworks.veloranchat",
     app::Variant::Chat, "chat"},
    {generated::workspace::description_source, "Veloran", "com.tarrowbyworks.veloran",
     app::Variant::Workspace, "workspace"},
};

TEST(Description, EachVariantCarriesItsOwnIdentityFoldersAndPage) {
  std::vector<std::string_view> package_texts;
  for (const VariantCase& c : kVariants) {
    // Adds the variant's folder name to each failure reported in this round, as the same checks
    // run for several variants.
    SCOPED_TRACE(c.folder);
    auto created = create_description(c.source());
    // Must stop the test on failure, because the value may be read only after a successful
    // creation.
    ASSERT_TRUE(created) << created.error();
    const Description& d = *created;
    EXPECT_EQ(d.product_name, c.product_name);
    EXPECT_EQ(d.package.name, c.product_name);
    EXPECT_EQ(d.version, "0.1.0");
    EXPECT_EQ(d.identifier, c.identifier);
    // The identifier alone leads back to the variant, so a changed identifier needs the same
    // change in variant_for.
    EXPECT_EQ(app::variant_for(d.identifier), c.variant);
    EXPECT_EQ(d.build.page_folder, std::string("../") + c.folder + "-shell");
    const std::string icons = std::string("icons-") + c.folder + "/";
    // Comparing vectors fixes the order as well as the names. The outer parentheses are needed
    // because the preprocessor would take the commas inside the braces as separators of macro
    // arguments.
    EXPECT_EQ(d.packaging.icons,
              (std::vector<std::string>{icons + "32x32.png", icons + "128x128.png",
                                        icons + "128x128@2x.png", icons + "icon.icns",
                                        icons + "icon.ico"}));
    package_texts.push_back(d.package.description);

    // The fallback page names the product and moves on to the variant's own address.
    ASSERT_EQ(d.assets.entries.size(), 1u);
    const auto page = assets::brotli_decode(d.assets.entries[0].brotli);
    ASSERT_TRUE(page);
    // The address is computed from the source's own origin and the identifier, so a different
    // workspace origin needs no change in this test.
    const std::string address = app::address_for(c.source().workspace_origin, d.identifier);
    EXPECT_NE(page->find(std::string("<title>") + c.product_name + "</title>"), std::string::npos);
    // The closing quote is part of the searched text, so a longer address that merely starts with
    // the expected one does not match.
    EXPECT_NE(page->find("url=" + address + "\""), std::string::npos) << *page;
  }
  // std::unique drops only equal neighbours, so the texts are sorted first. If all differ it
  // returns end(); one repeated text makes it return an earlier position.
  std::sort(package_texts.begin(), package_texts.end());
  EXPECT_EQ(std::unique(package_texts.begin(), package_texts.end()), package_texts.end())
      << "each variant has its own package description";
}

TEST(Description, CarriesTheCalendarIdentityAndPackageInformation) {
  auto created = create_description(generated::calendar::description_source());
  ASSERT_TRUE(created) << created.error();
  const Description& d = *created;
  EXPECT_EQ(d.product_name, "Veloran Calendar");
  EXPECT_EQ(d.version, "0.1.0");
  EXPECT_EQ(d.identifier, "com.tarrowbyworks.velorancalendar");
  // Four bytes for "com.", fourteen for "tarrowbyworks." and fifteen for "velorancalendar" make
  // 33.
  EXPECT_EQ(d.identifier.size(), 33u);
  EXPECT_TRUE(d.app.windows.empty());
  EXPECT_TRUE(d.app.global_page_api);
  EXPECT_FALSE(d.security.content_security_policy.has_value());
  EXPECT_FALSE(d.security.freeze_prototype);
  EXPECT_EQ(d.build.page_folder, "../calendar-shell");
  EXPECT_FALSE(d.build.dev_server_url.has_value());
  EXPECT_EQ(d.packaging.icons,
            (std::vector<std::string>{"icons-calendar/32x32.png", "icons-calendar/128x128.png",
                                      "icons-calendar/128x128@2x.png", "icons-calendar/icon.icns",
                                      "icons-calendar/icon.ico"}));
  EXPECT_FALSE(d.packaging.copyright.has_value());
  EXPECT_FALSE(d.packaging.publisher.has_value());
  EXPECT_TRUE(d.service_settings.empty());

  EXPECT_EQ(d.package.name, "Veloran Calendar");
  EXPECT_EQ(d.package.version, (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(d.package.authors, "Tarrowbyworks");
  EXPECT_EQ(d.package.description,
            "Veloran Calendar \xE2\x80\x94 the workspace calendar in a desktop window");
  // The size counts bytes, not characters: the dash takes three bytes in UTF-8, so 17 before it, 3
  // for it and 43 after it make 63.
  EXPECT_EQ(d.package.description.size(), 63u);
  EXPECT_EQ(d.package.package_name, "veloran-desktop");
  EXPECT_FALSE(d.app_icon.has_value());
}

// An image is drawn only when its pixels fill its size; a description without a product name
// shows the family's name.
TEST(Description, CompleteImagesAndTheShownName) {
  // Eight bytes serve all cases, since each one views only its first c.bytes of them and none asks
  // for more than 8.
  const std::uint8_t pixels[8] = {};
  const struct {
    std::uint32_t width, height;
    std::size_t bytes;
    bool complete;
  } cases[] = {
      {1, 1, 4, true},  {2, 1, 8, true},  {1, 2, 8, true},  {0, 0, 0, false},
      {0, 2, 0, false}, {1, 1, 3, false}, {1, 1, 8, false}, {2, 2, 8, false},
  };
  // Complete means that neither side is zero and that there are exactly width * height * 4 bytes.
  // So 2x1 needs 8, 1x1 with 8 has too many and 2x2 with 8 has too few, as it needs 16. For 0x0
  // with no bytes the product fits, but the image is still refused.
  for (const auto& c : cases) {
    EXPECT_EQ((RgbaImage{c.width, c.height, {pixels, c.bytes}}.complete()), c.complete)
        << c.width << "x" << c.height << ", " << c.bytes << " bytes";
  }
  Description d;
  EXPECT_EQ(d.shown_name(), "Veloran");
  d.product_name = "Veloran Chat";
  EXPECT_EQ(d.shown_name(), "Veloran Chat");
}

TEST(Description, DefaultWindowIconIsTheFirstPngAsStraightRgba) {
  for (const VariantCase& c : kVariants) {
    SCOPED_TRACE(c.folder);
    auto d = create_description(c.source());
    ASSERT_TRUE(d);
    const RgbaImage& icon = d->default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 * 32 pixels of four bytes each make 4096. The test stops here on another size, because
    // the indexes below would leave the data.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // The rounded square leaves the corners fully transparent and the middle opaque.
    EXPECT_EQ(icon.rgba[3], 0);
    // Alpha is the fourth byte of a pixel, hence the + 3. This is the last pixel, 1023, whose
    // alpha sits at 1023 * 4 + 3 = 4095, the final byte.
    EXPECT_EQ(icon.rgba[(31 * 32 + 31) * 4 + 3], 0);
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
  }
}

TEST(Description, RefersToConstantDataInsteadOfCopyingIt) {
  auto a = create_description();
  auto b = create_description();
  ASSERT_TRUE(a && b);
  // Both descriptions are still alive here, so equal addresses mean shared data and not freed
  // memory that was used again.
  EXPECT_EQ(a->default_window_icon.rgba.data(), b->default_window_icon.rgba.data());
  EXPECT_EQ(a->assets.entries.data(), b->assets.entries.data());
}

TEST(Description, StoresExactlyTheFallbackPage) {
  auto d = create_description();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->assets.entries.size(), 1u);
  EXPECT_EQ(d->assets.entries[0].key, "/index.html");

  // Opened in binary mode, so that no line ending is converted before the byte-for-byte
  // comparison.
  std::ifstream in(VELORAN_GENERATED_PAGE, std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  const auto decoded = assets::brotli_decode(d->assets.entries[0].brotli);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, page.str());
  EXPECT_LT(d->assets.entries[0].brotli.size(), decoded->size());
}

TEST(Description, AVersionThatIsNotSemanticFailsCreation) {
  // A copy, so putting bad versions into it leaves the generated source as it is for other tests.
  DescriptionSource source = generated::description_source();
  for (const char* bad : {"0.1", "v0.1.0", "01.0.0", "0.1.0-", "x.y.z", ""}) {
    source.version = bad;
    auto d = create_description(source);
    ASSERT_FALSE(d) << bad;
    // The message quotes the rejected text as given, so the empty version has to appear as a pair
    // of quotes with nothing between them.
    EXPECT_NE(d.error().find(std::string("invalid version \"") + bad + "\""), std::string::npos);
  }
}

TEST(SemVer, ParsesTheStandardForms) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3-alpha.1", {1, 2, 3, "alpha.1", ""}},
      {"1.2.3+build.007", {1, 2, 3, "", "build.007"}},
      {"10.20.30-rc.1+meta", {10, 20, 30, "rc.1", "meta"}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
  };
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.expected) << c.text;
    // Writing the version out again must give the input exactly. "1.0.0-x-y-z.--" shows that only
    // the first hyphen starts the pre-release part, and "build.007" that build information keeps
    // its leading zeros.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

// Covers missing and extra numbers, surrounding spaces, signs, empty parts and characters outside
// ASCII. Leading zeros are refused in the numbers ("1.02.3") and in a numeric pre-release part
// ("1.2.3-01"). The last text has a major number too large for 64 bits, which must be an error and
// not wrap round.
TEST(SemVer, RejectsMalformedTexts) {
  for (const char* bad :
       {"1", "1.2", "1.2.3.4", " 1.2.3", "1.2.3 ", "1.02.3", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3-é", "-1.2.3", "1.2.-3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace veloran
