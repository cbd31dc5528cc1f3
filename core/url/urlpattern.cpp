#include "core/url/urlpattern.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "core/text.hpp"

namespace veloran::url {

// =============================================================================================
// Pattern strings
// =============================================================================================

namespace {

using Error = std::string;
template <class T>
using R = Result<T, Error>;

Unexpected<Error> type_error(std::string message) { return {"TypeError: " + std::move(message)}; }

bool in_ranges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (auto [lo, hi] : ranges) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

// Identifier characters, as in JavaScript names. ASCII is exact; beyond it the main letter
// blocks are listed, which covers the scripts in real use but not every assigned letter.
bool is_id_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  return in_ranges(
      c, {{0xAA, 0xAA},       {0xB5, 0xB5},       {0xBA, 0xBA},       {0xC0, 0xD6},
          {0xD8, 0xF6},       {0xF8, 0x2C1},      {0x2C6, 0x2D1},     {0x2E0, 0x2E4},
          {0x370, 0x374},     {0x376, 0x377},     {0x37A, 0x37D},     {0x37F, 0x37F},
          {0x386, 0x386},     {0x388, 0x3F5},     {0x3F7, 0x481},     {0x48A, 0x52F},
          {0x531, 0x556},     {0x561, 0x587},     {0x5D0, 0x5EA},     {0x620, 0x64A},
          {0x671, 0x6D3},     {0x904, 0x939},     {0xE01, 0xE30},     {0x10A0, 0x10FF},
          {0x1100, 0x1248},   {0x1E00, 0x1FBC},   {0x2071, 0x2071},   {0x207F, 0x207F},
          {0x2102, 0x2102},   {0x2107, 0x2107},   {0x210A, 0x2113},   {0x2115, 0x2115},
          {0x2118, 0x211D},   {0x2124, 0x2124},   {0x2126, 0x2126},   {0x2128, 0x2128},
          {0x212A, 0x2139},   {0x2C00, 0x2CE4},   {0x3005, 0x3007},   {0x3021, 0x3029},
          {0x3031, 0x3035},   {0x3038, 0x303C},   {0x3041, 0x3096},   {0x309D, 0x309F},
          {0x30A1, 0x30FA},   {0x30FC, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},
          {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA48C},   {0xAC00, 0xD7A3},
          {0xF900, 0xFAFF},   {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},   {0xFF66, 0xFFDC},
          {0x10000, 0x100FA}, {0x10280, 0x1031F}, {0x10330, 0x1034A}, {0x10380, 0x1039D},
          {0x10400, 0x1049D}, {0x10500, 0x10527}, {0x20000, 0x2FA1F}, {0x30000, 0x3134A}});
}

// Anything that may start a name may also continue it, and so may digits, combining marks and
// joiners. So ":a1" is one name, while ":1a" has no name at all.
bool is_id_part(char32_t c) {
  if (c < 0x80) return is_id_start(c) || (c >= '0' && c <= '9');
  return is_id_start(c) || in_ranges(c, {{0x300, 0x36F},
                                         {0x483, 0x487},
                                         {0x591, 0x5BD},
                                         {0x610, 0x61A},
                                         {0x64B, 0x669},
                                         {0x6F0, 0x6F9},
                                         {0x966, 0x96F},
                                         {0x200C, 0x200D},
                                         {0x203F, 0x2040},
                                         {0x20D0, 0x20DC},
                                         {0xFE00, 0xFE0F},
                                         {0xFE20, 0xFE2F},
                                         {0xFE33, 0xFE34},
                                         {0xFF10, 0xFF19},
                                         {0xFF3F, 0xFF3F},
                                         {0xE0100, 0xE01EF},
                                         {0x1D7CE, 0x1D7FF}});
}

bool is_valid_name_char(char32_t c, bool first) { return first ? is_id_start(c) : is_id_part(c); }

// ---- Tokenizer -------------------------------------------------------------------------------

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  // Kept apart from OtherModifier because '*' is either a wildcard or a modifier, and the parser
  // can tell which only from what comes before it.
  Asterisk,
  End,
  // Produced only by the lenient mode of tokenize; strict mode fails instead.
  InvalidChar
};

// The value leaves out the syntax around it: a Name has no ':', a Regexp no outer parentheses, an
// EscapedChar no backslash. The index still points at the start of that syntax, so ":id" at offset
// 1 gives index 1 and value "id".
struct Token {
  TokenType type;
  std::size_t index;  // byte offset in the input
  std::string value;
};

// Splits pattern text into tokens. Strict mode stops at the first malformed construct and is used
// to compile one component. Lenient mode turns the offending character into an InvalidChar token
// and goes on, which the constructor string needs because there a ':' is often a URL delimiter and
// not the start of a name.
R<std::vector<Token>> tokenize(std::string_view in, bool strict) {
  std::vector<Token> tokens;
  std::size_t index = 0;
  // Stores the token at the current index before moving on, so the order of the two statements
  // matters.
  auto add = [&](TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_len) {
    tokens.push_back({type, index, std::string(in.substr(value_pos, value_len))});
    index = next;
  };
  auto add_default = [&](TokenType type, std::size_t next) {
    add(type, next, index, next - index);
  };
  // Returns false when the caller has to raise an error. Otherwise the bad text has become a
  // token, index has moved past it, and the caller just continues.
  auto error = [&](std::size_t next, std::size_t value_pos) -> bool {
    if (strict) return false;
    add(TokenType::InvalidChar, next, value_pos, next - value_pos);
    return true;
  };
  while (index < in.size()) {
    auto [c, len] = text::decode_utf8_at(in, index);
    std::size_t next = index + len;
    if (c == '*') {
      add_default(TokenType::Asterisk, next);
    } else if (c == '+' || c == '?') {
      add_default(TokenType::OtherModifier, next);
    } else if (c == '\\') {
      if (next >= in.size()) {
        if (!error(next, index)) return type_error("trailing '\\' in pattern");
        continue;
      }
      auto escaped = text::decode_utf8_at(in, next);
      // Only the character after the backslash is kept as the value, whole even when it takes
      // several bytes.
      add(TokenType::EscapedChar, next + escaped.second, next, escaped.second);
    } else if (c == '{') {
      add_default(TokenType::Open, next);
    } else if (c == '}') {
      add_default(TokenType::Close, next);
    } else if (c == ':') {
      std::size_t pos = next, start = next;
      while (pos < in.size()) {
        auto [nc, nlen] = text::decode_utf8_at(in, pos);
        if (!is_valid_name_char(nc, pos == start)) break;
        pos += nlen;
      }
      if (pos <= start) {
        if (!error(start, index)) return type_error("missing name after ':'");
        continue;
      }
      add(TokenType::Name, pos, start, pos - start);
    } else if (c == '(') {
      int depth = 1;
      std::size_t pos = next, start = next;
      bool bad = false;
      while (pos < in.size()) {
        auto [rc, rlen] = text::decode_utf8_at(in, pos);
        // A group has to be plain ASCII, and a leading '?' is refused because the text will be
        // placed inside a capture group, where "(?" would change its meaning.
        if (rc >= 0x80 || (pos == start && rc == '?')) {
          bad = true;
          break;
        }
        if (rc == '\\') {
          if (pos + 1 >= in.size()) {
            bad = true;
            break;
          }
          // An escaped character is skipped together with its backslash, so "\)" does not close
          // the group and "\(" does not open one.
          auto [ec, elen] = text::decode_utf8_at(in, pos + 1);
          if (ec >= 0x80) {
            bad = true;
            break;
          }
          pos += 1 + elen;
          continue;
        }
        if (rc == ')') {
          if (--depth == 0) {
            pos += 1;
            break;
          }
        } else if (rc == '(') {
          ++depth;
          // A nested group has to begin with "(?". A plain capture group inside would shift the
          // capture numbers that match() pairs with the group names.
          if (pos + 1 >= in.size() || in[pos + 1] != '?') {
            bad = true;
            break;
          }
        }
        pos += rlen;
      }
      // The input ended before the closing parenthesis was found.
      if (!bad && depth != 0) bad = true;
      // Here pos is one past the ')', so the difference is the length of the contents; "()" gives
      // 0 and is refused.
      if (!bad && pos - start - 1 == 0) bad = true;
      if (bad) {
        // In lenient mode only the '(' becomes an InvalidChar, and scanning resumes right after
        // it.
        if (!error(start, index)) return type_error("invalid regular expression group");
        continue;
      }
      // Leaves out both parentheses: for "(\d+)" at offset 0, start is 1 and pos is 5, so three
      // characters are kept, "\d+".
      add(TokenType::Regexp, pos, start, pos - start - 1);
    } else {
      add_default(TokenType::Char, next);
    }
  }
  // An empty token at the end of the input. It means the list is never empty, and its index lets
  // the constructor parser cut out the last component.
  add_default(TokenType::End, index);
  return tokens;
}

// ---- Parts -----------------------------------------------------------------------------------

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

// One piece of a parsed component. For FixedText the value is encoded literal text and the name is
// empty. For Regexp it is the expression source, and for the two wildcards it stays empty because
// the generators write their expression themselves. Groups without a name of their own get a
// number as name.
struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name, prefix, suffix;
};

// The delimiter is the character a segment wildcard stops at. The prefix is the character that,
// standing right before a group, belongs to that group and becomes optional or repeated with it.
struct Options {
  std::string delimiter;  // "", "." or "/"
  std::string prefix;     // "" or "/"
  bool ignore_case = false;
};

using Encoder = std::function<R<std::string>(std::string_view)>;

// Works byte by byte. The escaped characters are all ASCII, so the bytes of a multi-byte UTF-8
// character pass through unchanged.
std::string escape_regexp(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Makes literal text stand for itself when read as a pattern: "a+b" becomes "a\+b". A '/' is not
// escaped, which process_init relies on when it looks for the last slash of an escaped base path.
std::string escape_pattern(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string_view modifier_text(Modifier m) {
  switch (m) {
    case Modifier::Optional:
      return "?";
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

// For "/" this gives "[^\/]+?", which takes at least one character and as few as the rest of the
// expression allows. An empty delimiter gives "[^]+?", so the regex engine has to accept an empty
// negated class.
std::string segment_wildcard(const Options& o) { return "[^" + escape_regexp(o.delimiter) + "]+?"; }

// Turns the tokens of one component into parts by trying, in a fixed order, a group with an
// optional prefix character, then literal text, then a "{...}" group, then the end. Options are
// held by reference and have to outlive the parser. The token pointers handed out by take stay
// valid because tokens_ is not changed after construction.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, Encoder encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(std::move(encode)),
        segment_wildcard_(segment_wildcard(options)) {}

  // With the pathname options, "/foo/:id?" gathers "/foo" as pending text, then takes "/" and the
  // name together. The result is a FixedText "/foo" and an optional SegmentWildcard named "id"
  // with prefix "/".
  R<std::vector<Part>> parse() {
    while (index_ < tokens_.size()) {
      const Token* char_token = take(TokenType::Char);
      const Token* name_token = take(TokenType::Name);
      const Token* regexp_or_wildcard = take_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : "";
        // A character before a group that isn't the configured prefix is ordinary text: the "v" of
        // "v:id" joins the pending literal. With an empty configured prefix this holds for any
        // character.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        // Text gathered so far has to become a part before the group does, or the parts would end
        // up out of order.
        if (auto r = flush_pending(); !r) return unexpected(r.error());
        const Token* modifier = take_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r)
          return unexpected(r.error());
        continue;
      }
      // An escaped character is taken here and so never becomes a group's prefix: in "\/:id" the
      // slash stays literal text, and making the group optional would not make the slash optional.
      const Token* fixed = char_token ? char_token : take(TokenType::EscapedChar);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      if (take(TokenType::Open)) {
        // Inside braces the text before and after the group is its prefix and suffix, of any
        // length. Braces can't be nested, since take_text stops at anything but plain or escaped
        // characters and a Close has to follow.
        std::string prefix = take_text();
        name_token = take(TokenType::Name);
        regexp_or_wildcard = take_regexp_or_wildcard(name_token);
        std::string suffix = take_text();
        if (!take(TokenType::Close)) return type_error("expected '}' in pattern");
        const Token* modifier = take_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !r)
          return unexpected(r.error());
        continue;
      }
      // Nothing else fits, so this has to be the end. A stray '}' or a modifier with nothing to
      // modify fails here, as the '+' in "+a" or the '?' in "a?" does.
      if (auto r = flush_pending(); !r) return unexpected(r.error());
      if (!take(TokenType::End)) return type_error("unexpected character in pattern");
    }
    return std::move(parts_);
  }

 private:
  const Token* take(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* take_modifier() {
    if (auto t = take(TokenType::OtherModifier)) return t;
    return take(TokenType::Asterisk);
  }
  // After a name, '*' is left alone so that it is read as a modifier: ":id*" repeats the segment,
  // while a '*' with no name before it is a wildcard. In "**" the first is the wildcard and the
  // second its modifier.
  const Token* take_regexp_or_wildcard(const Token* name) {
    const Token* t = take(TokenType::Regexp);
    if (!name && !t) t = take(TokenType::Asterisk);
    return t;
  }
  std::string take_text() {
    std::string out;
    while (true) {
      const Token* t = take(TokenType::Char);
      if (!t) t = take(TokenType::EscapedChar);
      if (!t) break;
      out += t->value;
    }
    return out;
  }

  // Encodes the gathered text as one run, not character by character, because an encoder such as
  // the hostname one needs the text in context. The true it returns carries no meaning beyond
  // success.
  R<bool> flush_pending() {
    if (pending_.empty()) return true;
    auto encoded = encode_(pending_);
    if (!encoded) return unexpected(encoded.error());
    pending_.clear();
    parts_.push_back({PartType::FixedText, std::move(*encoded), Modifier::None, "", "", ""});
    return true;
  }

  // Adds one group, with its own prefix, suffix and modifier, to parts_. A missing name and a
  // missing regexp together mean that the braces held only text.
  R<bool> add_part(const std::string& prefix, const Token* name_token, const Token* regexp,
                   const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token) {
      modifier = modifier_token->value == "?"   ? Modifier::Optional
                 : modifier_token->value == "*" ? Modifier::ZeroOrMore
                                                : Modifier::OneOrMore;
    }
    // Braces without group or modifier, as in "a{b}c", change nothing, so their text joins the
    // surrounding literal. The suffix can be ignored: with no group in between, take_text has
    // already put all the text into the prefix.
    if (!name_token && !regexp && modifier == Modifier::None) {
      pending_ += prefix;
      return true;
    }
    if (auto r = flush_pending(); !r) return r;
    if (!name_token && !regexp) {
      // An empty group such as "{}?" matches nothing and adds no part.
      if (prefix.empty()) return true;
      auto encoded = encode_(prefix);
      if (!encoded) return unexpected(encoded.error());
      parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
      return true;
    }
    std::string regexp_value;
    if (!regexp) {
      regexp_value = segment_wildcard_;
    } else if (regexp->type == TokenType::Asterisk) {
      regexp_value = ".*";
    } else {
      regexp_value = regexp->value;
    }
    PartType type = PartType::Regexp;
    // A group that spells out a wildcard becomes that wildcard, so "(.*)" and "*" compile alike
    // and do not count as regexp groups. The value is cleared because the generators supply the
    // expression.
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == ".*") {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    // FixedText parts have an empty name and so never match here, since a group's name is never
    // empty.
    for (const auto& p : parts_) {
      if (p.name == name) return type_error("duplicate group name '" + name + "'");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return unexpected(encoded_suffix.error());
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                      std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return true;
  }

  std::vector<Token> tokens_;
  const Options& options_;
  Encoder encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  // Literal text seen but not yet encoded; flush_pending turns it into a part.
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

// Builds an expression anchored at both ends, together with the group names in order. Each part
// that isn't FixedText adds one name and one capture group of its own, so names[i] belongs to
// capture i + 1; match() depends on that.
std::pair<std::string, std::vector<std::string>> generate_regexp(const std::vector<Part>& parts,
                                                                 const Options& o) {
  std::string out = "^";
  std::vector<std::string> names;
  for (const auto& part : parts) {
    std::string_view mod = modifier_text(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        out += escape_regexp(part.value);
      } else {
        // The modifier has to cover the whole text, so "{foo}?" becomes "(?:foo)?" and not "foo?".
        out += "(?:" + escape_regexp(part.value) + ")" + std::string(mod);
      }
      continue;
    }
    names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::SegmentWildcard) value = segment_wildcard(o);
    if (part.type == PartType::FullWildcard) value = ".*";
    bool single = part.modifier == Modifier::None || part.modifier == Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        out += "(" + value + ")" + std::string(mod);
      } else {
        // The repetition sits inside the capture, so the group returns all the text it matched and
        // not just the last round.
        out += "((?:" + value + ")" + std::string(mod) + ")";
      }
      continue;
    }
    std::string pre = escape_regexp(part.prefix), suf = escape_regexp(part.suffix);
    if (single) {
      // Prefix and suffix stay outside the capture but under the modifier. For "/:id?" this gives
      // "(?:\/([^\/]+?))?": the slash may be missing along with the segment, and "id" never
      // includes it.
      out += "(?:" + pre + "(" + value + ")" + suf + ")" + std::string(mod);
      continue;
    }
    // Later rounds are separated by suffix and prefix, while the first prefix and last suffix stay
    // outside the capture. With V for the segment wildcard, "/:p+" becomes
    // "(?:\/((?:V)(?:\/(?:V))*))", so "/a/b" captures "a/b".
    out += "(?:" + pre + "((?:" + value + ")(?:" + suf + pre + "(?:" + value + "))*)" + suf + ")";
    // Zero rounds means that the prefix and suffix are missing too, so the whole construct is made
    // optional.
    if (part.modifier == Modifier::ZeroOrMore) out += "?";
  }
  out += "$";
  return {out, names};
}

std::optional<char32_t> first_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return text::decode_utf8_at(s, 0).first;
}

// Writes the parts back as pattern text. Braces, backslashes or "(.*)" are added where simply
// joining the pieces would be read differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& o) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* prev = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    std::string_view mod = modifier_text(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        out += escape_pattern(part.value);
      } else {
        out += "{" + escape_pattern(part.value) + "}" + std::string(mod);
      }
      continue;
    }
    // Generated names are numbers, and a written name can't start with a digit, so the first
    // character tells them apart.
    bool custom_name = !(part.name[0] >= '0' && part.name[0] <= '9');
    // A suffix, or a prefix other than the one taken up automatically, can be expressed only
    // inside braces.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != o.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        auto c = first_char(next->value);
        // Without braces the following text would run into the name: "{:a}b" would turn into
        // ":ab".
        if (c && is_valid_name_char(*c, false)) needs_grouping = true;
      } else if (next->name[0] >= '0' && next->name[0] <= '9') {
        // An unnamed group right after a bare name would be read as that name's own expression:
        // "{:a}(\d+)" would turn into ":a(\d+)".
        needs_grouping = true;
      }
    }
    // The text before ends in the prefix character but this group doesn't own it. Without braces,
    // "/{:id}" would be written "/:id" and the slash would move into the group.
    if (!needs_grouping && part.prefix.empty() && prev && prev->type == PartType::FixedText &&
        !prev->value.empty() && !o.prefix.empty() && prev->value.back() == o.prefix[0])
      needs_grouping = true;
    if (needs_grouping) out += "{";
    out += escape_pattern(part.prefix);
    if (custom_name) out += ":" + part.name;
    if (part.type == PartType::Regexp) {
      out += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      out += "(" + segment_wildcard(o) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A bare '*' is written only where it can't be taken for a modifier. Right after an
      // unmodified group, or after this part's own name, it would repeat that group, so "(.*)" is
      // used there.
      if (!custom_name &&
          (!prev || prev->type == PartType::FixedText || prev->modifier != Modifier::None ||
           needs_grouping || !part.prefix.empty())) {
        out += "*";
      } else {
        out += "(.*)";
      }
    }
    // Inside the braces a suffix such as "b" would extend the name, so ":a" followed by it is
    // written ":a\b".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()) {
      auto c = first_char(part.suffix);
      if (c && is_valid_name_char(*c, false)) out += "\\";
    }
    out += escape_pattern(part.suffix);
    if (needs_grouping) out += "}";
    out += mod;
  }
  return out;
}

// Compiles one component: strict tokens, then parts, then the expression and the normalised text,
// both generated from the same parts. Literal text passes through encode on the way, so it has the
// form in which the matching component of a parsed URL appears.
R<UrlPattern::Component> compile_component(std::string_view input, const Encoder& encode,
                                           const Options& options) {
  auto tokens = tokenize(input, true);
  if (!tokens) return unexpected(tokens.error());
  auto parts = PatternParser(std::move(*tokens), options, encode).parse();
  if (!parts) return unexpected(parts.error());
  auto [source, names] = generate_regexp(*parts, options);
  auto regex = Regex::compile(source, options.ignore_case);
  if (!regex) return type_error(regex.error());
  UrlPattern::Component c;
  c.pattern = generate_pattern_string(*parts, options);
  c.regex = std::move(*regex);
  c.names = std::move(names);
  c.has_regexp_groups = std::any_of(parts->begin(), parts->end(),
                                    [](const Part& p) { return p.type == PartType::Regexp; });
  // From here on the code looks for simple patterns that matches() can decide by comparing
  // strings, without running the expression. The expression is compiled regardless, since match()
  // and matches_special_scheme use it.
  const bool lone_wildcard = parts->size() == 1 && (*parts)[0].type == PartType::FullWildcard &&
                             (*parts)[0].modifier == Modifier::None && (*parts)[0].suffix.empty();
  if (lone_wildcard && (*parts)[0].prefix.empty()) {
    c.shape = UrlPattern::Component::Shape::Anything;
  } else if (lone_wildcard && !options.ignore_case) {
    c.shape = UrlPattern::Component::Shape::Prefix;
    c.literal = (*parts)[0].prefix;
  } else if (!options.ignore_case && std::all_of(parts->begin(), parts->end(), [&](const Part& p) {
               return p.type == PartType::FixedText && p.modifier == Modifier::None;
             })) {
    // Plain text throughout. An empty pattern has no parts and also lands here, with an empty
    // literal that matches only an empty value.
    c.shape = UrlPattern::Component::Shape::Literal;
    for (const Part& p : *parts) c.literal += p.value;
  }
  return c;
}

// ---- Canonicalising components -----------------------------------------------------------------

R<std::string> canonical_protocol(std::string_view value) {
  // The URL parser itself checks and lower-cases the scheme, on a dummy URL built around it. An
  // empty value is answered first because there would be no scheme to parse.
  if (value.empty()) return std::string();
  auto url = parse(std::string(value) + "://dummy.test");
  if (!url) return type_error("invalid protocol '" + std::string(value) + "'");
  return url->scheme;
}

// Serves both username and password, and can't fail.
R<std::string> canonical_username(std::string_view value) {
  return percent_encode(value, EncodeSet::Userinfo);
}

// Parses the text as the host of an https record, so that the host rules for special schemes
// apply. It also receives fragments of a host, since the parser encodes the literal text between
// groups piece by piece.
R<std::string> canonical_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.scheme = "https";
  if (!parse_into(value, dummy, Component::Hostname))
    return type_error("invalid hostname '" + std::string(value) + "'");
  return dummy.hostname();
}

// The text may be just a piece of an address, with groups in between, so it is checked character
// by character and not parsed as a whole. Hex letters are lower-cased: "[::AB]" becomes "[::ab]".
R<std::string> canonical_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':')
      return type_error("invalid IPv6 hostname '" + std::string(value) + "'");
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return out;
}

// With a protocol given, its default port comes back empty, as in the URL record: "443" with
// "https" gives "". Without one the number is kept, and UrlPattern::compile handles the default
// itself.
R<std::string> canonical_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Url dummy;
  if (protocol) dummy.scheme = std::string(*protocol);
  if (!parse_into(value, dummy, Component::Port))
    return type_error("invalid port '" + std::string(value) + "'");
  return dummy.port();
}

R<std::string> canonical_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  bool leading_slash = value[0] == '/';
  // A piece without a leading slash is parsed behind "/-" and the two characters are removed
  // afterwards. The '-' keeps a piece such as "." from being a dot segment of its own, which the
  // parser would drop: "/-." survives and gives back ".".
  std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  Url dummy;
  if (!parse_into(modified, dummy, Component::PathStart))
    return type_error("invalid pathname '" + std::string(value) + "'");
  std::string out = dummy.pathname();
  if (!leading_slash) out.erase(0, 2);
  return out;
}

R<std::string> canonical_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  // The record has to say that its path is opaque before the text is parsed into it; the result is
  // then a single string and not a list of segments.
  dummy.opaque_path = true;
  if (!parse_into(value, dummy, Component::OpaquePath))
    return type_error("invalid pathname '" + std::string(value) + "'");
  return dummy.opaque;
}

R<std::string> canonical_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.query = "";
  if (!parse_into(value, dummy, Component::Query))
    return type_error("invalid search '" + std::string(value) + "'");
  return dummy.query.value_or("");
}

R<std::string> canonical_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.fragment = "";
  if (!parse_into(value, dummy, Component::Fragment))
    return type_error("invalid hash '" + std::string(value) + "'");
  return dummy.fragment.value_or("");
}

const char* const kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

// Asks whether the protocol pattern can match at least one special scheme, and not whether it is
// one. "http{s}?" and "*" both qualify, so their pathnames are handled as hierarchical paths.
bool matches_special_scheme(const UrlPattern::Component& protocol) {
  return std::any_of(std::begin(kSpecialSchemes), std::end(kSpecialSchemes),
                     [&](const char* s) { return protocol.regex.test(s); });
}

const Options kDefaultOptions{"", "", false};
// A named group in a hostname ends at a dot, so ":sub.a.test" matches "x.a.test" but not
// "x.y.a.test". The dot isn't a prefix, so it stays when the group is optional.
const Options kHostnameOptions{".", "", false};
// The slash both ends a segment and belongs to the group that follows it, which lets "/a/:id?"
// match "/a" as well.
const Options kPathnameOptions{"/", "/", false};

// ---- Processing a pattern or input dictionary ---------------------------------------------------

enum class InitType { Pattern, Url };

// A pattern may also start with an escaped or grouped slash, "\/" or "{/", and still be absolute.
// In a URL those characters have no such meaning.
bool is_absolute_pathname(std::string_view s, InitType type) {
  if (s.empty()) return false;
  if (s[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (s.size() < 2) return false;
  return (s[0] == '\\' || s[0] == '{') && s[1] == '/';
}

// Fills in a set of components from the base URL and then from the caller's own values. For a
// pattern the given values are kept as written, since they still contain syntax; for a URL to
// match they are brought into canonical form, and a bad value is an error.
R<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  if (type == InitType::Url) {
    // Gives all eight components a value, so exec can dereference them without a check. For
    // patterns they stay absent, and compile later turns them into "*".
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }
  // Text from the base URL is literal, so in a pattern its syntax characters have to be escaped.
  auto base_string = [&](std::string_view s) {
    return type == InitType::Pattern ? escape_pattern(s) : std::string(s);
  };
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return type_error("invalid base URL '" + *init.base_url + "'");
    base = std::move(*parsed);
    if (!init.protocol) result.protocol = base_string(base->scheme);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username)
      result.username = base_string(base->user);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password)
      result.password = base_string(base->pass);
    if (!init.protocol && !init.hostname) result.hostname = base_string(base->hostname());
    if (!init.protocol && !init.hostname && !init.port) result.port = base->port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = base_string(base->pathname());
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = base_string(base->query.value_or(""));
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash)
      result.hash = base_string(base->fragment.value_or(""));
  }
  const bool pattern = type == InitType::Pattern;
  auto process = [&](const std::optional<std::string>& in, std::optional<std::string>& out,
                     auto canonical) -> R<bool> {
    // An absent value leaves in place what the base or the defaults have put there.
    if (!in) return true;
    if (pattern) {
      out = *in;
      return true;
    }
    auto c = canonical(*in);
    if (!c) return unexpected(c.error());
    out = *c;
    return true;
  };
  // A component as given, without the delimiter that may stand before or after it.
  auto without = [](std::optional<std::string> v, char mark, bool leading) {
    if (!v || v->empty()) return v;
    if (leading && v->front() == mark) v->erase(0, 1);
    if (!leading && v->back() == mark) v->pop_back();
    return v;
  };
  // Protocol goes first because the port and pathname steps below read result.protocol, which may
  // also have come from the base.
  if (auto r = process(without(init.protocol, ':', false), result.protocol, canonical_protocol); !r)
    return unexpected(r.error());
  if (auto r = process(init.username, result.username, canonical_username); !r)
    return unexpected(r.error());
  if (auto r = process(init.password, result.password, canonical_username); !r)
    return unexpected(r.error());
  if (auto r = process(init.hostname, result.hostname, canonical_hostname); !r)
    return unexpected(r.error());
  std::string protocol = result.protocol.value_or("");
  if (auto r = process(init.port, result.port,
                       [&](std::string_view v) {
                         return canonical_port(
                             v, result.protocol ? std::optional<std::string_view>(*result.protocol)
                                                : std::nullopt);
                       });
      !r)
    return unexpected(r.error());
  if (init.pathname) {
    std::string path = *init.pathname;
    // Resolves a relative path against the base path's directory: base "/a/b" and path "c" have
    // the last slash at position 2, which gives "/a/" + "c" = "/a/c". An opaque base path has no
    // directory to resolve against.
    if (base && !base->opaque_path && !is_absolute_pathname(path, type)) {
      std::string base_path = base_string(base->pathname());
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos) path = base_path.substr(0, slash + 1) + path;
    }
    if (pattern) {
      result.pathname = path;
    } else {
      // With no protocol the path is treated as for a special scheme.
      auto c = (protocol.empty() || is_special_scheme(protocol)) ? canonical_pathname(path)
                                                                 : canonical_opaque_pathname(path);
      if (!c) return unexpected(c.error());
      result.pathname = *c;
    }
  }
  if (auto r = process(without(init.search, '?', true), result.search, canonical_search); !r)
    return unexpected(r.error());
  if (auto r = process(without(init.hash, '#', true), result.hash, canonical_hash); !r)
    return unexpected(r.error());
  return result;
}

// ---- The constructor string parser ------------------------------------------------------------

class ConstructorParser {
 public:
  // The order matters: change_state compares states to see which components lie between the old
  // state and the new one.
  enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done
  };

  // The tokens have to come from this very input, since component_string cuts it at their byte
  // offsets.
  ConstructorParser(std::string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  R<UrlPatternInit> parse() {
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        // No ':' was found, so the pattern is relative. Its first character decides whether it is
        // a hash, a search or a path; the path is entered with a skip of 0, as its first character
        // belongs to it.
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          index_ += increment_;
          continue;
        }
        if (state_ == State::Authority) {
          rewind();
          state_ = State::Hostname;
          index_ += increment_;
          continue;
        }
        // Moving to Done stores the last open component.
        change_state(State::Done, 0);
        break;
      }
      // Everything inside braces is passed over, so a delimiter there does not split the string.
      // The closing brace itself goes on to the switch, where it matches no delimiter.
      if (tokens_[index_].type == TokenType::Open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::Close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case State::Init:
          if (is_char(index_, ":")) {
            rewind();
            state_ = State::Protocol;
          }
          break;
        case State::Protocol:
          if (is_char(index_, ":")) {
            // Has to run before change_state, since it reads the protocol text between
            // component_start_ and index_.
            if (auto r = compute_special_flag(); !r) return unexpected(r.error());
            State next = State::Pathname;
            std::size_t skip = 1;
            // Skips all three tokens of "://". A special scheme has an authority even without the
            // slashes; otherwise the rest is a path, so "data\:x" gives protocol "data" and
            // pathname "x".
            if (is_char(index_ + 1, "/") && is_char(index_ + 2, "/")) {
              next = State::Authority;
              skip = 3;
            } else if (special_) {
              next = State::Authority;
            }
            change_state(next, skip);
          }
          break;
        case State::Authority:
          // An '@' shows that credentials come first. Either way the text is read again from its
          // start, as Username or as Hostname.
          if (is_char(index_, "@")) {
            rewind();
            state_ = State::Username;
          } else if (is_char(index_, "/") || is_search_prefix() || is_hash_prefix()) {
            rewind();
            state_ = State::Hostname;
          }
          break;
        case State::Username:
          if (is_char(index_, ":")) {
            change_state(State::Password, 1);
          } else if (is_char(index_, "@")) {
            change_state(State::Hostname, 1);
          }
          break;
        case State::Password:
          if (is_char(index_, "@")) change_state(State::Hostname, 1);
          break;
        case State::Hostname:
          // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one
          // starts the port.
          if (is_char(index_, "[")) {
            ++bracket_depth_;
          } else if (is_char(index_, "]")) {
            --bracket_depth_;
          } else if (is_char(index_, ":") && bracket_depth_ == 0) {
            change_state(State::Port, 1);
          } else if (is_char(index_, "/")) {
            // The slash is part of the pathname, so nothing is skipped, unlike '?' and '#', which
            // are dropped.
            change_state(State::Pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Port:
          if (is_char(index_, "/")) {
            change_state(State::Pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Pathname:
          if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Search:
          if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      index_ += increment_;
    }
    // A hostname without a port means the default port. Left absent, the port would become "*" and
    // match any port.
    if (result_.hostname && !result_.port) result_.port = "";
    return result_;
  }

 private:
  // Lets the code look ahead past the end: it gets the End token, which is no delimiter.
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool is_char(std::size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    if (t.value != value) return false;
    // InvalidChar counts because a ':' with no name after it has that type. A Name or Regexp with
    // the same text does not count, being pattern syntax.
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }
  // The tokenizer makes a bare '?' a modifier, so the token before it decides. After a name,
  // expression, wildcard or closing brace it modifies that; otherwise it starts the search. "/a?b"
  // is split, "/:id?b" is not, and an escaped "\?" always starts the search.
  bool is_search_prefix() const {
    if (is_char(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    TokenType prev = safe_token(index_ - 1).type;
    return !(prev == TokenType::Name || prev == TokenType::Regexp || prev == TokenType::Close ||
             prev == TokenType::Asterisk);
  }
  bool is_hash_prefix() const { return is_char(index_, "#"); }
  void rewind() {
    index_ = component_start_;
    // The main loop adds increment_ after each step, so 0 makes it look at the token just set.
    increment_ = 0;
  }
  // Cuts the raw input rather than joining token values, so backslashes, colons and parentheses
  // survive for the component's own compilation.
  std::string component_string() const {
    const Token& token = tokens_[index_];
    std::size_t start = safe_token(component_start_).index;
    return input_.substr(start, token.index - start);
  }
  // Init, Authority and Done hold no component and give a null pointer.
  std::optional<std::string>* field(State s) {
    switch (s) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }
  // Stores the component just finished, fills in those that were skipped over, and starts the next
  // one after the delimiter. Storing comes first because it needs the old component_start_ and
  // index_.
  void change_state(State next, std::size_t skip) {
    if (auto* f = field(state_)) *f = component_string();
    auto before = [&](State limit) { return static_cast<int>(state_) <= static_cast<int>(limit); };
    if (state_ != State::Init && next != State::Done) {
      if (state_ >= State::Protocol && before(State::Password) &&
          (next == State::Port || next == State::Pathname || next == State::Search ||
           next == State::Hash) &&
          !result_.hostname)
        result_.hostname = "";
      if (state_ >= State::Protocol && before(State::Port) &&
          (next == State::Search || next == State::Hash) && !result_.pathname)
        result_.pathname = special_ ? "/" : "";
      if (state_ >= State::Protocol && before(State::Pathname) && next == State::Hash &&
          !result_.search)
        result_.search = "";
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }
  R<bool> compute_special_flag() {
    auto protocol = compile_component(component_string(), canonical_protocol, kDefaultOptions);
    if (!protocol) return unexpected(protocol.error());
    special_ = matches_special_scheme(*protocol);
    return true;
  }

  std::string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  // Both positions count tokens, not bytes.
  std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
  int group_depth_ = 0, bracket_depth_ = 0;
  bool special_ = false;
  State state_ = State::Init;
};

// A literal bracket may stand bare, in braces or escaped, so "[", "{[" and "\[" are all
// recognised.
bool is_ipv6_pattern(std::string_view s) {
  if (s.size() < 2) return false;
  return s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '[');
}

}  // namespace

Result<UrlPatternInit, std::string> parse_constructor_string(std::string_view input) {
  // Sanitised before tokenizing, so the byte offsets in the tokens fit the text that is later cut
  // up.
  std::string text = text::utf8_sanitize(input);
  auto tokens = tokenize(text, false);
  if (!tokens) return unexpected(tokens.error());
  return ConstructorParser(text, std::move(*tokens)).parse();
}

Result<UrlPatternInit, std::string> parse_constructor_string(std::string_view input,
                                                             std::optional<std::string_view> base) {
  auto init = parse_constructor_string(input);
  if (!init) return init;
  // The base is only recorded here; process_init parses it and reports a bad one.
  if (base) init->base_url = text::utf8_sanitize(*base);
  return init;
}

// A null result means that there is no such group; a pointer to an empty optional means that the
// group exists but took no part in the match. The pointer refers into this object.
const std::optional<std::string>* ComponentMatch::group(std::string_view name) const {
  for (const auto& [n, v] : groups) {
    if (n == name) return &v;
  }
  return nullptr;
}

Result<UrlPattern, std::string> UrlPattern::compile(std::string_view constructor_string,
                                                    std::optional<std::string_view> base,
                                                    bool ignore_case) {
  auto init = parse_constructor_string(constructor_string, base);
  if (!init) return unexpected(init.error());
  // Without this check the missing protocol would become "*", and a bare path would match on any
  // site.
  if (!base && !init->protocol) return type_error("a relative pattern needs a base URL");
  return compile(*init, ignore_case);
}

Result<UrlPattern, std::string> UrlPattern::compile(const UrlPatternInit& raw_init,
                                                    bool ignore_case) {
  UrlPatternInit init = raw_init;
  for (auto* f : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                  &init.pathname, &init.search, &init.hash, &init.base_url}) {
    if (*f) *f = text::utf8_sanitize(**f);
  }
  auto processed = process_init(init, InitType::Pattern);
  if (!processed) return unexpected(processed.error());
  UrlPatternInit& p = *processed;
  for (auto* f : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                  &p.search, &p.hash}) {
    if (!*f) *f = "*";
  }
  // A URL reports its default port as empty, so "https" with "443" has to become an empty port
  // pattern to match. This compares literal text, so a protocol pattern such as "http{s}?" keeps
  // its port as written.
  if (is_special_scheme(*p.protocol) && default_port(*p.protocol) &&
      *p.port == std::to_string(*default_port(*p.protocol)))
    p.port = "";

  UrlPattern out;
  // Stores one component or passes on its error. Each later step runs only while r holds a
  // success, so the first error is the one returned.
  auto set = [&](std::size_t i, R<Component> c) -> R<bool> {
    if (!c) return unexpected(c.error());
    out.components_[i] = std::move(*c);
    return true;
  };
  Options with_case = kDefaultOptions;
  // Ignoring case applies to pathname, search and hash only; the other components use the fixed
  // options.
  with_case.ignore_case = ignore_case;
  Options path_options = kPathnameOptions;
  path_options.ignore_case = ignore_case;

  R<bool> r = set(0, compile_component(*p.protocol, canonical_protocol, kDefaultOptions));
  if (r) r = set(1, compile_component(*p.username, canonical_username, kDefaultOptions));
  if (r) r = set(2, compile_component(*p.password, canonical_username, kDefaultOptions));
  if (r) {
    Encoder host_encoder = is_ipv6_pattern(*p.hostname) ? Encoder(canonical_ipv6_hostname)
                                                        : Encoder(canonical_hostname);
    r = set(3, compile_component(*p.hostname, host_encoder, kHostnameOptions));
  }
  if (r) {
    r = set(4, compile_component(
                   *p.port, [](std::string_view v) { return canonical_port(v, std::nullopt); },
                   kDefaultOptions));
  }
  if (r) {
    // Needs component 0 to be compiled already. If the protocol can't match a special scheme, the
    // pathname is treated as one opaque string, so its groups do not stop at slashes.
    if (matches_special_scheme(out.components_[0])) {
      r = set(5, compile_component(*p.pathname, canonical_pathname, path_options));
    } else {
      r = set(5, compile_component(*p.pathname, canonical_opaque_pathname, with_case));
    }
  }
  if (r) r = set(6, compile_component(*p.search, canonical_search, with_case));
  if (r) r = set(7, compile_component(*p.hash, canonical_hash, with_case));
  if (!r) return unexpected(r.error());
  return out;
}

UrlPatternInit UrlPattern::components() const {
  UrlPatternInit init;
  init.protocol = protocol();
  init.username = username();
  init.password = password();
  init.hostname = hostname();
  init.port = port();
  init.pathname = pathname();
  init.search = search();
  init.hash = hash();
  return init;
}

bool UrlPattern::has_regexp_groups() const {
  return std::any_of(components_.begin(), components_.end(),
                     [](const Component& c) { return c.has_regexp_groups; });
}

// Expects the values in component order and canonical form. All eight have to match, and the
// groups gathered up to the first failure are thrown away.
std::optional<MatchResult> UrlPattern::match(const std::array<std::string, 8>& values) const {
  MatchResult result;
  ComponentMatch* outs[8] = {&result.protocol, &result.username, &result.password, &result.hostname,
                             &result.port,     &result.pathname, &result.search,   &result.hash};
  for (std::size_t i = 0; i < 8; ++i) {
    const Component& c = components_[i];
    auto caps = c.regex.exec(values[i]);
    if (!caps) return std::nullopt;
    outs[i]->input = values[i];
    for (std::size_t g = 0; g < c.names.size(); ++g) {
      std::optional<std::string> value;
      // Capture 0 is the whole match, so group g is found at g + 1. A group that took no part,
      // such as a missing optional segment, is still listed, with no value.
      if (g + 1 < caps->size() && (*caps)[g + 1]) {
        auto [b, e] = *(*caps)[g + 1];
        value = values[i].substr(b, e - b);
      }
      outs[i]->groups.emplace_back(c.names[g], std::move(value));
    }
  }
  return result;
}

// Gives a yes or no without collecting groups, which lets it use the simple shapes set by
// compile_component.
bool UrlPattern::matches(const std::array<std::string_view, 8>& values) const {
  for (std::size_t i = 0; i < 8; ++i) {
    const Component& c = components_[i];
    switch (c.shape) {
      case Component::Shape::Anything:
        continue;
      case Component::Shape::Prefix:
        // A value shorter than the literal gives a shorter piece and so compares unequal.
        if (values[i].substr(0, c.literal.size()) != c.literal) return false;
        continue;
      case Component::Shape::Literal:
        if (values[i] != c.literal) return false;
        continue;
      case Component::Shape::Regex:
        if (!c.regex.test(values[i])) return false;
        continue;
    }
  }
  return true;
}

bool UrlPattern::test(const Url& url) const {
  // These getters return new strings, and matches() takes views, so the strings are kept in locals
  // until the call is over.
  const std::string hostname = url.hostname();
  const std::string port = url.port();
  const std::string pathname = url.pathname();
  return matches({url.scheme, url.user, url.pass, hostname, port, pathname,
                  url.query ? std::string_view(*url.query) : std::string_view(),
                  url.fragment ? std::string_view(*url.fragment) : std::string_view()});
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  std::optional<Url> base_url;
  if (base) {
    auto b = parse(*base);
    // An unparsable base or input counts as no match and is not reported as an error.
    if (!b) return false;
    base_url = std::move(*b);
  }
  auto url = parse(input, base_url ? &*base_url : nullptr);
  return url && test(*url);
}

std::optional<MatchResult> UrlPattern::exec(const Url& url) const {
  return match({url.scheme, url.user, url.pass, url.hostname(), url.port(), url.pathname(),
                url.query.value_or(""), url.fragment.value_or("")});
}

std::optional<MatchResult> UrlPattern::exec(std::string_view input,
                                            std::optional<std::string_view> base) const {
  std::optional<Url> base_url;
  if (base) {
    auto b = parse(*base);
    if (!b) return std::nullopt;
    base_url = std::move(*b);
  }
  auto url = parse(input, base_url ? &*base_url : nullptr);
  if (!url) return std::nullopt;
  return exec(*url);
}

std::optional<MatchResult> UrlPattern::exec(const UrlPatternInit& input) const {
  UrlPatternInit init = input;
  for (auto* f : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                  &init.pathname, &init.search, &init.hash, &init.base_url}) {
    if (*f) *f = text::utf8_sanitize(**f);
  }
  auto p = process_init(init, InitType::Url);
  if (!p) return std::nullopt;
  // Dereferencing is fine because the Url mode of process_init gives all eight components a value.
  // Values it rejects, such as an invalid port, count as no match.
  return match({*p->protocol, *p->username, *p->password, *p->hostname, *p->port, *p->pathname,
                *p->search, *p->hash});
}

}  // namespace veloran::url
