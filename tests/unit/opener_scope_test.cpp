// The link opener's allow list and the addresses it hands to the default handler.
#include <gtest/gtest.h>

#include "shell/services/opener_scope.hpp"

namespace veloran {
namespace {
// The scope holds four allow patterns and no deny patterns, and `check` gets no command scopes, so
// these rows test the service's own list alone. Naming a program turns even an admitted address
// into a refusal.
TEST(OpenerScope, AdmitsTheFourSchemesAndNoNamedProgram) {
  const permissions::Scope scope{{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}, {}};
  const shell::OpenerScope opener(&scope);
  // `error` is null where the address must pass. The patterns are compared with the text as sent,
  // before any parsing: the upper-case scheme and the leading space both fail, and the space shows
  // up in the message as a double one.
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
    // A std::string must not be built from a null pointer, so a row without a program becomes
    // nullopt here.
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
  // `given` owns its text because the last row is joined at run time. That row has 21 bytes before
  // the filler, so it is 21 bytes over the limit.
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
      ASSERT_FALSE(r) << c.given.substr(0, 80) << " gave " << *r;
      // `rfind` with position 0 tests for a prefix, which leaves the reason after it open.
      EXPECT_EQ(r.error().rfind("cannot open the address: ", 0), 0u) << r.error();
    }
  }
}

TEST(OpenerScope, DenyRulesWinAndCommandScopesCount) {
  // The service allows https and the command adds tel, so `tel:1` passes with the command's scope
  // and fails without it. The blocked host matches the service's allow rule, yet the command's
  // deny rule overrules that.
  const permissions::Scope service{{{"https://*"}}, {}};
  const permissions::Scope command{{{"tel:*"}}, {{"https://blocked.test/*"}}};
  const shell::OpenerScope opener(&service);
  EXPECT_TRUE(opener.check("https://ok.test/", std::nullopt, {&command}));
  EXPECT_TRUE(opener.check("tel:1", std::nullopt, {&command}));
  EXPECT_FALSE(opener.check("tel:1", std::nullopt, {}));
  EXPECT_FALSE(opener.check("https://blocked.test/x", std::nullopt, {&command}));
  // With no service scope and no command scopes there is nothing to match, so a null scope refuses
  // the address.
  const shell::OpenerScope none(nullptr);
  EXPECT_FALSE(none.check("https://ok.test/", std::nullopt, {}));
}

}  // namespace
}  // namespace veloran
