/*
 * Checks the plain functions behind two page services, without a desktop or a running service. For
 * notifications, a page's JSON arguments go through `read_notification_options`, which either
 * yields an optional title and body cut to size or an error text for the page, and `random_uuid`
 * supplies identifiers. For links, `OpenerScope::check` decides on the address as sent, and
 * `address_to_open` separately turns a text into the parsed form that is handed on. The tests
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/text.hpp"
#include "shell/notification_request.hpp"
#include "shell/opener_scope.hpp"

namespace veloran {
namespace {

using nlohmann::json;

// A wrong type is refused and not converted: the number 7, `false` and a nested object each give
// an error that names the field.
TEST(NotificationOptions, ReadsTitleAndBodyStrictly) {
  struct Case {
    json args;
    std::optional<std::string> title, body;
    std::string error;
  };
  // An empty `error` marks a row that must succeed, and `title` and `body` count just there. Null
  // means absent for a title or body, but null for `options` itself is a missing argument. Keys
  // such as `icon` and `tag` may hold values of other types without causing a refusal.
  const Case cases[] = {
      {{{"options", {{"title", "A"}, {"body", "B"}}}}, "A", "B", ""},
      {{{"options", {{"title", nullptr}, {"body", nullptr}}}}, std::nullopt, std::nullopt, ""},
      {{{"options", json::object()}}, std::nullopt, std::nullopt, ""},
      {{{"options", {{"body", "x"}, {"icon", 5}, {"tag", {1, 2}}}}}, std::nullopt, "x", ""},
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
      // The ASSERT leaves the test before `error()` is read from a result that holds a value.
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
  // Two bytes for each of 8200 characters plus the leading one make 16401 bytes, and the odd start
  // puts character boundaries at odd offsets.
  for (int i = 0; i < 8200; ++i) accented += "\u00e9";
  const auto r =
      shell::read_notification_options({{"options", {{"title", long_title}, {"body", accented}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->title->size(), shell::kMaxTitleBytes);
  // The ellipsis takes three bytes in UTF-8 and counts towards the limit, so three bytes fewer of
  // the title are kept.
  EXPECT_EQ(*r->title, std::string(shell::kMaxTitleBytes - 3, 't') + ellipsis);
  ASSERT_LE(r->body->size(), shell::kMaxBodyBytes);
  // A cut inside a two-byte character must drop that character whole, which costs at most one
  // byte; hence the slack of one.
  EXPECT_GE(r->body->size(), shell::kMaxBodyBytes - 1);
  EXPECT_TRUE(text::is_valid_utf8(*r->body));
  EXPECT_EQ(r->body->substr(r->body->size() - 3), ellipsis);

  // A text of exactly the limit is not too long: it comes back unchanged, without an ellipsis.
  const std::string exact(shell::kMaxTitleBytes, 'e');
  const auto kept = shell::read_notification_options({{"options", {{"title", exact}}}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept->title, exact);
}

// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx, lower-case hex.
bool is_v4_uuid(const std::string& id) {
  // 32 hex digits and four hyphens make 36. Checking the length first also keeps the reads at 14
  // and 19 below in range.
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // Position 14 opens the third group and holds the version. Position 19 opens the fourth, where
  // the variant's top bits 10 leave the digits 8, 9, a and b.
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST(NotificationOptions, IdentifiersAreFreshVersionFourUuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = shell::random_uuid();
    EXPECT_TRUE(is_v4_uuid(id)) << id;
    seen.insert(id);
  }
  // The set swallows duplicates, so a repeated identifier would leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(OpenerScope, AdmitsTheFourSchemesAndNoNamedProgram) {
  const permissions::Scope scope{{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}, {}};
  const shell::OpenerScope opener(&scope);
  // A null `program` stands for a call that names none, and a null `error` for an address that
  // passes. The empty address matches no pattern and is refused like any other, with nothing after
  // the last space of the message.
  const struct {
    const char* url;
    const char* program;
    const char* error;
  } cases[] = {
      {"https://example.test/a?b#c", nullptr, nullptr},
      {"http://example.test/", nullptr, nullptr},
      {"mailto:someone@example.test", nullptr, nullptr},
      {"tel:+15550100", nullptr, nullptr},
      {"https://example.test/", "firefox",
       "Not allowed to open url https://example.test/ with firefox"},
      {"ftp://example.test/f", nullptr, "Not allowed to open url ftp://example.test/f"},
      {"file:///etc/passwd", nullptr, "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", nullptr, "Not allowed to open url javascript:alert(1)"},
      {"HTTPS://example.test/", nullptr, "Not allowed to open url HTTPS://example.test/"},
      {" https://example.test/", nullptr, "Not allowed to open url  https://example.test/"},
      {"", nullptr, "Not allowed to open url "},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> program =
        c.program ? std::optional<std::string>(c.program) : std::nullopt;
    const auto r = opener.check(c.url, program, {});
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.url << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// The default handler gets one well-formed address: what the page sent, as a browser parses it.
TEST(OpenerScope, OpensTheAddressAsTheUrlParserSerialisesIt) {
  // Spaces are escaped in the path, query and fragment of an https address, but stay in the part
  // after `mailto:` or `tel:` up to a query. Tabs and line breaks vanish, so the `Bcc` row stays
  // one line. The host is lower-cased and the default port 443 dropped.
  const struct {
    std::string given;
    const char* opened;  // nullptr: refused
  } cases[] = {
      {"https://example.test/a b?c d#e f", "https://example.test/a%20b?c%20d#e%20f"},
      {"https://example.test/a\r\nb\tc", "https://example.test/abc"},
      {"mailto:someone@example.test?subject=Q&A now",
       "mailto:someone@example.test?subject=Q&A%20now"},
      {"mailto:a@b.test\r\nBcc: c@d.test", "mailto:a@b.testBcc: c@d.test"},
      {"tel:+1 555 0100", "tel:+1 555 0100"},
      {"HTTPS://Example.TEST:443/", "https://example.test/"},
      {"https://exa mple.test/", nullptr},
      {"https://", nullptr},
      {"not a url", nullptr},
      {"https://example.test/" + std::string(shell::kMaxOpenAddressBytes, 'a'), nullptr},
  };
  for (const auto& c : cases) {
    const auto r = shell::address_to_open(c.given);
    if (c.opened != nullptr) {
      ASSERT_TRUE(r) << c.given << ": " << r.error();
      EXPECT_EQ(*r, c.opened);
    } else {
      // Printing the first 80 characters keeps the message for the oversized row readable.
      ASSERT_FALSE(r) << c.given.substr(0, 80) << " gave " << *r;
      EXPECT_EQ(r.error().rfind("cannot open the address: ", 0), 0u) << r.error();
    }
  }
}

TEST(OpenerScope, DenyRulesWinAndCommandScopesCount) {
  const permissions::Scope service{{{"https://*"}}, {}};
  // A command scope brings both allow and deny rules. They count just for a check that is given
  // this scope, which is why `tel:1` is tried with and without it.
  const permissions::Scope command{{{"tel:*"}}, {{"https://blocked.test/*"}}};
  const shell::OpenerScope opener(&service);
  EXPECT_TRUE(opener.check("https://ok.test/", std::nullopt, {&command}));
  EXPECT_TRUE(opener.check("tel:1", std::nullopt, {&command}));
  EXPECT_FALSE(opener.check("tel:1", std::nullopt, {}));
  EXPECT_FALSE(opener.check("https://blocked.test/x", std::nullopt, {&command}));
  const shell::OpenerScope none(nullptr);
  EXPECT_FALSE(none.check("https://ok.test/", std::nullopt, {}));
}

}  // namespace
}  // namespace veloran
