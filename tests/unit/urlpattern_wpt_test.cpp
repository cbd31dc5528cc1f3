// Runs the shared URL pattern corpus (urlpatterntestdata.json) through veloran::url::UrlPattern.
//
// Each entry builds a pattern from a constructor string or an init dictionary (optionally with a
// base URL and options), checks the normalised component patterns, then matches the inputs and
// checks the groups. Kinds of entries this implementation does not take on are counted as
// skipped with their reason; everything else must agree.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/url/urlpattern.hpp"

#ifndef VELORAN_TESTDATA_DIR
#error "VELORAN_TESTDATA_DIR must name the folder holding the shared test data"
#endif

namespace {

using nlohmann::json;
using veloran::url::MatchResult;
using veloran::url::UrlPattern;
using veloran::url::UrlPatternInit;

// The corpus holds unpaired UTF-16 surrogate escapes, which browsers turn into U+FFFD when the
// text reaches URL code. The JSON reader refuses them, so they are rewritten first.
std::string replace_lone_surrogates(const std::string& text) {
  auto hex4 = [&](std::size_t at, unsigned& v) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    v = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
      char c = text[k];
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                          : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    unsigned v = 0, w = 0;
    if (hex4(i, v) && v >= 0xD800 && v <= 0xDFFF) {
      if (v <= 0xDBFF && hex4(i + 6, w) && w >= 0xDC00 && w <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
      continue;
    }
    out += text[i++];
  }
  return out;
}

json load(const std::string& name) {
  std::ifstream in(std::string(VELORAN_TESTDATA_DIR) + "/" + name);
  if (!in) return json();
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(replace_lone_surrogates(ss.str()));
}

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

UrlPatternInit to_init(const json& j) {
  UrlPatternInit init;
  auto get = [&](const char* key, std::optional<std::string>& field) {
    if (j.contains(key)) field = j[key].get<std::string>();
  };
  get("protocol", init.protocol);
  get("username", init.username);
  get("password", init.password);
  get("hostname", init.hostname);
  get("port", init.port);
  get("pathname", init.pathname);
  get("search", init.search);
  get("hash", init.hash);
  get("baseURL", init.base_url);
  return init;
}

std::string pattern_text(const UrlPattern& p, const std::string& component) {
  if (component == "protocol") return p.protocol();
  if (component == "username") return p.username();
  if (component == "password") return p.password();
  if (component == "hostname") return p.hostname();
  if (component == "port") return p.port();
  if (component == "pathname") return p.pathname();
  if (component == "search") return p.search();
  return p.hash();
}

const veloran::url::ComponentMatch& component_of(const MatchResult& m, const std::string& c) {
  if (c == "protocol") return m.protocol;
  if (c == "username") return m.username;
  if (c == "password") return m.password;
  if (c == "hostname") return m.hostname;
  if (c == "port") return m.port;
  if (c == "pathname") return m.pathname;
  if (c == "search") return m.search;
  return m.hash;
}

// What the URL getters would show for a component of a base URL, without the separators.
std::string base_component(const veloran::url::Url& u, const std::string& c) {
  if (c == "protocol") return u.scheme;
  if (c == "username") return u.username();
  if (c == "password") return u.password();
  if (c == "hostname") return u.hostname();
  if (c == "port") return u.port();
  if (c == "pathname") return u.pathname();
  if (c == "search") return u.query.value_or("");
  return u.fragment.value_or("");
}

// A pattern dictionary takes a component from its base URL unless it sets that component or one
// before it in protocol, hostname, port, pathname, search, hash order; never the credentials.
bool inherited_from_base(const json& pattern, const std::string& component) {
  static const char* const kOrder[] = {"protocol", "hostname", "port",
                                       "pathname", "search",   "hash"};
  if (!pattern.is_object()) return component != "username" && component != "password";
  for (const char* c : kOrder) {
    if (pattern.contains(c)) return false;
    if (component == c) return true;
  }
  return false;
}

struct Counts {
  int passed = 0;
  std::map<std::string, int> skipped;
};

// Checks one entry; returns a description of the first disagreement, or "" when it agrees.
std::string run_entry(const json& entry, Counts& counts) {
  const json& args = entry["pattern"];
  const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";

  // Work out the constructor arguments: (input, base?, options?).
  std::optional<std::string> base;
  bool ignore_case = false;
  bool bad_arguments = false;  // e.g. options before the base URL
  std::size_t next = 1;
  if (args.size() > next && args[next].is_string()) base = args[next++].get<std::string>();
  if (args.size() > next && args[next].is_object()) {
    ignore_case = args[next].value("ignoreCase", false);
    ++next;
  }
  if (args.size() > next) bad_arguments = true;

  // The JavaScript constructor's argument checks have no counterpart here: the C++ overloads
  // cannot be called with options before the base, or with a dictionary and a separate base.
  if (bad_arguments) {
    counts.skipped["constructor: options given before the base URL"]++;
    return "skip";
  }
  if (!args.empty() && args[0].is_object() && base) {
    counts.skipped["constructor: init dictionary plus separate base URL"]++;
    return "skip";
  }
  veloran::Result<UrlPattern, std::string> compiled = veloran::unexpected(std::string("not built"));
  if (args.empty()) {
    compiled = UrlPattern::compile(UrlPatternInit{}, ignore_case);
  } else if (args[0].is_string()) {
    compiled = UrlPattern::compile(args[0].get<std::string>(), base, ignore_case);
  } else {
    compiled = UrlPattern::compile(to_init(args[0]), ignore_case);
  }

  if (expect_error) return compiled ? "built, expected an error" : "";
  if (!compiled) return "failed to build: " + compiled.error();
  const UrlPattern& pattern = *compiled;

  std::vector<std::string> empty_components;
  if (entry.contains("exactly_empty_components"))
    empty_components = entry["exactly_empty_components"].get<std::vector<std::string>>();
  auto exactly_empty = [&](const std::string& c) {
    return std::find(empty_components.begin(), empty_components.end(), c) != empty_components.end();
  };

  std::optional<veloran::url::Url> base_url;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    if (auto b = veloran::url::parse(args[0]["baseURL"].get<std::string>())) base_url = *b;
  } else if (base) {
    if (auto b = veloran::url::parse(*base)) base_url = *b;
  }

  if (entry.contains("expected_obj")) {
    const json& obj = entry["expected_obj"];
    for (std::string c : kComponents) {
      std::string expected;
      if (obj.contains(c)) {
        expected = obj[c];
      } else if (exactly_empty(c)) {
        expected = "";
      } else if (!args.empty() && args[0].is_object() && args[0].contains(c)) {
        expected = args[0][c];
      } else if (base_url && inherited_from_base(args[0], c)) {
        expected = base_component(*base_url, c);
      } else {
        expected = "*";
      }
      std::string got = pattern_text(pattern, c);
      if (got != expected) return c + " pattern \"" + got + "\" expected \"" + expected + "\"";
    }
  }

  if (!entry.contains("inputs")) return "";
  const json& inputs = entry["inputs"];
  const json& expected_match = entry["expected_match"];
  if (expected_match == "error") {
    // Only produced by an init dictionary given together with a separate base URL, which the
    // C++ interface cannot express (the base goes inside the dictionary).
    counts.skipped["match input: init dictionary plus separate base URL"]++;
    return "skip";
  }

  std::optional<MatchResult> result;
  if (inputs.empty()) {
    result = pattern.exec(UrlPatternInit{});
  } else if (inputs[0].is_string()) {
    std::optional<std::string> input_base;
    if (inputs.size() > 1) input_base = inputs[1].get<std::string>();
    result = pattern.exec(inputs[0].get<std::string>(), input_base);
    if (pattern.test(inputs[0].get<std::string>(), input_base) != result.has_value())
      return "test() and exec() disagree";
  } else {
    result = pattern.exec(to_init(inputs[0]));
  }

  if (expected_match.is_null()) return result ? "matched, expected no match" : "";
  if (!result) return "no match, expected one";
  for (std::string c : kComponents) {
    std::string expected_input;
    std::map<std::string, std::optional<std::string>> expected_groups;
    if (expected_match.contains(c)) {
      expected_input = expected_match[c]["input"];
      for (auto& [k, v] : expected_match[c]["groups"].items()) {
        expected_groups[k] = v.is_null() ? std::nullopt : std::optional<std::string>(v);
      }
    } else if (!exactly_empty(c)) {
      expected_groups["0"] = "";
    }
    const auto& got = component_of(*result, c);
    std::map<std::string, std::optional<std::string>> got_groups(got.groups.begin(),
                                                                 got.groups.end());
    if (got.input != expected_input)
      return c + " input \"" + got.input + "\" expected \"" + expected_input + "\"";
    if (got_groups != expected_groups) {
      std::string text;
      for (auto& [k, v] : got_groups) text += k + "=" + v.value_or("<undefined>") + " ";
      return c + " groups differ: got " + text;
    }
  }
  return "";
}

TEST(UrlPatternWpt, MatchesCorpus) {
  json data = load("urlpatterntestdata.json");
  ASSERT_TRUE(data.is_array()) << "cannot read urlpatterntestdata.json from " VELORAN_TESTDATA_DIR;
  Counts counts;
  for (const auto& entry : data) {
    std::string problem = run_entry(entry, counts);
    if (problem == "skip") continue;
    EXPECT_EQ(problem, "") << entry.dump();
    if (problem.empty()) ++counts.passed;
  }
  int skipped = 0;
  std::cout << "[ url pattern corpus ] passed " << counts.passed << " of " << data.size()
            << " entries\n";
  for (const auto& [reason, n] : counts.skipped) {
    std::cout << "[ url pattern corpus ] skipped " << n << ": " << reason << "\n";
    skipped += n;
  }
  RecordProperty("passed", counts.passed);
  RecordProperty("skipped", skipped);
}

}  // namespace
