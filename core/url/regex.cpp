/*
 * Compiles a regular expression into a small instruction program and runs it over UTF-8 text by
 * advancing all candidate threads together, one code point at a time. Regex::compile sends the
 * pattern through RegexParser, which builds a Node tree and fills the program's set table and
 * group count, and then through RegexCompiler, which appends the instructions. exec only reads the
 * finished program and keeps its working state in locals. An instruction enters a thread list at
 * most once per input position, so the work grows with program size times input length. List order
 * stands for priority: an earlier thread's match beats a later one's.
 */
#include "core/url/regex.hpp"

#include <algorithm>
#include <limits>

#include "core/text.hpp"
#include "core/url/url.hpp"

namespace veloran::url {

using text::decode_utf8_at;

// =============================================================================================
// Regular expressions
// =============================================================================================

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
// exec allocates two capture tables of instruction count times slot count, so this limit bounds
// memory as well as time.
constexpr std::size_t kMaxProgram = 20000;
// Bounds the recursion of the parser, and with it the depth of the tree that nullable,
// capture_range and emit walk recursively.
constexpr int kMaxNesting = 200;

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
  // Restores the order that contains and complement rely on. Ranges that overlap or merely touch
  // are joined, hence the + 1 in the test: a-c and d-f become a-f.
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
  // Collects the gaps between the ranges; `next` is the first code point not yet accounted for.
  // For 0-9 the result is 0 up to '/' and ':' up to kMaxCodePoint. An empty set gives the full
  // range.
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
    // The search finds the first range that starts after c, so only the range before it can hold
    // c.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t v, const auto& r) { return v < r.first; });
    return it != ranges.begin() && std::prev(it)->second >= c;
  }
};

// Simple one-to-one case mappings of the common alphabets, used for case-insensitive matching.
char32_t simple_lower(char32_t c) {
  // In these blocks a small letter lies 32 above its capital. The values left out inside the
  // ranges have no such partner.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // In this block capitals and small letters alternate. Outside these two runs the capital is
    // taken to be the even one, so 0x100 maps to 0x101; inside them it is the odd one, so 0x139
    // maps to 0x13A.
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
  // Inverts the alternating block by asking simple_lower: 0x101 has the capital 0x100 because
  // 0x100 maps to it.
  if (c > 0x100 && c <= 0x17F && simple_lower(c - 1) == c) return c - 1;
  return c;
}

// ASCII only and the same characters as word_set, so that \b and \w agree on what a word is. A
// change to one needs the same change in the other.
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

// A node of the parse tree; `kind` decides which other fields have a meaning. Repeat and Group
// hold exactly one child. A Concat without children matches the empty text.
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

// Jump targets are absolute indices into Program::code. Instructions other than Split, Jmp and
// Match continue at the following index.
struct Inst {
  Op op;
  int x = 0;  // Set: set index; Split/Jmp: first target; Save/Mark/Check: slot; Reset: first slot
  int y = 0;  // Split: second (lower priority) target; Reset: end slot
};

// Whether n can match without consuming input; the compiler asks this to see if a repetition needs
// progress marks. The default covers Empty and the assertions, and an empty Concat is nullable
// because all_of over nothing is true.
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
  // Groups are numbered in the order of their '(', so those inside n form an unbroken run that two
  // bounds describe. The caller must start with `first` at the largest int and `last` at -1,
  // otherwise a body without groups would not come out as empty.
  if (n.kind == Node::Group && n.capture >= 0) {
    first = std::min(first, n.capture);
    last = std::max(last, n.capture);
  }
  for (const auto& c : n.children) capture_range(c, first, last);
}

}  // namespace

// The parser and the compiler fill this before exec reads it. `sets` and `set_negated` run in
// parallel, and one set index addresses both.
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
    // Case is folded before the negation is applied. With ignore_case, [^a] finds 'A' through 'a',
    // and the negation then rejects it; the other order would accept it.
    if (!found && ignore_case) found = s.contains(simple_lower(c)) || s.contains(simple_upper(c));
    return found != set_negated[index];
  }
};

namespace {

// Recursive descent: disjunction calls alternative, which calls term, which returns to disjunction
// for a group. All share the read position i_. After an error the methods return a placeholder
// value, so error_ has to be tested before a result is used.
class RegexParser {
 public:
  RegexParser(std::u32string src, Regex::Program& prog) : s_(std::move(src)), prog_(prog) {}

  std::optional<Node> parse() {
    Node n = disjunction(0);
    if (!error_.empty()) return std::nullopt;
    // alternative stops only at '|', ')' or the end, and disjunction consumes '|', so a character
    // left over without an error is a ')'.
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
    // The value returned past the end is no code point, so comparisons with pattern characters
    // simply fail there and callers need no bounds check of their own.
    return i_ + ahead < s_.size() ? s_[i_ + ahead] : char32_t(0xFFFFFFFF);
  }
  bool eat(char32_t c) {
    if (peek() == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Keeps the first message and moves i_ to the end, which stops the parsing loops. A caller may
  // then report a follow-up error, such as a missing ']', without hiding the cause.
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

  // May return an empty sequence, as for the right side of "a|", which then matches the empty
  // text.
  Node alternative(int depth) {
    Node seq;
    seq.kind = Node::Concat;
    while (error_.empty() && !at_end() && peek() != '|' && peek() != ')') {
      seq.children.push_back(term(depth));
    }
    return seq;
  }

  // Reads one atom and the quantifier that may follow it. Assertions are atoms too but cannot be
  // repeated, so "^*" fails.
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
          // After the '>' is eaten, i_ - 1 is its position; if that equals `start`, the name was
          // empty. The name itself is not kept, and the group is numbered like a plain one.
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
        // The number is taken before the contents are parsed, so an outer group comes before those
        // inside it: in ((a)b) the outer group is 1 and the inner one 2. capture_range depends on
        // this order.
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
      // The negation is stored beside the set rather than resolved into ranges, because
      // matches_set has to fold case first.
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
          // The clamp keeps a long run of digits from growing the value further while the digits
          // are still consumed.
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
        // "{2}" keeps hi equal to lo, and "{2,}" sets it to -1 for no upper bound. number() also
        // returns -1 for "{2,x}", so the next line checks for the '}' to tell the two apart.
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
    // A '?' after the quantifier makes it lazy, which later only swaps the two targets of its
    // Split.
    rep.greedy = !eat('?');
    rep.children.push_back(std::move(atom));
    return rep;
  }

  // Reads an escape usable both inside and outside classes; returns nothing and fails on error.
  std::optional<char32_t> character_escape(bool in_class) {
    // Callers have already ruled out the end of the pattern, so the character can be consumed at
    // once. In the switch, `return` delivers the code point and `break` leads to the error
    // messages below.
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
          // The low five bits are the same for both cases of a letter: \cJ and \cj both give 10.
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
            // Stopping once v exceeds kMaxCodePoint keeps the next v * 16 within 32 bits.
            if (++digits > 8 || v > kMaxCodePoint) break;
          }
          if (digits > 0 && v <= kMaxCodePoint && eat('}')) return v;
          break;
        }
        auto h = hex_digits(4);
        if (!h) break;
        // A high surrogate followed by an escaped low one forms a single code point: D83D and DE00
        // give 10000 + (3D << 10) + 200 = 1F600, in hex. If the second escape is no low surrogate,
        // i_ is put back so that it is parsed on its own.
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
    // Looks ahead without moving; i_ advances only once all digits have proved valid, so a failed
    // call leaves the position as it was.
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
    // An empty result is not an error here. It means that the letter names no class, and i_ stays
    // on it so that character_escape can read it.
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
    // `single` stays empty for a nested class or a class escape, which is how class_contents
    // refuses such operands as range ends.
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
      // A nested negation is resolved into ranges at once, because the result goes on into unions,
      // intersections and subtractions that know no negation flag.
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
    // These characters have to be escaped inside a class. A '-' that forms a range or an operator
    // is consumed by class_contents and does not get here.
    if (std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos) {
      fail("invalid character in class");
      return std::nullopt;
    }
    // class_contents consumes "&&" and "--" between operands, so a doubled character seen here
    // stands where an operand is due.
    if (peek(1) == c &&
        std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos) {
      fail("invalid set operation in class");
      return std::nullopt;
    }
    ++i_;
    single = c;
    return CharSet::of(c, c);
  }

  // Reads up to, but not including, the closing ']'. The text after the first operand fixes the
  // form: either a chain of one operator, applied left to right, or a union with ranges. The two
  // cannot be mixed, so [a-z&&[^aeiou]] fails while [[a-z]&&[^aeiou]] gives the consonants. Empty
  // contents give an empty set, so [] matches nothing and [^] matches any code point.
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
      // A single '-' after a single character makes a range, while "--" is left for the operator
      // test. The upper end goes into its own `hi`, which stays empty for something like [a-\d],
      // and that is reported as an invalid range.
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
  // Filled during parsing: nodes refer to its set table by index, so the compiler must be given
  // the same program.
  Regex::Program& prog_;
  std::string error_;
};

// Turns the tree into instructions by appending to the program. Forward jumps are added with empty
// targets and filled in once the end of the skipped part is known.
class RegexCompiler {
 public:
  explicit RegexCompiler(Regex::Program& prog) : prog_(prog) {}

  bool emit(const Node& n) {
    // Nested repetitions multiply, since bodies are copied: three levels of {100} ask for a
    // million copies. Testing on entry to each node stops this early instead of after the whole
    // expansion.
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
      // Alternatives are tried in pattern order because a Split prefers x. With code starting at
      // 1, a|b becomes: 1 Split 2,4; 2 Set a; 3 Jmp 5; 4 Set b. Positions are kept as indices,
      // since adding instructions can move the vector's storage.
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
      // Expands a repetition into n.min plain copies of the body, followed by a loop or by
      // optional copies. With code starting at 1, a{2,4} becomes: 1 Set a; 2 Set a; 3 Split 4,7; 4
      // Set a; 5 Split 6,7; 6 Set a.
      case Node::Repeat: {
        const Node& body = n.children[0];
        int first = std::numeric_limits<int>::max(), last = -1;
        capture_range(body, first, last);
        const bool can_be_empty = nullable(body);
        // A body that can match nothing would let the loop return to its Split without moving, so
        // it gets a register that remembers where the iteration began.
        int mark = can_be_empty ? prog_.registers++ : -1;
        // One iteration; optional ones must make progress.
        auto iteration = [&](bool optional) {
          // Clears the slots of the groups in the body before an iteration, so that a group
          // skipped this time does not keep its earlier value. Groups 2 to 3 give the half-open
          // slot range 4 to 8.
          if (first <= last) add({Op::Reset, 2 * first, 2 * last + 2});
          if (optional && mark >= 0) add({Op::Mark, mark});
          if (!emit(body)) return false;
          if (optional && mark >= 0) add({Op::Check, mark});
          return true;
        };
        // Required iterations carry no progress check, because they may match the empty text:
        // (a*)+ has to succeed on empty input.
        for (int k = 0; k < n.min; ++k) {
          if (!iteration(false)) return false;
        }
        if (n.max == -1) {
          // The Split sits at the head of the loop and is reached again through the Jmp, so
          // leaving is an option before each further iteration.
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
        // All optional copies leave to the same place, the end of the repetition, which is known
        // only now.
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
  // The first target has the higher priority, so a greedy repetition puts its body there and a
  // lazy one its exit.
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
  RegexParser parser(text::to_code_points(source), *prog);
  auto tree = parser.parse();
  if (!tree) return unexpected("Invalid regular expression: " + parser.error());
  RegexCompiler compiler(*prog);
  // Slot 0 records the start of the match. This instruction has to be the first one, because exec
  // looks at index 1 to see whether the pattern begins with ^.
  compiler.add({Op::Save, 0});
  // emit tests the size before it adds, so its last additions still need this second test.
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

// Simulates all threads in step over the input, which should be valid UTF-8. `steps` may be null;
// otherwise it receives the work count whether or not there was a match, but it is not written
// when no program is present.
std::optional<Regex::Captures> Regex::exec(std::string_view input, std::size_t* steps) const {
  if (!program_) return std::nullopt;
  const Program& prog = *program_;
  const std::size_t capture_slots = 2 * (static_cast<std::size_t>(prog.groups) + 1);
  // Slots 2g and 2g + 1 hold the start and end of group g, with group 0 as the whole match, and
  // the progress registers follow. (a)(b?)* has two groups and one register, so 6 + 1 = 7 slots.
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
  // Marks start at 0 and this is raised before the first add, so no instruction looks listed at
  // the beginning. Raising it later empties the marks without touching them.
  std::size_t generation = 0;

  // An entry of the explicit stack that replaces recursion in `add`: either an instruction to
  // visit or a slot value to put back.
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
    // Steps back over continuation bytes to the first byte of the preceding character.
    std::size_t i = pos - 1;
    while (i > 0 && (static_cast<unsigned char>(input[i]) & 0xC0) == 0x80) --i;
    return decode_utf8_at(input, i).first;
  };
  auto char_at = [&](std::size_t pos) -> std::optional<char32_t> {
    if (pos >= input.size()) return std::nullopt;
    return decode_utf8_at(input, pos).first;
  };

  // Adds pc and everything reachable from it without consuming input, depth first so that the
  // list keeps the order a backtracking matcher would try.
  // Every instruction is visited at most once per closure, so this bounds the pending work:
  // two successors per instruction plus the slots it may restore.
  std::size_t stack_bound = 3 * size + 4;
  for (const Inst& in : prog.code) {
    if (in.op == Op::Reset) stack_bound += static_cast<std::size_t>(in.y - in.x);
  }
  // Sized once for the worst case, because `add` pushes through the raw pointer without a check.
  // An instruction that pushes more frames needs a larger bound.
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
      // `caps` points into the other list or into `empty`, so resizing this list's table does not
      // invalidate it.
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
      // The instruction may have been listed between its push and now, by a branch of higher
      // priority. The first arrival wins, and later ones are dropped.
      if (marks[pc] == generation) continue;
      marks[pc] = generation;
      ++counter;
      const Inst& in = code[pc];
      switch (in.op) {
        case Op::Jmp:
          visit(in.x);
          break;
        case Op::Split:
          // The stack is last in, first out, so the preferred target x is pushed last and is
          // explored completely before y.
          visit(in.y);
          visit(in.x);
          break;
        case Op::Save:
          // The old value is pushed beneath the continuation. It is put back once everything
          // reachable from here has been visited, so a lower-priority branch does not see this
          // save.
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
          // If the position is still the one stored by Mark, the iteration consumed nothing and
          // this path ends here.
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
          // A missing neighbour at either end of the input counts as a non-word character, so \b
          // holds before a word at position 0.
          bool boundary = (a && is_word_char(*a)) != (b && is_word_char(*b));
          if (boundary == (in.op == Op::WordB)) visit(pc + 1);
          break;
        }
        case Op::Set:
        case Op::Any:
        case Op::Match: {
          // Only these three kinds enter the list. The capture row is addressed by the thread's
          // place in it, so it has to be written before the pc is pushed.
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
    // A length of 0 marks the end of the input; the loop then runs once more so that threads
    // waiting at Match can finish.
    std::size_t len = ch ? decode_utf8_at(input, pos).second : 0;
    ++generation;
    for (std::size_t t = 0; t < now.pcs.size(); ++t) {
      const Inst& in = prog.code[now.pcs[t]];
      const std::size_t* caps = now.caps.data() + t * slots;
      ++counter;
      if (in.op == Op::Match) {
        matched = true;
        // Threads ahead of this one are already in `next` and may still overwrite the result. For
        // a* on "aab" the stored end goes from 0 to 1 to 2 as the greedy thread keeps ahead of
        // each Match.
        best.assign(caps, caps + slots);
        break;  // lower-priority threads can no longer win
      }
      // At the end of the input, character tests fail, but a Match may still follow further down
      // the list.
      if (!ch) continue;
      bool ok = in.op == Op::Any ? !is_line_terminator(*ch) : prog.matches_set(in.x, *ch);
      if (ok) add(next, now.pcs[t] + 1, caps, pos + len);
    }
    if (!ch) break;
    pos += len;
    // Added after the surviving threads, so an attempt that began earlier has priority and the
    // leftmost match wins. Once something has matched, later starts cannot beat it and are no
    // longer added.
    if (!matched && !anchored) add(next, 0, empty.data(), pos);  // a match may also start here
    c = 1 - c;
    // After the swap lists[c] is the list just built. If it is empty and no new start will be
    // added, more input cannot change the result.
    if ((matched || anchored) && lists[c].pcs.empty()) break;
  }
  if (steps) *steps = counter;
  if (!matched) return std::nullopt;
  Captures out(capture_slots / 2);
  for (std::size_t g = 0; g < out.size(); ++g) {
    // Offsets are bytes into the input. A group that took no part in the match has unset slots and
    // stays without a value, which differs from a group that matched the empty text.
    if (best[2 * g] != kUnset && best[2 * g + 1] != kUnset && best[2 * g] <= best[2 * g + 1])
      out[g] = std::make_pair(best[2 * g], best[2 * g + 1]);
  }
  return out;
}

}  // namespace veloran::url
