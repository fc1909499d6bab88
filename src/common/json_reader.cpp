// The structure of a JSON text: white space, arrays, objects, errors and
// parse(); the scalars are in json_scan.cpp.

#include "common/json_reader.hpp"

#include <charconv>
#include <iterator>
#include <string>

#include "common/json_scan.hpp"

namespace vl::json {

using detail::is_digit;
using detail::is_ws;

namespace {

// Stands for "no byte was read" in error(), where offset 0 already means the first byte.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// "struct {name}", the record's name in an invalid-type text.
std::string struct_text(std::string_view name) { return "struct " + std::string(name); }

}  // namespace

// Only a view is held, so the text must outlive the reader.
Reader::Reader(std::string_view text) : text_(text) {}

Error Reader::error() const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  std::size_t last = error_end_ == 0 ? kNone : error_end_ - 1;
  // Stops before the last byte: a line break that is itself that byte still belongs to the line it
  // ends.
  for (std::size_t i = 0; last != kNone && i < last; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::size_t column = last == kNone ? 0 : last - line_start + 1;
  return Error{message_ + " at line " + std::to_string(line) + " column " + std::to_string(column)};
}

bool Reader::fail_at(std::size_t end, std::string message) {
  // The first failure wins, so calls made while the error travels up cannot replace its message or
  // position.
  if (!failed_) {
    failed_ = true;
    // Callers pass pos_ + 1 to include the offending byte, which lies past the end when the text
    // has run out.
    error_end_ = end > text_.size() ? text_.size() : end;
    message_ = std::move(message);
  }
  return false;
}

bool Reader::fail_here(std::string message) { return fail_at(pos_, std::move(message)); }

bool Reader::fail(std::string message) { return fail_here(std::move(message)); }

bool Reader::fail_next(std::string message) {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  return fail_at(pos_ + 1, std::move(message));
}

bool Reader::fail_missing_field(std::string_view key) {
  return fail_here("missing field `" + std::string(key) + "`");
}

// Reported at the key's closing quote, where the second occurrence was seen.
bool Reader::fail_duplicate_field(std::string_view key) {
  return fail_at(key_end_, "duplicate field `" + std::string(key) + "`");
}

bool Reader::fail_invalid_length(std::size_t index, std::string_view expected) {
  return fail_here("invalid length " + std::to_string(index) + ", expected " + std::string(expected));
}

bool Reader::fail_invalid_type(std::string_view expected) { return describe_and_fail(expected); }

bool Reader::finish() {
  if (failed_) return false;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  if (pos_ < text_.size()) return fail_at(pos_ + 1, "trailing characters");
  return true;
}

// Skips white space; fails when the text ends where a value should start.
bool Reader::skip_ws_expect_value(const char* eof_context) {
  if (failed_) return false;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) return fail_here(std::string("EOF while parsing ") + eof_context);
  return true;
}

// Called before the opening bracket is consumed, so the 129th open level fails at its own bracket.
// The limit keeps first_[depth_] in bounds, since containers use slots 1 to kMaxDepth, and it
// bounds the recursion of parse_value() and skip_value(). next_element() and next_member() give
// the level back when they read the closing bracket.
bool Reader::push_depth() {
  if (depth_ >= kMaxDepth) {
    return fail_at(pos_ + 1, "nesting too deep (more than " + std::to_string(kMaxDepth) + " levels)");
  }
  ++depth_;
  return true;
}

// One letter is enough, as no other JSON value starts with n. At the end of the text this returns
// false without recording a failure and leaves that to the read that follows.
bool Reader::at_null() {
  if (failed_) return false;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  return pos_ < text_.size() && text_[pos_] == 'n';
}

bool Reader::begin_array(std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  if (text_[pos_] != '[') return describe_and_fail(expected);
  if (!push_depth()) return false;
  ++pos_;
  // Must follow push_depth(), which selects the slot. In [[1],[2]] the second inner array reuses
  // the slot the first one left false; without this reset its first element would need a comma
  // before it.
  first_[depth_] = true;
  return true;
}

// Handles the separators only; the caller must read or skip each element before calling again, or
// the unread value is met where a comma is due.
Step Reader::next_element() {
  if (failed_) return Step::error;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) {
    fail_here("EOF while parsing a list");
    return Step::error;
  }
  char c = text_[pos_];
  if (first_[depth_]) {
    first_[depth_] = false;
    if (c == ']') {
      ++pos_;
      --depth_;
      return Step::end;
    }
    // The element itself is not examined: for [,1] this returns item, and the read that follows
    // meets the comma.
    return Step::item;
  }
  if (c == ']') {
    ++pos_;
    --depth_;
    return Step::end;
  }
  if (c != ',') {
    fail_at(pos_ + 1, "expected `,` or `]`");
    return Step::error;
  }
  ++pos_;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) {
    fail_here("EOF while parsing a value");
    return Step::error;
  }
  // Caught here so that [1,] is named as a trailing comma at column 4 rather than as a missing
  // value.
  if (text_[pos_] == ']') {
    fail_at(pos_ + 1, "trailing comma");
    return Step::error;
  }
  return Step::item;
}

bool Reader::begin_object(std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  if (text_[pos_] != '{') return describe_and_fail(expected);
  if (!push_depth()) return false;
  ++pos_;
  first_[depth_] = true;
  return true;
}

// Both forms share the depth and first-item bookkeeping, so the caller must go on with
// next_element() or next_member() according to is_array, which is set only on success.
bool Reader::begin_record(std::string_view name, bool& is_array) {
  if (!skip_ws_expect_value("a value")) return false;
  char c = text_[pos_];
  if (c != '{' && c != '[') return describe_and_fail(struct_text(name));
  if (!push_depth()) return false;
  ++pos_;
  first_[depth_] = true;
  is_array = c == '[';
  return true;
}

Step Reader::next_member(std::string_view& key) {
  if (failed_) return Step::error;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) {
    fail_here("EOF while parsing an object");
    return Step::error;
  }
  char c = text_[pos_];
  // A closing brace is accepted either here, for an empty object, or below in place of a comma;
  // after a comma it is an error.
  if (c == '}' && first_[depth_]) {
    ++pos_;
    --depth_;
    return Step::end;
  }
  if (!first_[depth_]) {
    if (c == '}') {
      ++pos_;
      --depth_;
      return Step::end;
    }
    if (c != ',') {
      fail_at(pos_ + 1, "expected `,` or `}`");
      return Step::error;
    }
    ++pos_;
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) {
      fail_here("EOF while parsing an object");
      return Step::error;
    }
    c = text_[pos_];
    if (c == '}') {
      fail_at(pos_ + 1, "trailing comma");
      return Step::error;
    }
  }
  first_[depth_] = false;
  if (c != '"') {
    fail_at(pos_ + 1, "key must be a string");
    return Step::error;
  }
  if (!scan_string(key_)) return Step::error;
  // Saved before the colon is consumed, because fail_duplicate_field() reports this position after
  // pos_ has moved on.
  key_end_ = pos_;
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) {
    fail_here("EOF while parsing an object");
    return Step::error;
  }
  if (text_[pos_] != ':') {
    fail_at(pos_ + 1, "expected `:`");
    return Step::error;
  }
  ++pos_;
  key = key_;
  return Step::item;
}

// Chooses by the first byte and calls itself for nested values. A failure returns at once and may
// leave entries on the scratch stacks; no later read uses them, because failed_ stays set.
bool Reader::parse_value(Value& out) {
  if (!skip_ws_expect_value("a value")) return false;
  char c = text_[pos_];
  switch (c) {
    case '{': {
      if (!push_depth()) return false;
      ++pos_;
      first_[depth_] = true;
      // Members gather on a scratch stack shared by all levels, so that each
      // object is allocated once at its exact size.
      const std::size_t start = members_.size();
      std::string_view key;
      for (;;) {
        Step s = next_member(key);
        if (s == Step::error) return false;
        if (s == Step::end) break;
        // The key first: parsing the value reuses the reader's key buffer.
        std::string k(key);
        // Parsed into a local, not into a slot of members_, since nested objects push to that
        // vector and may reallocate it.
        Value v;
        if (!parse_value(v)) return false;
        members_.push_back(Member{std::move(k), std::move(v)});
      }
      // Everything from start on belongs to this object, as nested ones have already removed their
      // entries. In {"a":1,"b":{"c":2}} the inner object starts at 1, takes c and shrinks the
      // stack back to 1; then b is pushed and the outer object takes a and b.
      out.v_ = Object(std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(start)),
                      std::make_move_iterator(members_.end()));
      members_.resize(start);
      return true;
    }
    case '[': {
      if (!push_depth()) return false;
      ++pos_;
      first_[depth_] = true;
      // The same scheme on a stack of its own: in [1,[2,3]] the inner array starts at 1 and takes
      // 2 and 3 before it is pushed as one element.
      const std::size_t start = values_.size();
      for (;;) {
        Step s = next_element();
        if (s == Step::error) return false;
        if (s == Step::end) break;
        Value v;
        if (!parse_value(v)) return false;
        values_.push_back(std::move(v));
      }
      out.v_ = Array(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(start)),
                     std::make_move_iterator(values_.end()));
      values_.resize(start);
      return true;
    }
    case '"': {
      std::string s;
      if (!scan_string(s)) return false;
      out.v_ = std::move(s);
      return true;
    }
    case 't':
      // Assigned before the word is checked, so after a misspelt literal `out` has already changed
      // and only the return value counts.
      out.v_ = true;
      return scan_literal("true");
    case 'f':
      out.v_ = false;
      return scan_literal("false");
    case 'n':
      out.v_ = std::monostate{};
      return scan_literal("null");
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!scan_number(n)) return false;
    // -0 is excluded because an integer cannot hold its sign; it is stored as a double, like
    // fractions, exponents and integers too large for 64 bits.
    if (n.integer && n.fits && !(n.negative && n.mantissa == 0)) {
      if (!n.negative) {
        out.v_ = n.mantissa;
        return true;
      }
      // The negative range reaches one further than the positive: -9223372036854775808 is still an
      // integer, -9223372036854775809 is not.
      if (n.mantissa <= (std::uint64_t{1} << 63)) {
        // Negated while unsigned, where wrapping is defined: 5 becomes 2^64 - 5, which converts to
        // -5, and 2^63 maps to the lowest std::int64_t.
        out.v_ = static_cast<std::int64_t>(0 - n.mantissa);
        return true;
      }
      double d = 0.0;
      // The magnitude fits the unsigned mantissa but not a signed integer, so the double is read
      // again from the original digits, sign included.
      std::from_chars(text_.data() + n.begin, text_.data() + n.end, d);
      out.v_ = d;
      return true;
    }
    out.v_ = n.value;
    return true;
  }
  return fail_at(pos_ + 1, "expected value");
}

bool Reader::read_any(Value& out) { return parse_value(out); }

// Checks a value as strictly as parse() does but keeps nothing.
bool Reader::skip_value() {
  if (!skip_ws_expect_value("a value")) return false;
  switch (text_[pos_]) {
    case '{': {
      if (!push_depth()) return false;
      ++pos_;
      first_[depth_] = true;
      std::string_view key;
      for (;;) {
        Step s = next_member(key);
        if (s == Step::end) return true;
        // The nested call consumes the value that next_element() or next_member() announced; the
        // key is dropped unread.
        if (s == Step::error || !skip_value()) return false;
      }
    }
    case '[': {
      if (!push_depth()) return false;
      ++pos_;
      first_[depth_] = true;
      for (;;) {
        Step s = next_element();
        if (s == Step::end) return true;
        if (s == Step::error || !skip_value()) return false;
      }
    }
    case '"':
      // Goes to a member buffer, not key_, so no new string is made for each skipped one.
      return scan_string(scratch_);
    case 't':
      return scan_literal("true");
    case 'f':
      return scan_literal("false");
    case 'n':
      return scan_literal("null");
    default:
      break;
  }
  char c = text_[pos_];
  if (c == '-' || is_digit(c)) {
    Number n;
    return scan_number(n);
  }
  return fail_at(pos_ + 1, "expected value");
}

// A value that is not a string fails the whole read, and `out` then holds the entries read before
// it.
bool read_value(Reader& r, std::map<std::string, std::string>& out) {
  out.clear();
  if (!r.begin_object("a map")) return false;
  std::string_view key;
  std::string value;
  for (;;) {
    Step s = r.next_member(key);
    if (s == Step::end) return true;
    if (s == Step::error) return false;
    // Copied because the view in key is valid only until the next call on the reader, which is the
    // read of the value.
    std::string k(key);
    if (!r.read_string(value)) return false;
    // A repeated key overwrites: {"a":"1","a":"2"} leaves "2". The value is copied, not moved, so
    // the local string serves the next round.
    out.insert_or_assign(std::move(k), value);
  }
}

Result<Value> parse(std::string_view text) {
  Reader r(text);
  Value v;
  if (!r.parse_value(v) || !r.finish()) return r.error();
  return v;
}

}  // namespace vl::json
