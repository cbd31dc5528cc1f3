/*
 * Checks how a request URL becomes a stored page. The URL is normalised to a path, the path is
 * turned into a list of candidate keys, and the first key with a decodable Brotli entry supplies
 * the body; when none does, the answer is a 500. The tests take their table from the generated
 * description or build a small one by hand, and compare bodies with the page file the build
 * generated.
 */
#include "core/assets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "description/create.hpp"

namespace veloran {
namespace {

constexpr std::string_view kPrefix = "veloran://localhost";

// Content is checked before the path, so the fallback page is HTML even when it answers a request
// for another name. The prefix length 15 is exactly that of the doctype text, and shorter content
// just compares unequal.
std::string sniff(std::string_view path, std::string_view bytes) {
  if (bytes.substr(0, 15) == "<!doctype html>") return "text/html";
  return path.ends_with(".css") ? "text/css" : "application/octet-stream";
}

// Read in binary mode, because the served body must match byte for byte.
std::string stored_page() {
  std::ifstream in(VELORAN_GENERATED_PAGE, std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  return page.str();
}

TEST(LocalAssets, EveryPathOfTheLocalOriginAnswersWithTheFallbackPage) {
  auto d = create_description();
  ASSERT_TRUE(d);
  const std::string page = stored_page();
  for (std::string path : {"", "/", "/index.html", "/calendar", "/a/b/", "/index%2Ehtml", "/%FF%FE",
                           "/..%2F..%2Fetc/passwd"}) {
    // With eight paths and four tails this makes 32 URLs, among them the bare origin with no slash
    // at all.
    for (std::string tail : {"", "?q=1", "#frag", "?a=b#c"}) {
      const std::string url = std::string(kPrefix) + path + tail;
      const auto r =
          assets::serve(d->assets, kPrefix, url, "https://ws.example:8443/calendarapp/x", sniff);
      EXPECT_EQ(r.status, 200) << url;
      EXPECT_EQ(r.header("Content-Type"), "text/html") << url;
      // The header keeps the scheme, host and port of the requesting page and drops its path.
      EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "https://ws.example:8443") << url;
      EXPECT_FALSE(r.header("Content-Security-Policy").has_value());
      EXPECT_EQ(r.body, page) << url;
    }
  }
}

TEST(LocalAssets, RequestPathsAreNormalisedBeforeLookup) {
  struct Case {
    const char* url;
    const char* path;
  };
  // One leading slash is removed, so `//x` keeps its second one. A bad byte or a cut-off UTF-8
  // sequence becomes one U+FFFD, an incomplete escape stays as it is, and a URL outside the prefix
  // falls back to index.html.
  const Case cases[] = {
      {"veloran://localhost", "index.html"},
      {"veloran://localhost/", "index.html"},
      {"veloran://localhost/index.html", "index.html"},
      {"veloran://localhost/index%2Ehtml", "index.html"},
      {"veloran://localhost/calendar/", "calendar"},
      {"veloran://localhost/a/b/", "a/b"},
      {"veloran://localhost//x", "/x"},
      {"veloran://localhost/a%20b?x#y", "a b"},
      {"veloran://localhost/%FFz", "\xEF\xBF\xBDz"},
      {"veloran://localhost/%E2%82", "\xEF\xBF\xBD"},
      {"veloran://localhost/%", "%"},
      {"other://host/x", "index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(assets::request_path(kPrefix, c.url), c.path) << c.url;
  EXPECT_EQ(assets::candidate_keys("calendar"),
            (std::vector<std::string>{"/calendar", "/calendar.html", "/calendar/index.html",
                                      "/index.html"}));
  // A path that already starts with a slash does not get another.
  EXPECT_EQ(assets::candidate_keys("/x")[0], "/x");
}

TEST(LocalAssets, OriginHeaderFollowsTheRequestingPage) {
  auto d = create_description();
  ASSERT_TRUE(d);
  const struct {
    const char* page;
    const char* origin;
  } cases[] = {
      {"https://ws.example/calendarapp/", "https://ws.example"},
      {"https://user:pw@WS.example:444/p?q#h", "https://ws.example:444"},
      {"veloran://localhost/index.html", "veloran://localhost"},
      {"data:text/html,<p>x", "null"},
      {"about:blank", "null"},
      {"", "null"},
  };
  for (const auto& c : cases) {
    const auto r = assets::serve(d->assets, kPrefix, "veloran://localhost/", c.page, sniff);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), c.origin) << c.page;
  }
}

TEST(LocalAssets, CorruptOrMissingEntriesFallBackAndFinallyFail) {
  const std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x12, 0x34};
  auto d = create_description();
  ASSERT_TRUE(d);
  const StoredAsset corrupt_index[] = {{"/index.html", garbage}};
  const auto broken = assets::serve(AssetTable{corrupt_index}, kPrefix, "veloran://localhost/x?y",
                                    "https://ws.example/", sniff);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.header("Content-Type"), "text/plain");
  EXPECT_EQ(broken.header("Access-Control-Allow-Origin"), "https://ws.example");
  EXPECT_EQ(broken.body, "asset not found: x");

  // A broken entry under an earlier key is skipped in favour of the next key.
  const StoredAsset mixed[] = {{"/x", garbage}, d->assets.entries[0]};
  // The garbage under `/x` does not decode, `/x.html` and `/x/index.html` are not in the table,
  // and `/index.html` then answers with 200.
  const auto found = assets::serve(AssetTable{mixed}, kPrefix, "veloran://localhost/x", "", sniff);
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, stored_page());

  const auto empty = assets::serve(AssetTable{}, kPrefix, "veloran://localhost/", "", sniff);
  EXPECT_EQ(empty.status, 500);
  EXPECT_EQ(empty.body, "asset not found: index.html");
}

TEST(LocalAssets, BrotliDecodingRejectsTruncatedAndTrailingData) {
  auto d = create_description();
  ASSERT_TRUE(d);
  const auto stream = d->assets.entries[0].brotli;
  EXPECT_TRUE(assets::brotli_decode(stream));
  // Losing the last byte leaves the stream unfinished, and the added zero below is left over after
  // its end; both must fail rather than return a partial or a lenient result.
  EXPECT_FALSE(assets::brotli_decode(stream.first(stream.size() - 1)));
  std::vector<std::uint8_t> trailing(stream.begin(), stream.end());
  trailing.push_back(0);
  EXPECT_FALSE(assets::brotli_decode(trailing));
  EXPECT_FALSE(assets::brotli_decode({}));
}

}  // namespace
}  // namespace veloran
