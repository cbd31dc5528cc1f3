// What the window says about a refused download, and whether it offers the browser.
#include "shell/window/download_notice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veloran::shell {
namespace {

// The window's top-level document, which asked for the downloads of the first table itself.
constexpr const char* kTop = "https://w.test/calendar/";

// The name comes from the suggestion, or else from the last part of the path, percent-decoded and
// without the query: "minutes%20march.odt?v=2" gives "minutes march.odt". A suggestion of spaces
// counts as none, so "/x" gives "x". With no name to be found the sentence just ends in a full
// stop. The browser gets the address unchanged, still encoded.
TEST(DownloadNotice, NamesTheFileAndOffersTheBrowserForWebAddressesOnly) {
  const struct {
    const char* address;
    const char* suggested;
    const char* text;
    const char* browser;  // nullptr: none offered
  } cases[] = {
      {"https://w.test/files/7", "report.pdf",
       "Downloads are not available in Veloran Calendar: report.pdf", "https://w.test/files/7"},
      {"http://w.test/a/b/minutes%20march.odt?v=2", "",
       "Downloads are not available in Veloran Calendar: minutes march.odt",
       "http://w.test/a/b/minutes%20march.odt?v=2"},
      {"https://w.test/export/", "", "Downloads are not available in Veloran Calendar: export",
       "https://w.test/export/"},
      {"https://w.test/", "", "Downloads are not available in Veloran Calendar.",
       "https://w.test/"},
      // A suggested name is a name, never a folder.
      {"https://w.test/x", "../../.bashrc",
       "Downloads are not available in Veloran Calendar: .bashrc", "https://w.test/x"},
      {"https://w.test/x", "C:\\Users\\me\\a.txt",
       "Downloads are not available in Veloran Calendar: a.txt", "https://w.test/x"},
      // What would break the line or reverse what the user reads goes.
      {"https://w.test/x",
       "invoice\xE2\x80\xAE"
       "fdp.exe",
       "Downloads are not available in Veloran Calendar: invoicefdp.exe", "https://w.test/x"},
      {"https://w.test/a%0Ab.txt", "", "Downloads are not available in Veloran Calendar: ab.txt",
       "https://w.test/a%0Ab.txt"},
      {"https://w.test/x", "  ", "Downloads are not available in Veloran Calendar: x",
       "https://w.test/x"},
      // Addresses that mean nothing outside the page.
      {"data:text/plain,hello", "notes.txt",
       "Downloads are not available in Veloran Calendar: notes.txt", nullptr},
      {"blob:https://w.test/5c1e", "", "Downloads are not available in Veloran Calendar.", nullptr},
      {"ftp://w.test/pub/a.zip", "", "Downloads are not available in Veloran Calendar: a.zip",
       nullptr},
      {"not an address", "", "Downloads are not available in Veloran Calendar.", nullptr},
  };
  for (const auto& c : cases) {
    // The top-level document is also the asker, so the rule about origins cannot hold back the
    // browser and the address alone decides.
    const DownloadNotice notice =
        refused_download("Veloran Calendar", c.address, c.suggested, {kTop, kTop});
    EXPECT_EQ(notice.text, c.text) << c.address;
    // An absent address is turned into "(none)" on both sides, so one comparison covers presence
    // and content.
    EXPECT_EQ(notice.browser_address.value_or("(none)"), c.browser ? c.browser : "(none)")
        << c.address;
  }
}

TEST(DownloadNotice, OnlyADownloadOfTheTopLevelDocumentsOriginOffersTheBrowser) {
  const struct {
    const char* what;
    const char* asker;
    const char* text;
    bool browser;
  } cases[] = {
      {"the top-level document", kTop, "Downloads are not available in V: a.pdf", true},
      {"a frame of its origin", "https://w.test/frame.html",
       "Downloads are not available in V: a.pdf", true},
      {"a frame of another origin", "https://other.test:8443/embed/x?y",
       "Downloads are not available in V: a.pdf (asked for by https://other.test:8443)", false},
      {"another scheme", "http://w.test/calendar/",
       "Downloads are not available in V: a.pdf (asked for by http://w.test)", false},
      {"nothing says who", "", "Downloads are not available in V: a.pdf", false},
  };
  for (const auto& c : cases) {
    // The file's address is the same web address in each case, so a difference in the result comes
    // from the asker.
    const DownloadNotice notice =
        refused_download("V", "https://w.test/files/a.pdf", "", {c.asker, kTop});
    EXPECT_EQ(notice.text, c.text) << c.what;
    EXPECT_EQ(notice.browser_address.has_value(), c.browser) << c.what;
  }
}

TEST(DownloadNotice, ALongNameIsCutOnACharacterWithAnEllipsis) {
  std::string name;
  // A hundred of them and ".txt" make 204 bytes, well over the limit of 120.
  for (int i = 0; i < 100; ++i) name += "\xC3\xA9";  // é, two bytes each
  const std::string shown = download_file_name(name + ".txt", "https://w.test/x");
  EXPECT_LE(shown.size(), 120u);
  // The ellipsis takes three bytes in UTF-8 and counts towards the limit.
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
  // 120 less the 3 of the ellipsis leaves 117 bytes. The 117th would be the first half of a
  // two-byte character, so the cut falls at 116, after 58 whole characters.
  EXPECT_EQ(shown.substr(0, 116), name.substr(0, 116));
}

}  // namespace
}  // namespace veloran::shell
