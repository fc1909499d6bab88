#pragma once

// The pull reader over one whole JSON text, the ground of the typed layer
// (json_record.hpp), and parse(), which reads a text into a Value. Strict
// RFC 8259 text only; errors are sentences ending in " at line {} column {}"
// (lines from 1, columns in bytes from 1).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_value.hpp"
#include "common/result.hpp"

namespace vl::json {

// Deeper nesting of arrays and objects is an error ("nesting too deep"):
// replies come from outside and must never exhaust the stack.
inline constexpr int kMaxDepth = 128;

// Reads one JSON text (white space around it allowed) into a Value.
Result<Value> parse(std::string_view text);

// Every Reader operation returns false once reading failed; the first
// failure is kept with the position where reading stopped, and error() gives
// its text. Operations skip white space before a value themselves.

enum class Step : std::uint8_t {
  item,   // an element or member follows
  end,    // the closing bracket or brace was read
  error,  // reading failed
};

class Reader {
 public:
  explicit Reader(std::string_view text);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool failed() const { return failed_; }
  // "{message} at line {} column {}"; meaningful only after a failure.
  Error error() const;
  // The message alone, without the position.
  const std::string& message() const { return message_; }

  // After the top-level value: only white space may follow, else fails with
  // "trailing characters".
  [[nodiscard]] bool finish();

  // Peeks past white space: true when the next value is null (not read).
  bool at_null();
  // Reads the null that at_null() announced.
  [[nodiscard]] bool read_null();

  // Scalars. A value of another JSON kind fails with
  // "invalid type: {found}, expected {expected}"; an integer out of range
  // with "invalid value: integer `{}`, expected {expected}".
  [[nodiscard]] bool read_string(std::string& out, std::string_view expected = "a string");
  [[nodiscard]] bool read_f64(double& out, std::string_view expected = "a number");  // any number
  [[nodiscard]] bool read_bool(bool& out, std::string_view expected = "a boolean");
  [[nodiscard]] bool read_u8(std::uint8_t& out, std::string_view expected = "an integer from 0 to 255");
  [[nodiscard]] bool read_u64(std::uint64_t& out, std::string_view expected = "an unsigned 64-bit integer");
  [[nodiscard]] bool read_i64(std::int64_t& out, std::string_view expected = "a signed 64-bit integer");
  // Any value into the untyped model.
  [[nodiscard]] bool read_any(Value& out);
  // Any value, read and dropped.
  [[nodiscard]] bool skip_value();

  // Arrays: begin_array, then next_element() before each element until it
  // gives Step::end. `expected` names the wanted thing in the invalid-type
  // text, for example "a sequence".
  [[nodiscard]] bool begin_array(std::string_view expected = "a sequence");
  Step next_element();
  // Objects: begin_object, then next_member(key) before each value until
  // Step::end. The key stays valid until the next call on this reader.
  [[nodiscard]] bool begin_object(std::string_view expected = "a map");
  Step next_member(std::string_view& key);
  // A record, as an object or as an array ("invalid type: {}, expected struct {name}").
  [[nodiscard]] bool begin_record(std::string_view name, bool& is_array);

  // Failures at the current position (after the last byte read). Each
  // returns false, so `return r.fail(...)` reads naturally.
  bool fail(std::string message);
  // A failure at the next byte after white space (an unwanted extra element).
  bool fail_next(std::string message);
  bool fail_missing_field(std::string_view key);    // "missing field `{}`"
  bool fail_duplicate_field(std::string_view key);  // "duplicate field `{}`"
  // "invalid length {index}, expected {expected}"
  bool fail_invalid_length(std::size_t index, std::string_view expected);
  // Reads the next value to name it: "invalid type: {found}, expected {expected}".
  bool fail_invalid_type(std::string_view expected);

 private:
  struct Number;
  bool fail_at(std::size_t end, std::string message);
  bool fail_here(std::string message);
  bool skip_ws_expect_value(const char* eof_context);
  bool scan_string(std::string& out);
  bool scan_number(Number& n);
  bool scan_literal(std::string_view word);
  bool describe_and_fail(std::string_view expected);
  bool push_depth();
  bool parse_value(Value& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  std::size_t error_end_ = 0;  // bytes read when the failure happened
  std::string message_;
  std::string key_;                          // decoded key of next_member
  std::size_t key_end_ = 0;                  // just past the closing quote of that key
  std::array<bool, kMaxDepth + 1> first_{};  // per open container: nothing read yet
  std::vector<Value> values_;                // scratch of parse(): open arrays' elements
  std::vector<Member> members_;              // scratch of parse(): open objects' members
  std::string scratch_;                      // strings that skip_value() drops
  friend Result<Value> parse(std::string_view text);
};

// ---------------------------------------------------------------------------
// read_value for the built-in member types. Record types add their own
// overloads (found by argument-dependent lookup).

[[nodiscard]] inline bool read_value(Reader& r, std::string& out) { return r.read_string(out); }
[[nodiscard]] inline bool read_value(Reader& r, double& out) { return r.read_f64(out); }
[[nodiscard]] inline bool read_value(Reader& r, bool& out) { return r.read_bool(out); }
[[nodiscard]] inline bool read_value(Reader& r, std::uint8_t& out) { return r.read_u8(out); }
[[nodiscard]] inline bool read_value(Reader& r, std::uint64_t& out) { return r.read_u64(out); }
[[nodiscard]] inline bool read_value(Reader& r, std::int64_t& out) { return r.read_i64(out); }
[[nodiscard]] inline bool read_value(Reader& r, Value& out) { return r.read_any(out); }
[[nodiscard]] bool read_value(Reader& r, std::map<std::string, std::string>& out);

template <class T>
[[nodiscard]] bool read_value(Reader& r, std::optional<T>& out);
template <class T>
[[nodiscard]] bool read_value(Reader& r, std::vector<T>& out);
template <class A, class B>
[[nodiscard]] bool read_value(Reader& r, std::pair<A, B>& out);

template <class T>
bool read_value(Reader& r, std::optional<T>& out) {
  if (r.at_null()) {
    out.reset();
    return r.read_null();
  }
  out.emplace();
  return read_value(r, *out);
}

template <class T>
bool read_value(Reader& r, std::vector<T>& out) {
  out.clear();
  if (!r.begin_array("a sequence")) return false;
  for (;;) {
    Step s = r.next_element();
    if (s == Step::end) return true;
    if (s == Step::error) return false;
    out.emplace_back();
    if (!read_value(r, out.back())) return false;
  }
}

template <class A, class B>
bool read_value(Reader& r, std::pair<A, B>& out) {
  constexpr std::string_view kExpected = "a tuple of size 2";
  if (!r.begin_array(kExpected)) return false;
  Step s = r.next_element();
  if (s != Step::item) return s == Step::end ? r.fail_invalid_length(0, kExpected) : false;
  if (!read_value(r, out.first)) return false;
  s = r.next_element();
  if (s != Step::item) return s == Step::end ? r.fail_invalid_length(1, kExpected) : false;
  if (!read_value(r, out.second)) return false;
  s = r.next_element();
  if (s == Step::item) return r.fail_next("trailing characters");
  return s == Step::end;
}

}  // namespace vl::json
