// What a page may ask of a notification: its options read strictly, texts cut to sane sizes,
// fresh identifiers.
#include <gtest/gtest.h>

#include <set>

#include "core/text.hpp"
#include "shell/services/notification_request.hpp"

namespace veloran {
namespace {

using nlohmann::json;

TEST(NotificationOptions, ReadsTitleAndBodyStrictly) {
  struct Case {
    json args;
    std::optional<std::string> title, body;
    std::string error;
  };
  const Case cases[] = {
      {{{"options", {{"title", "A"}, {"body", "B"}}}}, "A", "B", ""},
      {{{"options", {{"title", nullptr}, {"body", nullptr}}}}, std::nullopt, std::nullopt, ""},
      {{{"options", json::object()}}, std::nullopt, std::nullopt, ""},
      {{{"options", {{"body", "x"}, {"icon", 5}, {"tag", {1, 2}}}}}, std::nullopt, "x", ""},
      // A NUL would end the text on its way out, and the rest would be lost without a word.
      {{{"options", {{"title", std::string("a\0b\0", 4)}, {"body", std::string("\0x\0\0y", 5)}}}},
       "ab",
       "xy",
       ""},
      {{{"options", {{"body", 7}}}}, {}, {}, "invalid notification options: `body` must be text"},
      {{{"options", {{"title", false}}}},
       {},
       {},
       "invalid notification options: `title` must be text"},
      {{{"options", {{"title", {{"a", 1}}}}}},
       {},
       {},
       "invalid notification options: `title` must be text"},
      {{{"options", "text"}}, {}, {}, "argument `options` must be an object"},
      {json::object(), {}, {}, "missing argument `options`"},
      {{{"options", nullptr}}, {}, {}, "missing argument `options`"},
  };
  for (const auto& c : cases) {
    const auto r = shell::read_notification_options(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
      EXPECT_EQ(r->title, c.title) << c.args.dump();
      EXPECT_EQ(r->body, c.body) << c.args.dump();
    } else {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// Texts too long for a notification are cut on a character boundary, never refused or passed on
// whole (a title of some hundred MiB would make the session bus drop the application).
TEST(NotificationOptions, CutsOversizedTextsOnCharacterBoundaries) {
  const std::string ellipsis = "\u2026";
  const std::string long_title(100 * 1024 * 1024, 't');
  // "é" is two bytes: 511 of them and one "x" put a character across the cut.
  std::string accented = "x";
  for (int i = 0; i < 8200; ++i) accented += "\u00e9";
  const auto r =
      shell::read_notification_options({{"options", {{"title", long_title}, {"body", accented}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->title->size(), shell::kMaxTitleBytes);
  EXPECT_EQ(*r->title, std::string(shell::kMaxTitleBytes - 3, 't') + ellipsis);
  ASSERT_LE(r->body->size(), shell::kMaxBodyBytes);
  EXPECT_GE(r->body->size(), shell::kMaxBodyBytes - 1);
  EXPECT_TRUE(text::is_valid_utf8(*r->body));
  EXPECT_EQ(r->body->substr(r->body->size() - 3), ellipsis);

  const std::string exact(shell::kMaxTitleBytes, 'e');
  const auto kept = shell::read_notification_options({{"options", {{"title", exact}}}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept->title, exact);
}

// What a page sends is text wherever it is shown: the body is escaped only for a server that
// reads it as markup, the summary never is, and a missing title is the product name.
TEST(NotificationOptions, TextGoesAsTextToEveryServer) {
  const struct {
    std::optional<std::string> title, body;
    bool markup;
    const char *summary, *sent_body;
  } cases[] = {
      {"Q&A", "Q&A", true, "Q&A", "Q&amp;A"},
      {"a < b", "a < b > c", true, "a < b", "a &lt; b &gt; c"},
      {"<b>x</b>", "<a href=\"u\">it's</a>", true, "<b>x</b>",
       "&lt;a href=&quot;u&quot;&gt;it&apos;s&lt;/a&gt;"},
      {"&amp;", "&amp; \u00e9", true, "&amp;", "&amp;amp; \u00e9"},
      {"Q&A", "<b>x</b> & \"y\"", false, "Q&A", "<b>x</b> & \"y\""},
      {std::nullopt, std::nullopt, true, "Veloran", ""},
      {"", "plain", true, "", "plain"},
  };
  for (const auto& c : cases) {
    const auto text = shell::notification_text({c.title, c.body}, "Veloran", c.markup);
    EXPECT_EQ(text.summary, c.summary);
    EXPECT_EQ(text.body, c.sent_body) << c.body.value_or("(none)") << " markup " << c.markup;
  }
}

// The limits hold for what goes on the bus. Escaping makes a body up to six times as long, so an
// escaped body is cut again, never inside an entity; a NUL taken out leaves room for the rest.
TEST(NotificationOptions, LimitsHoldForWhatIsSent) {
  const std::string ellipsis = "\u2026";
  const std::size_t room = shell::kMaxBodyBytes - ellipsis.size();
  const struct {
    const char* name;
    std::string body;
    bool markup;
    std::string sent;
  } cases[] = {
      {"escaped in full", std::string(3000, '&'), true,
       [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += "&amp;";
         return s;
       }()},
      {"an entity across the cut", std::string(room - 2, 'x') + "<<", true,
       std::string(room - 2, 'x') + ellipsis},
      {"an entity ending at the cut", std::string(room - 4, 'x') + "<<", true,
       std::string(room - 4, 'x') + "&lt;" + ellipsis},
      {"a character across the cut", std::string(room - 1, 'x') + "\u00e9\u00e9\u00e9", true,
       std::string(room - 1, 'x') + ellipsis},
      {"quotes everywhere", std::string(shell::kMaxBodyBytes, '"'), true,
       [&] {
         std::string s;
         while (s.size() + 6 <= room) s += "&quot;";
         return s + ellipsis;
       }()},
      {"unescaped at the limit", std::string(shell::kMaxBodyBytes, '<'), false,
       std::string(shell::kMaxBodyBytes, '<')},
  };
  for (const auto& c : cases) {
    const auto request = shell::read_notification_options({{"options", {{"body", c.body}}}});
    ASSERT_TRUE(request) << c.name;
    const auto text = shell::notification_text(*request, "Veloran", c.markup);
    // Compared whole, shown by their ends: the texts are some KiB long.
    EXPECT_TRUE(text.body == c.sent) << c.name << ": ..." << text.body.substr(text.body.size() - 12)
                                     << " (" << text.body.size() << " bytes)";
    EXPECT_LE(text.body.size(), shell::kMaxBodyBytes) << c.name;
  }

  std::string nuls(2 * shell::kMaxTitleBytes, '\0');
  nuls.replace(0, 5, "title");
  const auto request = shell::read_notification_options({{"options", {{"title", nuls}}}});
  ASSERT_TRUE(request);
  EXPECT_EQ(shell::notification_text(*request, "Veloran", true).summary, "title");
  // A product name is held to the title's limit as well.
  EXPECT_EQ(shell::notification_text({}, std::string(2000, 'p'), true).summary,
            std::string(shell::kMaxTitleBytes - 3, 'p') + ellipsis);
}

// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx, lower-case hex.
bool is_v4_uuid(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST(NotificationOptions, IdentifiersAreFreshVersionFourUuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = shell::random_uuid();
    EXPECT_TRUE(is_v4_uuid(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace veloran
