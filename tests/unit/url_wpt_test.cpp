// Runs the shared URL parsing corpus (urltestdata.json) through veloran::url::parse.
//
// Entries whose host needs the full international domain mapping (non-ASCII host text, or
// "xn--" labels, which have to be validated against that mapping) are skipped: the parser only
// does lower-casing and Punycode for them. Every other entry must match exactly.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/url/url.hpp"

#ifndef VELORAN_TESTDATA_DIR
#error "VELORAN_TESTDATA_DIR must name the folder holding the shared test data"
#endif

namespace {

using nlohmann::json;
using veloran::url::Url;

json load(const std::string& name) {
  std::ifstream in(std::string(VELORAN_TESTDATA_DIR) + "/" + name);
  if (!in) return json();
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}

bool has_non_ascii_or_punycode(const std::string& host) {
  std::string lower;
  for (std::size_t i = 0; i < host.size(); ++i) {
    auto c = static_cast<unsigned char>(host[i]);
    if (c >= 0x80) return true;
    // A percent-encoded byte of a multi-byte character decodes to non-ASCII text.
    if (c == '%' && i + 1 < host.size() &&
        std::string("89abcdefABCDEF").find(host[i + 1]) != std::string::npos)
      return true;
    lower += static_cast<char>(std::tolower(c));
  }
  return lower.find("xn--") != std::string::npos;
}

// Finds the text that the parser will treat as the host, without parsing: enough to tell
// whether an entry depends on the domain mapping.
std::string host_text(std::string input, bool base_is_special, const std::string& base_scheme) {
  std::string s;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  }
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.erase(0, 1);
  std::string scheme;
  std::size_t i = 0;
  if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
    std::size_t j = 1;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' ||
                            s[j] == '-' || s[j] == '.'))
      ++j;
    if (j < s.size() && s[j] == ':') {
      for (std::size_t k = 0; k < j; ++k) scheme += static_cast<char>(std::tolower(s[k]));
      i = j + 1;
    }
  }
  bool special = scheme.empty() ? base_is_special : veloran::url::is_special_scheme(scheme);
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  std::size_t slashes = 0;
  while (i + slashes < s.size() && is_slash(s[i + slashes])) ++slashes;
  bool authority = false;
  if (!special) {
    authority = slashes >= 2;
  } else if (scheme.empty() || scheme == base_scheme) {
    authority = slashes >= 2;
  } else {
    authority = true;
  }
  if (!authority) return "";
  std::size_t start = i + slashes, end = start;
  while (end < s.size() && !is_slash(s[end]) && s[end] != '?' && s[end] != '#') ++end;
  std::string auth = s.substr(start, end - start);
  auto at = auth.rfind('@');
  return at == std::string::npos ? auth : auth.substr(at + 1);
}

TEST(UrlWpt, ParsesCorpus) {
  json data = load("urltestdata.json");
  ASSERT_TRUE(data.is_array()) << "cannot read urltestdata.json from " VELORAN_TESTDATA_DIR;
  int passed = 0, skipped = 0, skipped_agreeing = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    std::optional<Url> base;
    if (entry["base"].is_string()) {
      auto b = veloran::url::parse(entry["base"].get<std::string>());
      ASSERT_TRUE(b) << "base of " << input;
      base = *b;
    }
    const bool failure = entry.value("failure", false);
    auto result = veloran::url::parse(input, base ? &*base : nullptr);

    bool ok = true;
    std::string why;
    if (failure) {
      ok = !result;
      if (!ok) why = "parsed as " + result->href();
    } else if (!result) {
      ok = false;
      why = std::string("failed: ") + std::string(veloran::url::error_name(result.error()));
    } else {
      const Url& u = *result;
      const std::pair<const char*, std::string> fields[] = {
          {"href", u.href()},         {"protocol", u.protocol()}, {"username", u.username()},
          {"password", u.password()}, {"host", u.host()},         {"hostname", u.hostname()},
          {"port", u.port()},         {"pathname", u.pathname()}, {"search", u.search()},
          {"hash", u.hash()},         {"origin", u.origin()},
      };
      for (const auto& [key, got] : fields) {
        if (entry.contains(key) && entry[key].get<std::string>() != got) {
          ok = false;
          why += std::string(key) + "=\"" + got + "\" expected \"" + entry[key].get<std::string>() +
                 "\" ";
        }
      }
    }

    std::string base_scheme = base ? base->scheme : "";
    bool needs_idna =
        has_non_ascii_or_punycode(host_text(input, base && base->is_special(), base_scheme));
    if (needs_idna) {
      ++skipped;
      if (ok) ++skipped_agreeing;
      continue;
    }
    EXPECT_TRUE(ok) << "input \"" << input << "\" base "
                    << (base ? base->href() : std::string("none")) << ": " << why;
    if (ok) ++passed;
  }
  std::cout << "[ url corpus ] passed " << passed << ", skipped " << skipped
            << " (host needs the full domain mapping; " << skipped_agreeing
            << " of them agree anyway)\n";
  RecordProperty("passed", passed);
  RecordProperty("skipped_idna", skipped);
}

}  // namespace
