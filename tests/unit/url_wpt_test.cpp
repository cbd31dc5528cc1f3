// Runs the shared URL parsing corpus (urltestdata.json) through veloran::url::parse: every entry
// must match exactly, international domain names included.

#include <gtest/gtest.h>

#include <fstream>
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

// Feeds a table of recorded inputs to the URL parser and compares either the failure or the
// resulting fields with what each entry records. load returns a null JSON value when the file
// can't be opened, which the is_array assertion turns into a clear failure before the loop;
// malformed JSON throws from json::parse instead. Differences within an entry are gathered into
// one message and reported with EXPECT, so a wrong entry doesn't hide later ones. A base that
// won't parse does end the test.
json load(const std::string& name) {
  std::ifstream in(std::string(VELORAN_TESTDATA_DIR) + "/" + name);
  if (!in) return json();
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}

TEST(UrlWpt, ParsesCorpus) {
  json data = load("urltestdata.json");
  ASSERT_TRUE(data.is_array()) << "cannot read urltestdata.json from " VELORAN_TESTDATA_DIR;
  int passed = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    std::optional<Url> base;
    // entry is const, so operator[] needs the key to exist: a base may be null, but not absent.
    if (entry["base"].is_string()) {
      auto b = veloran::url::parse(entry["base"].get<std::string>());
      ASSERT_TRUE(b) << "base of " << input;
      base = *b;
    }
    const bool failure = entry.value("failure", false);
    // base lives in the loop body and so outlasts this call; a null pointer means the input must
    // parse on its own.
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
        // A field the entry doesn't list goes unchecked, and mismatches add up in why rather than
        // stopping at the first.
        if (entry.contains(key) && entry[key].get<std::string>() != got) {
          ok = false;
          why += std::string(key) + "=\"" + got + "\" expected \"" + entry[key].get<std::string>() +
                 "\" ";
        }
      }
    }

    EXPECT_TRUE(ok) << "input \"" << input << "\" base "
                    << (base ? base->href() : std::string("none")) << ": " << why;
    if (ok) ++passed;
  }
  RecordProperty("passed", passed);
}

}  // namespace
