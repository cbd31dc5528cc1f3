// What the window says about its page: the origin strip, the link status, the zoom and full-screen
// notes.
#include "shell/window/page_status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"

namespace veloran::shell {
namespace {

constexpr const char* kWorkspace = "https://w.test";
constexpr const char* kLocal = "veloran://localhost";

TEST(OriginStrip, ShowsTheSiteOfEveryDocumentThatIsNotTheApplicationsOwn) {
  const struct {
    const char* address;
    bool verified;
    const char* site;  // nullptr: no strip
    bool secure;
  } cases[] = {
      // The application's own pages, wherever in them.
      {"https://w.test/calendarapp/", true, nullptr, false},
      {"https://W.TEST:443/x?y#z", true, nullptr, false},
      {"veloran://localhost/", false, nullptr, false},
      {"veloran://localhost/index.html?retry=1", false, nullptr, false},
      // Another site: its host, with the port when it is not the scheme's.
      {"https://accounts.example.com/signin?next=/", true, "accounts.example.com", true},
      {"https://127.0.0.1:48444/other.html", true, "127.0.0.1:48444", true},
      {"https://[::1]:8443/", true, "[::1]:8443", true},
      {"https://user:secret@sso.example.com/", true, "sso.example.com", true},
      {"https://bücher.example/", true, "xn--bcher-kva.example", true},
      // The workspace's host on another port or scheme is another origin.
      {"https://w.test:8443/", true, "w.test:8443", true},
      {"http://w.test/", false, "w.test", false},
      // Secure only with HTTPS and a certificate the engine verified.
      {"https://expired.example/", false, "expired.example", false},
      {"http://plain.example/", false, "plain.example", false},
      {"http://plain.example/", true, "plain.example", false},
      // The local scheme on another host is not the local origin.
      {"veloran://elsewhere/", false, "veloran:", false},
      // A document without a host: its scheme, never its content.
      {"about:blank", false, "about:blank", false},
      {"data:text/html,<h1>w.test</h1>", false, "data:", false},
      {"blob:https://accounts.example.com/5c1e", true, "accounts.example.com", true},
      {"file:///home/me/page.html", false, "file:", false},
  };
  for (const auto& c : cases) {
    const auto strip = origin_strip(c.address, c.verified, kWorkspace, kLocal);
    if (c.site == nullptr) {
      EXPECT_FALSE(strip) << c.address << " shows " << strip->site;
      continue;
    }
    ASSERT_TRUE(strip) << c.address;
    EXPECT_EQ(*strip, (OriginStrip{c.site, c.secure})) << c.address << ": " << strip->site;
  }
}

TEST(LinkStatus, ShowsTheAddressAsAUserReadsIt) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"https://example.com/a/b?c=d#e", "https://example.com/a/b?c=d#e"},
      {"HTTPS://Example.COM:443/", "https://example.com/"},
      // No user name or password.
      {"https://user:hunter2@example.com/in", "https://example.com/in"},
      {"https://:hunter2@example.com/", "https://example.com/"},
      {"ftp://anonymous@files.example/pub", "ftp://files.example/pub"},
      // Characters of other scripts as themselves; escapes of ASCII and of what would be hidden
      // or reorder the text stay escaped.
      {"https://example.com/caf%C3%A9?q=%E6%97%A5",
       "https://example.com/caf\xC3\xA9?q=\xE6\x97\xA5"},
      {"https://example.com/caf\xC3\xA9", "https://example.com/caf\xC3\xA9"},
      {"https://example.com/a%2Fb%20c", "https://example.com/a%2Fb%20c"},
      {"https://example.com/x%E2%80%AEgpj.exe", "https://example.com/x%E2%80%AEgpj.exe"},
      {"https://example.com/%C2%85", "https://example.com/%C2%85"},
      {"https://example.com/%FF%FE", "https://example.com/%FF%FE"},
      {"https://example.com/%C3", "https://example.com/%C3"},
      // Hosts as the parser writes them: punycode, which cannot pass for another script's
      // look-alike.
      {"https://\xD0\xB0pple.com/", "https://xn--pple-43d.com/"},
      // Addresses without a host.
      {"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"},
      {"javascript:void(0)", "javascript:void(0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(link_status(c.address), c.shown) << c.address;
}

// The characters of a text, counted as code points.
std::size_t characters(const std::string& s) { return text::to_code_points(s).size(); }

TEST(LinkStatus, ALongAddressLosesTheMiddleAfterTheHostOrItsEnd) {
  const std::string path(200, 'p');
  const struct {
    std::string address;
    std::size_t max;
    std::string shown;
  } cases[] = {
      // Short enough: as it is.
      {"https://example.com/abc", 23, "https://example.com/abc"},
      // The scheme and host stay, and the end of the path: the middle goes.
      {"https://example.com/one/two/three/file.pdf", 32,
       "https://example.com\xE2\x80\xA6ree/file.pdf"},
      {"https://example.com/" + path + "/end", 40,
       "https://example.com\xE2\x80\xA6" + std::string(16, 'p') + "/end"},
      // A host that leaves too little room for the end: the end goes.
      {"https://" + std::string(60, 'h') + ".example/x/y/z", 40,
       "https://" + std::string(31, 'h') + "\xE2\x80\xA6"},
      // Without a host: the end goes.
      {"mailto:" + std::string(80, 'm') + "@example.com", 20,
       "mailto:" + std::string(12, 'm') + "\xE2\x80\xA6"},
      // Characters are counted, not bytes, and never split.
      {"https://example.com/" + std::string(30, 'x') + "%C3%A9%C3%A9%C3%A9", 26,
       "https://example.com\xE2\x80\xA6xxx\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const std::string shown = link_status(c.address, c.max);
    EXPECT_EQ(shown, c.shown) << c.address;
    EXPECT_LE(characters(shown), c.max) << c.address;
    EXPECT_TRUE(text::is_valid_utf8(shown)) << c.address;
  }
  // The default keeps any address to one readable line.
  EXPECT_EQ(characters(link_status("https://example.com/" + path)), kLinkStatusMaxChars);
}

TEST(ZoomNote, SaysTheLevelInWholePercent) {
  const struct {
    double level;
    const char* text;
  } cases[] = {
      {1.1, "110 %"}, {1.0, "100 %"}, {1 / 3.0, "33 %"},    {2 / 3.0, "67 %"},
      {0.25, "25 %"}, {5.0, "500 %"}, {1.2499999, "125 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(zoom_note(c.level).text, c.text) << c.level;
}

}  // namespace
}  // namespace veloran::shell
