#include "core/url/urlpattern.hpp"

#include <algorithm>
#include <functional>
#include <limits>

namespace veloran::url {

// =============================================================================================
// Regular expressions
// =============================================================================================

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr std::size_t kMaxProgram = 20000;
constexpr int kMaxNesting = 200;

// Decodes the code point starting at byte i of valid UTF-8; returns it and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = b0 >= 0xf0 ? 4 : b0 >= 0xe0 ? 3 : 2;
  if (i + len > s.size()) return {0xFFFD, 1};
  char32_t cp = b0 & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return {cp, len};
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, len] = decode_at(s, i);
    out += cp;
    i += len;
  }
  return out;
}

// A set of code points as sorted, disjoint, non-adjacent closed ranges.
struct CharSet {
  std::vector<std::pair<char32_t, char32_t>> ranges;

  static CharSet of(char32_t lo, char32_t hi) { return CharSet{{{lo, hi}}}; }

  void add(char32_t lo, char32_t hi) {
    ranges.emplace_back(lo, hi);
    normalize();
  }
  void add(const CharSet& other) {
    ranges.insert(ranges.end(), other.ranges.begin(), other.ranges.end());
    normalize();
  }
  void normalize() {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (auto r : ranges) {
      if (!merged.empty() && r.first <= merged.back().second + 1) {
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges = std::move(merged);
  }
  CharSet complement() const {
    CharSet out;
    char32_t next = 0;
    for (auto [lo, hi] : ranges) {
      if (lo > next) out.ranges.emplace_back(next, lo - 1);
      next = hi + 1;
    }
    if (next <= kMaxCodePoint) out.ranges.emplace_back(next, kMaxCodePoint);
    return out;
  }
  CharSet intersect(const CharSet& other) const {
    CharSet out;
    for (auto [a, b] : ranges) {
      for (auto [c, d] : other.ranges) {
        char32_t lo = std::max(a, c), hi = std::min(b, d);
        if (lo <= hi) out.ranges.emplace_back(lo, hi);
      }
    }
    out.normalize();
    return out;
  }
  CharSet subtract(const CharSet& other) const { return intersect(other.complement()); }
  bool contains(char32_t c) const {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t v, const auto& r) { return v < r.first; });
    return it != ranges.begin() && std::prev(it)->second >= c;
  }
};

// Simple one-to-one case mappings of the common alphabets, used for case-insensitive matching.
char32_t simple_lower(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    bool odd_is_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_is_upper ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
  }
  return c;
}

char32_t simple_upper(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
    return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (c > 0x100 && c <= 0x17F && simple_lower(c - 1) == c) return c - 1;
  return c;
}

bool is_word_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

CharSet digit_set() { return CharSet::of('0', '9'); }
CharSet word_set() {
  CharSet s;
  s.ranges = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  return s;
}
CharSet space_set() {
  CharSet s;
  s.ranges = {{'\t', '\r'},     {' ', ' '},       {0xA0, 0xA0},     {0x1680, 0x1680},
              {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
              {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
  return s;
}

struct Node {
  enum Kind {
    Empty,
    Set,
    Any,
    Concat,
    Alt,
    Repeat,
    Group,
    Begin,
    End,
    WordBoundary,
    NotWordBoundary
  };
  Kind kind = Empty;
  int set = -1;          // Set: index into the set table
  int capture = -1;      // Group: capture index, -1 for a non-capturing group
  int min = 0, max = 0;  // Repeat: max -1 is unbounded
  bool greedy = true;
  std::vector<Node> children;
};

// Mark, Check and Reset give repetition its JavaScript meaning: an optional iteration that
// consumes nothing is not taken, and each iteration starts with its groups unset.
enum class Op : unsigned char {
  Set,
  Any,
  Split,
  Jmp,
  Save,
  Begin,
  End,
  WordB,
  NotWordB,
  Mark,
  Check,
  Reset,
  Match
};

struct Inst {
  Op op;
  int x = 0;  // Set: set index; Split/Jmp: first target; Save/Mark/Check: slot; Reset: first slot
  int y = 0;  // Split: second (lower priority) target; Reset: end slot
};

bool nullable(const Node& n) {
  switch (n.kind) {
    case Node::Set:
    case Node::Any:
      return false;
    case Node::Concat:
      return std::all_of(n.children.begin(), n.children.end(), nullable);
    case Node::Alt:
      return std::any_of(n.children.begin(), n.children.end(), nullable);
    case Node::Repeat:
      return n.min == 0 || nullable(n.children[0]);
    case Node::Group:
      return nullable(n.children[0]);
    default:
      return true;
  }
}

// The range [first, last] of capture indices inside n, or first > last when there are none.
void capture_range(const Node& n, int& first, int& last) {
  if (n.kind == Node::Group && n.capture >= 0) {
    first = std::min(first, n.capture);
    last = std::max(last, n.capture);
  }
  for (const auto& c : n.children) capture_range(c, first, last);
}

}  // namespace

struct Regex::Program {
  std::vector<Inst> code;
  std::vector<CharSet> sets;
  std::vector<bool> set_negated;
  int groups = 0;     // not counting group 0
  int registers = 0;  // progress marks used by Mark/Check, stored after the capture slots
  bool ignore_case = false;

  bool matches_set(int index, char32_t c) const {
    const CharSet& s = sets[index];
    bool found = s.contains(c);
    if (!found && ignore_case) found = s.contains(simple_lower(c)) || s.contains(simple_upper(c));
    return found != set_negated[index];
  }
};

namespace {

class RegexParser {
 public:
  RegexParser(std::u32string src, Regex::Program& prog) : s_(std::move(src)), prog_(prog) {}

  std::optional<Node> parse() {
    Node n = disjunction(0);
    if (!error_.empty()) return std::nullopt;
    if (i_ < s_.size()) {
      fail("unmatched ')'");
      return std::nullopt;
    }
    return n;
  }
  const std::string& error() const { return error_; }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char32_t peek(std::size_t ahead = 0) const {
    return i_ + ahead < s_.size() ? s_[i_ + ahead] : char32_t(0xFFFFFFFF);
  }
  bool eat(char32_t c) {
    if (peek() == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    i_ = s_.size();
  }
  int add_set(CharSet set, bool negated = false) {
    prog_.sets.push_back(std::move(set));
    prog_.set_negated.push_back(negated);
    return static_cast<int>(prog_.sets.size() - 1);
  }
  Node set_node(CharSet set, bool negated = false) {
    Node n;
    n.kind = Node::Set;
    n.set = add_set(std::move(set), negated);
    return n;
  }

  Node disjunction(int depth) {
    if (depth > kMaxNesting) {
      fail("regular expression nested too deeply");
      return {};
    }
    Node alt;
    alt.kind = Node::Alt;
    alt.children.push_back(alternative(depth));
    while (error_.empty() && eat('|')) alt.children.push_back(alternative(depth));
    if (alt.children.size() == 1) return std::move(alt.children[0]);
    return alt;
  }

  Node alternative(int depth) {
    Node seq;
    seq.kind = Node::Concat;
    while (error_.empty() && !at_end() && peek() != '|' && peek() != ')') {
      seq.children.push_back(term(depth));
    }
    return seq;
  }

  Node term(int depth) {
    char32_t c = peek();
    Node atom;
    bool quantifiable = true;
    if (c == '^' || c == '$') {
      ++i_;
      atom.kind = c == '^' ? Node::Begin : Node::End;
      quantifiable = false;
    } else if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      atom.kind = peek(1) == 'b' ? Node::WordBoundary : Node::NotWordBoundary;
      i_ += 2;
      quantifiable = false;
    } else if (c == '(') {
      ++i_;
      atom.kind = Node::Group;
      if (eat('?')) {
        if (eat(':')) {
          // non-capturing
        } else if (peek() == '=' || peek() == '!' ||
                   (peek() == '<' && (peek(1) == '=' || peek(1) == '!'))) {
          fail("lookahead and lookbehind are not supported");
          return {};
        } else if (eat('<')) {
          std::size_t start = i_;
          while (!at_end() && peek() != '>') ++i_;
          if (!eat('>') || i_ - 1 == start) {
            fail("invalid capture group name");
            return {};
          }
          atom.capture = ++prog_.groups;
        } else {
          fail("invalid group");
          return {};
        }
      } else {
        atom.capture = ++prog_.groups;
      }
      atom.children.push_back(disjunction(depth + 1));
      if (!eat(')')) {
        fail("unterminated group");
        return {};
      }
    } else if (c == '.') {
      ++i_;
      atom.kind = Node::Any;
    } else if (c == '[') {
      ++i_;
      bool negated = eat('^');
      CharSet set = class_contents(depth + 1);
      if (!eat(']')) {
        fail("unterminated character class");
        return {};
      }
      atom = set_node(std::move(set), negated);
    } else if (c == '\\') {
      ++i_;
      atom = atom_escape();
    } else if (c == '*' || c == '+' || c == '?' || c == '{') {
      fail("nothing to repeat");
      return {};
    } else if (c == ']' || c == '}') {
      fail("lone quantifier brackets");
      return {};
    } else {
      ++i_;
      atom = set_node(CharSet::of(c, c));
    }
    if (!error_.empty()) return {};

    int min = -1, max = -1;
    c = peek();
    if (c == '*') {
      min = 0;
      max = -1;
      ++i_;
    } else if (c == '+') {
      min = 1;
      max = -1;
      ++i_;
    } else if (c == '?') {
      min = 0;
      max = 1;
      ++i_;
    } else if (c == '{') {
      ++i_;
      auto number = [&]() -> long {
        if (!(peek() >= '0' && peek() <= '9')) return -1;
        long v = 0;
        while (peek() >= '0' && peek() <= '9') {
          v = std::min<long>(v * 10 + (peek() - '0'), 1L << 30);
          ++i_;
        }
        return v;
      };
      long lo = number(), hi = lo;
      if (lo < 0) {
        fail("incomplete quantifier");
        return {};
      }
      bool bad = false;
      if (eat(',')) {
        hi = peek() == '}' ? -1 : number();
        bad = hi == -1 && peek() != '}';
      }
      if (bad || !eat('}') || (hi != -1 && hi < lo)) {
        fail("incomplete quantifier");
        return {};
      }
      if (lo > Regex::kMaxRepeat || hi > Regex::kMaxRepeat) {
        fail("repetition count too large");
        return {};
      }
      min = static_cast<int>(lo);
      max = static_cast<int>(hi);
    } else {
      return atom;
    }
    if (!quantifiable) {
      fail("nothing to repeat");
      return {};
    }
    Node rep;
    rep.kind = Node::Repeat;
    rep.min = min;
    rep.max = max;
    rep.greedy = !eat('?');
    rep.children.push_back(std::move(atom));
    return rep;
  }

  // Reads an escape usable both inside and outside classes; returns nothing and fails on error.
  std::optional<char32_t> character_escape(bool in_class) {
    char32_t c = peek();
    ++i_;
    switch (c) {
      case 'f':
        return 0x0C;
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'v':
        return 0x0B;
      case 'c': {
        char32_t l = peek();
        if ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')) {
          ++i_;
          return l % 32;
        }
        break;
      }
      case '0':
        if (!(peek() >= '0' && peek() <= '9')) return 0;
        break;
      case 'x': {
        auto h = hex_digits(2);
        if (h) return *h;
        break;
      }
      case 'u': {
        if (eat('{')) {
          char32_t v = 0;
          std::size_t digits = 0;
          while (hex(peek()) >= 0) {
            v = v * 16 + hex(peek());
            ++i_;
            if (++digits > 8 || v > kMaxCodePoint) break;
          }
          if (digits > 0 && v <= kMaxCodePoint && eat('}')) return v;
          break;
        }
        auto h = hex_digits(4);
        if (!h) break;
        if (*h >= 0xD800 && *h <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
          std::size_t save = i_;
          i_ += 2;
          auto lo = hex_digits(4);
          if (lo && *lo >= 0xDC00 && *lo <= 0xDFFF)
            return 0x10000 + ((*h - 0xD800) << 10) + (*lo - 0xDC00);
          i_ = save;
        }
        return *h;
      }
      default:
        if (std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos) return c;
        if (in_class && std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos)
          return c;
        if (c == 'b' && in_class) return 0x08;
        break;
    }
    if (c >= '1' && c <= '9') {
      fail("backreferences are not supported");
    } else if (c == 'k') {
      fail("named backreferences are not supported");
    } else if (c == 'p' || c == 'P') {
      fail("Unicode property escapes are not supported");
    } else {
      fail("invalid escape");
    }
    return std::nullopt;
  }

  static int hex(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  }
  std::optional<char32_t> hex_digits(int count) {
    char32_t v = 0;
    for (int k = 0; k < count; ++k) {
      int d = hex(peek(k));
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    i_ += count;
    return v;
  }

  // \d \D \s \S \w \W; i_ is at the letter.
  std::optional<CharSet> class_escape() {
    switch (peek()) {
      case 'd':
        ++i_;
        return digit_set();
      case 'D':
        ++i_;
        return digit_set().complement();
      case 's':
        ++i_;
        return space_set();
      case 'S':
        ++i_;
        return space_set().complement();
      case 'w':
        ++i_;
        return word_set();
      case 'W':
        ++i_;
        return word_set().complement();
      default:
        return std::nullopt;
    }
  }

  Node atom_escape() {
    if (at_end()) {
      fail("\\ at end of pattern");
      return {};
    }
    if (auto set = class_escape()) return set_node(std::move(*set));
    auto c = character_escape(false);
    if (!c) return {};
    return set_node(CharSet::of(*c, *c));
  }

  // One operand of a class: a nested class, a class escape or a single character. single is
  // set when it was a single character, which may start a range.
  std::optional<CharSet> class_operand(int depth, std::optional<char32_t>& single) {
    single.reset();
    char32_t c = peek();
    if (at_end()) {
      fail("unterminated character class");
      return std::nullopt;
    }
    if (c == '[') {
      if (depth > kMaxNesting) {
        fail("character class nested too deeply");
        return std::nullopt;
      }
      ++i_;
      bool negated = eat('^');
      CharSet inner = class_contents(depth + 1);
      if (!eat(']')) {
        fail("unterminated character class");
        return std::nullopt;
      }
      return negated ? inner.complement() : inner;
    }
    if (c == '\\') {
      ++i_;
      if (at_end()) {
        fail("\\ at end of pattern");
        return std::nullopt;
      }
      if (auto set = class_escape()) return set;
      if (peek() == 'q') {
        fail("class string disjunctions are not supported");
        return std::nullopt;
      }
      auto ch = character_escape(true);
      if (!ch) return std::nullopt;
      single = *ch;
      return CharSet::of(*ch, *ch);
    }
    if (std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos) {
      fail("invalid character in class");
      return std::nullopt;
    }
    if (peek(1) == c &&
        std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos) {
      fail("invalid set operation in class");
      return std::nullopt;
    }
    ++i_;
    single = c;
    return CharSet::of(c, c);
  }

  CharSet class_contents(int depth) {
    CharSet result;
    if (peek() == ']') return result;
    std::optional<char32_t> single;
    auto first = class_operand(depth, single);
    if (!first) return result;
    auto is_op = [&](char32_t op) { return peek() == op && peek(1) == op; };
    if (is_op('&') || is_op('-')) {
      char32_t op = peek();
      result = *first;
      while (error_.empty() && is_op(op)) {
        i_ += 2;
        auto next = class_operand(depth, single);
        if (!next) return result;
        result = op == '&' ? result.intersect(*next) : result.subtract(*next);
      }
      if (error_.empty() && peek() != ']') fail("mixed set operations in class");
      return result;
    }
    auto add_operand = [&](CharSet operand) {
      if (single && peek() == '-' && peek(1) != '-') {
        char32_t lo = *single;
        ++i_;
        std::optional<char32_t> hi;
        if (!class_operand(depth, hi)) return;
        if (!hi || *hi < lo) {
          fail("invalid range in class");
          return;
        }
        result.add(lo, *hi);
        return;
      }
      result.add(operand);
    };
    add_operand(std::move(*first));
    while (error_.empty() && !at_end() && peek() != ']') {
      if (is_op('&') || is_op('-')) {
        fail("mixed set operations in class");
        break;
      }
      auto next = class_operand(depth, single);
      if (!next) break;
      add_operand(std::move(*next));
    }
    return result;
  }

  std::u32string s_;
  std::size_t i_ = 0;
  Regex::Program& prog_;
  std::string error_;
};

class RegexCompiler {
 public:
  explicit RegexCompiler(Regex::Program& prog) : prog_(prog) {}

  bool emit(const Node& n) {
    if (prog_.code.size() > kMaxProgram) return false;
    switch (n.kind) {
      case Node::Empty:
        return true;
      case Node::Set:
        add({Op::Set, n.set});
        return true;
      case Node::Any:
        add({Op::Any});
        return true;
      case Node::Begin:
        add({Op::Begin});
        return true;
      case Node::End:
        add({Op::End});
        return true;
      case Node::WordBoundary:
        add({Op::WordB});
        return true;
      case Node::NotWordBoundary:
        add({Op::NotWordB});
        return true;
      case Node::Concat:
        for (const auto& c : n.children) {
          if (!emit(c)) return false;
        }
        return true;
      case Node::Group:
        if (n.capture >= 0) add({Op::Save, 2 * n.capture});
        if (!emit(n.children[0])) return false;
        if (n.capture >= 0) add({Op::Save, 2 * n.capture + 1});
        return true;
      case Node::Alt: {
        std::vector<std::size_t> jumps;
        for (std::size_t k = 0; k < n.children.size(); ++k) {
          std::size_t split = 0;
          bool last = k + 1 == n.children.size();
          if (!last) split = add({Op::Split});
          if (!emit(n.children[k])) return false;
          if (!last) {
            jumps.push_back(add({Op::Jmp}));
            prog_.code[split].x = static_cast<int>(split + 1);
            prog_.code[split].y = here();
          }
        }
        for (auto j : jumps) prog_.code[j].x = here();
        return true;
      }
      case Node::Repeat: {
        const Node& body = n.children[0];
        int first = std::numeric_limits<int>::max(), last = -1;
        capture_range(body, first, last);
        const bool can_be_empty = nullable(body);
        int mark = can_be_empty ? prog_.registers++ : -1;
        // One iteration; optional ones must make progress.
        auto iteration = [&](bool optional) {
          if (first <= last) add({Op::Reset, 2 * first, 2 * last + 2});
          if (optional && mark >= 0) add({Op::Mark, mark});
          if (!emit(body)) return false;
          if (optional && mark >= 0) add({Op::Check, mark});
          return true;
        };
        for (int k = 0; k < n.min; ++k) {
          if (!iteration(false)) return false;
        }
        if (n.max == -1) {
          std::size_t loop = add({Op::Split});
          if (!iteration(true)) return false;
          add({Op::Jmp, static_cast<int>(loop)});
          set_split(loop, static_cast<int>(loop + 1), here(), n.greedy);
          return true;
        }
        std::vector<std::size_t> splits;
        for (int k = n.min; k < n.max; ++k) {
          splits.push_back(add({Op::Split}));
          if (!iteration(true)) return false;
        }
        for (auto s : splits) set_split(s, static_cast<int>(s + 1), here(), n.greedy);
        return true;
      }
    }
    return false;
  }

  int here() const { return static_cast<int>(prog_.code.size()); }
  std::size_t add(Inst inst) {
    prog_.code.push_back(inst);
    return prog_.code.size() - 1;
  }

 private:
  void set_split(std::size_t at, int body, int out, bool greedy) {
    prog_.code[at].x = greedy ? body : out;
    prog_.code[at].y = greedy ? out : body;
  }

  Regex::Program& prog_;
};

}  // namespace

Result<Regex, std::string> Regex::compile(std::string_view source, bool ignore_case) {
  auto prog = std::make_shared<Program>();
  prog->ignore_case = ignore_case;
  RegexParser parser(to_u32(sanitize_utf8(source)), *prog);
  auto tree = parser.parse();
  if (!tree) return unexpected("Invalid regular expression: " + parser.error());
  RegexCompiler compiler(*prog);
  compiler.add({Op::Save, 0});
  if (!compiler.emit(*tree) || prog->code.size() > kMaxProgram)
    return unexpected(std::string("Invalid regular expression: pattern too large"));
  compiler.add({Op::Save, 1});
  compiler.add({Op::Match});
  Regex r;
  r.program_ = std::move(prog);
  return r;
}

std::size_t Regex::group_count() const {
  return program_ ? static_cast<std::size_t>(program_->groups) : 0;
}

std::size_t Regex::program_size() const { return program_ ? program_->code.size() : 0; }

std::optional<Regex::Captures> Regex::exec(std::string_view input, std::size_t* steps) const {
  if (!program_) return std::nullopt;
  const Program& prog = *program_;
  const std::size_t capture_slots = 2 * (static_cast<std::size_t>(prog.groups) + 1);
  const std::size_t slots = capture_slots + static_cast<std::size_t>(prog.registers);
  const std::size_t size = prog.code.size();
  const Inst* const code = prog.code.data();
  constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
  std::size_t counter = 0;

  // A thread list: program counters in priority order, with a capture array for each.
  struct List {
    std::vector<int> pcs;
    std::vector<std::size_t> caps;
    std::vector<std::size_t> mark;  // generation at which a pc was last added
  };
  List lists[2];
  for (auto& l : lists) {
    l.caps.resize(size * slots);
    l.mark.assign(size, 0);
    l.pcs.reserve(size);
  }
  // A program that starts with ^ can only match at position 0.
  const bool anchored = size > 1 && prog.code[1].op == Op::Begin;
  std::size_t generation = 0;

  struct Frame {
    int pc;
    int restore_slot;  // >= 0: restore this slot to value instead of visiting pc
    std::size_t value;
  };
  std::vector<Frame> stack;
  std::vector<std::size_t> cur(slots, kUnset);
  std::vector<std::size_t> best;
  bool matched = false;

  auto char_before = [&](std::size_t pos) -> std::optional<char32_t> {
    if (pos == 0) return std::nullopt;
    std::size_t i = pos - 1;
    while (i > 0 && (static_cast<unsigned char>(input[i]) & 0xC0) == 0x80) --i;
    return decode_at(input, i).first;
  };
  auto char_at = [&](std::size_t pos) -> std::optional<char32_t> {
    if (pos >= input.size()) return std::nullopt;
    return decode_at(input, pos).first;
  };

  // Adds pc and everything reachable from it without consuming input, depth first so that the
  // list keeps the order a backtracking matcher would try.
  // Every instruction is visited at most once per closure, so this bounds the pending work:
  // two successors per instruction plus the slots it may restore.
  std::size_t stack_bound = 3 * size + 4;
  for (const Inst& in : prog.code) {
    if (in.op == Op::Reset) stack_bound += static_cast<std::size_t>(in.y - in.x);
  }
  stack.resize(stack_bound);
  Frame* const st = stack.data();
  std::size_t top = 0;
  auto add = [&](List& list, int start_pc, const std::size_t* caps, std::size_t pos) {
    Op first = prog.code[start_pc].op;
    if (first == Op::Set || first == Op::Any || first == Op::Match) {
      // The common case of a plain character next: no closure to follow.
      if (list.mark[start_pc] == generation) return;
      list.mark[start_pc] = generation;
      ++counter;
      std::size_t at = list.pcs.size() * slots;
      if (list.caps.size() < at + slots) list.caps.resize(at + slots);
      std::copy(caps, caps + slots, list.caps.begin() + static_cast<std::ptrdiff_t>(at));
      list.pcs.push_back(start_pc);
      return;
    }
    std::copy(caps, caps + slots, cur.begin());
    top = 0;
    std::size_t* const marks = list.mark.data();
    // Only program counters not yet on the list are pushed; restores are always pushed.
    auto visit = [&](int pc) {
      if (marks[pc] != generation) st[top++] = Frame{pc, -1, 0};
    };
    visit(start_pc);
    while (top > 0) {
      const Frame f = st[--top];
      if (f.restore_slot >= 0) {
        cur[f.restore_slot] = f.value;
        continue;
      }
      int pc = f.pc;
      if (marks[pc] == generation) continue;
      marks[pc] = generation;
      ++counter;
      const Inst& in = code[pc];
      switch (in.op) {
        case Op::Jmp:
          visit(in.x);
          break;
        case Op::Split:
          visit(in.y);
          visit(in.x);
          break;
        case Op::Save:
          st[top++] = Frame{0, in.x, cur[in.x]};
          cur[in.x] = pos;
          visit(pc + 1);
          break;
        case Op::Mark: {
          std::size_t slot = capture_slots + static_cast<std::size_t>(in.x);
          st[top++] = Frame{0, static_cast<int>(slot), cur[slot]};
          cur[slot] = pos;
          visit(pc + 1);
          break;
        }
        case Op::Check:
          if (cur[capture_slots + static_cast<std::size_t>(in.x)] != pos) visit(pc + 1);
          break;
        case Op::Reset:
          for (int k = in.x; k < in.y; ++k) {
            st[top++] = Frame{0, k, cur[k]};
            cur[k] = kUnset;
          }
          visit(pc + 1);
          break;
        case Op::Begin:
          if (pos == 0) visit(pc + 1);
          break;
        case Op::End:
          if (pos == input.size()) visit(pc + 1);
          break;
        case Op::WordB:
        case Op::NotWordB: {
          auto a = char_before(pos), b = char_at(pos);
          bool boundary = (a && is_word_char(*a)) != (b && is_word_char(*b));
          if (boundary == (in.op == Op::WordB)) visit(pc + 1);
          break;
        }
        case Op::Set:
        case Op::Any:
        case Op::Match: {
          std::size_t at = list.pcs.size() * slots;
          if (list.caps.size() < at + slots) list.caps.resize(at + slots);
          std::copy(cur.begin(), cur.end(), list.caps.begin() + static_cast<std::ptrdiff_t>(at));
          list.pcs.push_back(pc);
          break;
        }
      }
    }
  };

  std::vector<std::size_t> empty(slots, kUnset);
  int c = 0;
  ++generation;
  add(lists[c], 0, empty.data(), 0);
  for (std::size_t pos = 0;;) {
    List& now = lists[c];
    List& next = lists[1 - c];
    next.pcs.clear();
    std::optional<char32_t> ch = char_at(pos);
    std::size_t len = ch ? decode_at(input, pos).second : 0;
    ++generation;
    for (std::size_t t = 0; t < now.pcs.size(); ++t) {
      const Inst& in = prog.code[now.pcs[t]];
      const std::size_t* caps = now.caps.data() + t * slots;
      ++counter;
      if (in.op == Op::Match) {
        matched = true;
        best.assign(caps, caps + slots);
        break;  // lower-priority threads can no longer win
      }
      if (!ch) continue;
      bool ok = in.op == Op::Any ? !is_line_terminator(*ch) : prog.matches_set(in.x, *ch);
      if (ok) add(next, now.pcs[t] + 1, caps, pos + len);
    }
    if (!ch) break;
    pos += len;
    if (!matched && !anchored) add(next, 0, empty.data(), pos);  // a match may also start here
    c = 1 - c;
    if ((matched || anchored) && lists[c].pcs.empty()) break;
  }
  if (steps) *steps = counter;
  if (!matched) return std::nullopt;
  Captures out(capture_slots / 2);
  for (std::size_t g = 0; g < out.size(); ++g) {
    if (best[2 * g] != kUnset && best[2 * g + 1] != kUnset && best[2 * g] <= best[2 * g + 1])
      out[g] = std::make_pair(best[2 * g], best[2 * g + 1]);
  }
  return out;
}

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
  Asterisk,
  End,
  InvalidChar
};

struct Token {
  TokenType type;
  std::size_t index;  // byte offset in the input
  std::string value;
};

R<std::vector<Token>> tokenize(std::string_view in, bool strict) {
  std::vector<Token> tokens;
  std::size_t index = 0;
  auto add = [&](TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_len) {
    tokens.push_back({type, index, std::string(in.substr(value_pos, value_len))});
    index = next;
  };
  auto add_default = [&](TokenType type, std::size_t next) {
    add(type, next, index, next - index);
  };
  auto error = [&](std::size_t next, std::size_t value_pos) -> bool {
    if (strict) return false;
    add(TokenType::InvalidChar, next, value_pos, next - value_pos);
    return true;
  };
  while (index < in.size()) {
    auto [c, len] = decode_at(in, index);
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
      auto escaped = decode_at(in, next);
      add(TokenType::EscapedChar, next + escaped.second, next, escaped.second);
    } else if (c == '{') {
      add_default(TokenType::Open, next);
    } else if (c == '}') {
      add_default(TokenType::Close, next);
    } else if (c == ':') {
      std::size_t pos = next, start = next;
      while (pos < in.size()) {
        auto [nc, nlen] = decode_at(in, pos);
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
        auto [rc, rlen] = decode_at(in, pos);
        if (rc >= 0x80 || (pos == start && rc == '?')) {
          bad = true;
          break;
        }
        if (rc == '\\') {
          if (pos + 1 >= in.size()) {
            bad = true;
            break;
          }
          auto [ec, elen] = decode_at(in, pos + 1);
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
          if (pos + 1 >= in.size() || in[pos + 1] != '?') {
            bad = true;
            break;
          }
        }
        pos += rlen;
      }
      if (!bad && depth != 0) bad = true;
      if (!bad && pos - start - 1 == 0) bad = true;
      if (bad) {
        if (!error(start, index)) return type_error("invalid regular expression group");
        continue;
      }
      add(TokenType::Regexp, pos, start, pos - start - 1);
    } else {
      add_default(TokenType::Char, next);
    }
  }
  add_default(TokenType::End, index);
  return tokens;
}

// ---- Parts -----------------------------------------------------------------------------------

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name, prefix, suffix;
};

struct Options {
  std::string delimiter;  // "", "." or "/"
  std::string prefix;     // "" or "/"
  bool ignore_case = false;
};

using Encoder = std::function<R<std::string>(std::string_view)>;

std::string escape_regexp(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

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

std::string segment_wildcard(const Options& o) { return "[^" + escape_regexp(o.delimiter) + "]+?"; }

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, Encoder encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(std::move(encode)),
        segment_wildcard_(segment_wildcard(options)) {}

  R<std::vector<Part>> parse() {
    while (index_ < tokens_.size()) {
      const Token* char_token = take(TokenType::Char);
      const Token* name_token = take(TokenType::Name);
      const Token* regexp_or_wildcard = take_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : "";
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return unexpected(r.error());
        const Token* modifier = take_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r)
          return unexpected(r.error());
        continue;
      }
      const Token* fixed = char_token ? char_token : take(TokenType::EscapedChar);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      if (take(TokenType::Open)) {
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

  R<bool> flush_pending() {
    if (pending_.empty()) return true;
    auto encoded = encode_(pending_);
    if (!encoded) return unexpected(encoded.error());
    pending_.clear();
    parts_.push_back({PartType::FixedText, std::move(*encoded), Modifier::None, "", "", ""});
    return true;
  }

  R<bool> add_part(const std::string& prefix, const Token* name_token, const Token* regexp,
                   const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token) {
      modifier = modifier_token->value == "?"   ? Modifier::Optional
                 : modifier_token->value == "*" ? Modifier::ZeroOrMore
                                                : Modifier::OneOrMore;
    }
    if (!name_token && !regexp && modifier == Modifier::None) {
      pending_ += prefix;
      return true;
    }
    if (auto r = flush_pending(); !r) return r;
    if (!name_token && !regexp) {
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
  std::string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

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
        out += "((?:" + value + ")" + std::string(mod) + ")";
      }
      continue;
    }
    std::string pre = escape_regexp(part.prefix), suf = escape_regexp(part.suffix);
    if (single) {
      out += "(?:" + pre + "(" + value + ")" + suf + ")" + std::string(mod);
      continue;
    }
    out += "(?:" + pre + "((?:" + value + ")(?:" + suf + pre + "(?:" + value + "))*)" + suf + ")";
    if (part.modifier == Modifier::ZeroOrMore) out += "?";
  }
  out += "$";
  return {out, names};
}

std::optional<char32_t> first_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return decode_at(s, 0).first;
}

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
    bool custom_name = !(part.name[0] >= '0' && part.name[0] <= '9');
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != o.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        auto c = first_char(next->value);
        if (c && is_valid_name_char(*c, false)) needs_grouping = true;
      } else if (next->name[0] >= '0' && next->name[0] <= '9') {
        needs_grouping = true;
      }
    }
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
      if (!custom_name &&
          (!prev || prev->type == PartType::FixedText || prev->modifier != Modifier::None ||
           needs_grouping || !part.prefix.empty())) {
        out += "*";
      } else {
        out += "(.*)";
      }
    }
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
    c.shape = UrlPattern::Component::Shape::Literal;
    for (const Part& p : *parts) c.literal += p.value;
  }
  return c;
}

// ---- Canonicalising components -----------------------------------------------------------------

R<std::string> canonical_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = parse(std::string(value) + "://dummy.test");
  if (!url) return type_error("invalid protocol '" + std::string(value) + "'");
  return url->scheme;
}

R<std::string> canonical_username(std::string_view value) {
  return percent_encode(value, EncodeSet::Userinfo);
}

R<std::string> canonical_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.scheme = "https";
  if (!parse_into(value, dummy, Component::Hostname))
    return type_error("invalid hostname '" + std::string(value) + "'");
  return dummy.hostname();
}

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

bool matches_special_scheme(const UrlPattern::Component& protocol) {
  return std::any_of(std::begin(kSpecialSchemes), std::end(kSpecialSchemes),
                     [&](const char* s) { return protocol.regex.test(s); });
}

const Options kDefaultOptions{"", "", false};
const Options kHostnameOptions{".", "", false};
const Options kPathnameOptions{"/", "/", false};

// ---- Processing a pattern or input dictionary ---------------------------------------------------

enum class InitType { Pattern, Url };

bool is_absolute_pathname(std::string_view s, InitType type) {
  if (s.empty()) return false;
  if (s[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (s.size() < 2) return false;
  return (s[0] == '\\' || s[0] == '{') && s[1] == '/';
}

R<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  if (type == InitType::Url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }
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
    if (base && !base->opaque_path && !is_absolute_pathname(path, type)) {
      std::string base_path = base_string(base->pathname());
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos) path = base_path.substr(0, slash + 1) + path;
    }
    if (pattern) {
      result.pathname = path;
    } else {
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

  ConstructorParser(std::string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  R<UrlPatternInit> parse() {
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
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
        change_state(State::Done, 0);
        break;
      }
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
            if (auto r = compute_special_flag(); !r) return unexpected(r.error());
            State next = State::Pathname;
            std::size_t skip = 1;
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
          if (is_char(index_, "[")) {
            ++bracket_depth_;
          } else if (is_char(index_, "]")) {
            --bracket_depth_;
          } else if (is_char(index_, ":") && bracket_depth_ == 0) {
            change_state(State::Port, 1);
          } else if (is_char(index_, "/")) {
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
    if (result_.hostname && !result_.port) result_.port = "";
    return result_;
  }

 private:
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool is_char(std::size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    if (t.value != value) return false;
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }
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
    increment_ = 0;
  }
  std::string component_string() const {
    const Token& token = tokens_[index_];
    std::size_t start = safe_token(component_start_).index;
    return input_.substr(start, token.index - start);
  }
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
  std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
  int group_depth_ = 0, bracket_depth_ = 0;
  bool special_ = false;
  State state_ = State::Init;
};

bool is_ipv6_pattern(std::string_view s) {
  if (s.size() < 2) return false;
  return s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '[');
}

}  // namespace

Result<UrlPatternInit, std::string> parse_constructor_string(std::string_view input) {
  std::string text = sanitize_utf8(input);
  auto tokens = tokenize(text, false);
  if (!tokens) return unexpected(tokens.error());
  return ConstructorParser(text, std::move(*tokens)).parse();
}

Result<UrlPatternInit, std::string> parse_constructor_string(std::string_view input,
                                                             std::optional<std::string_view> base) {
  auto init = parse_constructor_string(input);
  if (!init) return init;
  if (base) init->base_url = sanitize_utf8(*base);
  return init;
}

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
  if (!base && !init->protocol) return type_error("a relative pattern needs a base URL");
  return compile(*init, ignore_case);
}

Result<UrlPattern, std::string> UrlPattern::compile(const UrlPatternInit& raw_init,
                                                    bool ignore_case) {
  UrlPatternInit init = raw_init;
  for (auto* f : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                  &init.pathname, &init.search, &init.hash, &init.base_url}) {
    if (*f) *f = sanitize_utf8(**f);
  }
  auto processed = process_init(init, InitType::Pattern);
  if (!processed) return unexpected(processed.error());
  UrlPatternInit& p = *processed;
  for (auto* f : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                  &p.search, &p.hash}) {
    if (!*f) *f = "*";
  }
  if (is_special_scheme(*p.protocol) && default_port(*p.protocol) &&
      *p.port == std::to_string(*default_port(*p.protocol)))
    p.port = "";

  UrlPattern out;
  auto set = [&](std::size_t i, R<Component> c) -> R<bool> {
    if (!c) return unexpected(c.error());
    out.components_[i] = std::move(*c);
    return true;
  };
  Options with_case = kDefaultOptions;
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
      if (g + 1 < caps->size() && (*caps)[g + 1]) {
        auto [b, e] = *(*caps)[g + 1];
        value = values[i].substr(b, e - b);
      }
      outs[i]->groups.emplace_back(c.names[g], std::move(value));
    }
  }
  return result;
}

bool UrlPattern::matches(const std::array<std::string_view, 8>& values) const {
  for (std::size_t i = 0; i < 8; ++i) {
    const Component& c = components_[i];
    switch (c.shape) {
      case Component::Shape::Anything:
        continue;
      case Component::Shape::Prefix:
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
    if (*f) *f = sanitize_utf8(**f);
  }
  auto p = process_init(init, InitType::Url);
  if (!p) return std::nullopt;
  return match({*p->protocol, *p->username, *p->password, *p->hostname, *p->port, *p->pathname,
                *p->search, *p->hash});
}

}  // namespace veloran::url
