#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/assets.hpp"
#include "description/create.hpp"

namespace veloran {
namespace {

TEST(Description, CarriesTheCalendarIdentityAndPackageInformation) {
  auto created = create_description();
  ASSERT_TRUE(created) << created.error();
  const Description& d = *created;
  EXPECT_EQ(d.product_name, "Veloran Calendar");
  EXPECT_EQ(d.version, "0.1.0");
  EXPECT_EQ(d.identifier, "com.tarrowbyworks.velorancalendar");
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
  EXPECT_EQ(d.package.description, "Veloran \xE2\x80\x94 desktop apps (full workspace + chat)");
  EXPECT_EQ(d.package.description.size(), 48u);
  EXPECT_EQ(d.package.package_name, "veloran-desktop");
  EXPECT_FALSE(d.app_icon.has_value());
}

TEST(Description, DefaultWindowIconIsTheFirstPngAsStraightRgba) {
  auto d = create_description();
  ASSERT_TRUE(d);
  const RgbaImage& icon = d->default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The rounded square leaves the corners fully transparent and the middle opaque.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[(31 * 32 + 31) * 4 + 3], 0);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(Description, RefersToConstantDataInsteadOfCopyingIt) {
  auto a = create_description();
  auto b = create_description();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->default_window_icon.rgba.data(), b->default_window_icon.rgba.data());
  EXPECT_EQ(a->assets.entries.data(), b->assets.entries.data());
}

TEST(Description, StoresExactlyTheFallbackPage) {
  auto d = create_description();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->assets.entries.size(), 1u);
  EXPECT_EQ(d->assets.entries[0].key, "/index.html");

  std::ifstream in(VELORAN_GENERATED_PAGE, std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  const auto decoded = assets::brotli_decode(d->assets.entries[0].brotli);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, page.str());
  EXPECT_LT(d->assets.entries[0].brotli.size(), decoded->size());
}

TEST(Description, AVersionThatIsNotSemanticFailsCreation) {
  DescriptionSource source = generated::description_source();
  for (const char* bad : {"0.1", "v0.1.0", "01.0.0", "0.1.0-", "x.y.z", ""}) {
    source.version = bad;
    auto d = create_description(source);
    ASSERT_FALSE(d) << bad;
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
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RejectsMalformedTexts) {
  for (const char* bad :
       {"1", "1.2", "1.2.3.4", " 1.2.3", "1.2.3 ", "1.02.3", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3-é", "-1.2.3", "1.2.-3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace veloran
