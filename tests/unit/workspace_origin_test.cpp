// The workspace origin setting: one normal form, and the permission list and the media grant
// agreeing on it.
#include "core/workspace_origin.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/permissions/permissions.hpp"
#include "core/permissions/source.hpp"

namespace veloran {
namespace {

using permissions::Authority;
using permissions::CallerOrigin;

// Reads the permission file from the source tree, so the origins are tried against the real rules
// and not a made-up list. It is parsed on the first call and shared by the later ones.
const permissions::PermissionSource& shipped_source() {
  static const permissions::PermissionSource source = [] {
    std::ifstream in(std::string(VELORAN_SOURCE_DIR) + "/page/permissions.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return *permissions::parse_permission_source(text.str());
  }();
  return source;
}

// The closure owns its copy of the label, so it does not depend on the argument's lifetime.
std::function<std::string()> window(std::string label) {
  return [label = std::move(label)] { return label; };
}

// One normal form for every check: the configure-time refusal, the permission list and the
// camera/microphone grant agree on every spelling of an origin.
TEST(WorkspaceOrigin, OneNormalFormForTheListAndTheMediaGrant) {
  // The port is dropped when it is 443, the default for https, and kept otherwise. The host loses
  // the brackets of an IPv6 address. A short address such as 127.1 is written out as 127.0.0.1.
  // Even a lone slash after the host is refused.
  const struct {
    const char* configured;
    const char* origin;  // nullptr: refused
    const char* host;
  } cases[] = {
      {"https://ws.example.com", "https://ws.example.com", "ws.example.com"},
      {"https://WS.Example.COM", "https://ws.example.com", "ws.example.com"},
      {"https://ws.example.com:443", "https://ws.example.com", "ws.example.com"},
      {"https://localhost:48443", "https://localhost:48443", "localhost"},
      {"https://[::1]:48443", "https://[::1]:48443", "::1"},
      {"https://[0:0::1]", "https://[::1]", "::1"},
      {"https://127.1:8443", "https://127.0.0.1:8443", "127.0.0.1"},
      {"https://b\u00fccher.example", "https://xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"http://ws.example.com", nullptr, nullptr},
      {"https://ws.example.com/", nullptr, nullptr},
      {"https://ws.example.com/calendarapp/", nullptr, nullptr},
      {"https://ws.example.com?q", nullptr, nullptr},
      {"https://user@ws.example.com", nullptr, nullptr},
      {"https://ws.example.com:99999", nullptr, nullptr},
      {"https://ws example.com", nullptr, nullptr},
      {"https://", nullptr, nullptr},
      {"ws.example.com", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto normal = normalize_workspace_origin(c.configured);
    if (c.origin == nullptr) {
      // The message reads the value only when the expectation fails, which is when there is one.
      EXPECT_FALSE(normal) << c.configured << " gave " << normal->origin;
      continue;
    }
    // ASSERT and not EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(normal) << c.configured << ": " << normal.error();
    EXPECT_EQ(normal->origin, c.origin) << c.configured;
    EXPECT_EQ(normal->host, c.host) << c.configured;

    auto list = permissions::build_permission_list(normal->origin, shipped_source());
    ASSERT_TRUE(list) << c.configured << ": " << list.error();
    const Authority authority(std::move(*list));
    // A path, a query and a fragment are added, since a page's address has to match by its origin
    // alone.
    const std::string page = normal->origin + "/calendarapp/?q=1#f";
    EXPECT_TRUE(
        authority.check("plugin:window|title", window("main"), "main", CallerOrigin::remote(page))
            .admitted)
        << page;
    EXPECT_FALSE(authority
                     .check("plugin:window|title", window("main"), "main",
                            CallerOrigin::remote("https://other.example/"))
                     .admitted)
        << c.configured;
    EXPECT_TRUE(is_on_origin(page, normal->origin)) << page;
    EXPECT_FALSE(is_on_origin("http://" + normal->origin.substr(8) + "/", normal->origin));
  }
}

}  // namespace
}  // namespace veloran
