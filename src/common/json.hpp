#pragma once

// The one JSON layer of the program: every stored file and every service
// reply passes through it. Strict RFC 8259 text only; errors are sentences
// ending in " at line {} column {}" (lines from 1, columns in bytes from 1).
//
// Three parts:
//   - Value, parse(): the untyped model for service replies. Objects keep
//     their members in text order; integers that fit 64 bits stay exact.
//   - Reader / Writer: a pull reader over one text and a compact writer, the
//     ground of the typed layer.
//   - Record<T>: a table of a record's fields, from which read_record and
//     write_record give the one JSON form of a stored record: an object with
//     the keys in declaration order, or on reading also an array of the
//     fields in that order.
//
// Making a record of your own (the field table lives in the .cpp):
//
//   // route.hpp
//   bool read_value(json::Reader& r, Maneuver& out);          // inside a record
//   void write_value(json::Writer& w, const Maneuver& value);
//   // route.cpp
//   constexpr auto kManeuver = json::record<Maneuver>("Maneuver",
//       json::field<&Maneuver::at>("at"), json::field<&Maneuver::text>("text"),
//       json::field<&Maneuver::bearing>("bearing"));
//   bool read_value(json::Reader& r, Maneuver& out) { return json::read_record(r, kManeuver, out); }
//   void write_value(json::Writer& w, const Maneuver& v) { json::write_record(w, kManeuver, v); }
//   // a whole file:
//   Result<Maneuver> m = json::read_document<Maneuver>(text);
//   std::string text = json::write_document(m);
//
// Member types with built-in support: std::string, double, bool,
// std::uint8_t, std::uint64_t, std::int64_t, std::optional<T> (null is
// absent), std::vector<T> (a JSON array), std::pair<A, B> (an array of two),
// std::map<std::string, std::string> (an object; a key given twice keeps the
// later value), json::Value (any value), and every type with read_value /
// write_value overloads found by argument-dependent lookup (Point, the map
// records, ...).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace vl::json {

// Deeper nesting of arrays and objects is an error ("nesting too deep"):
// replies come from outside and must never exhaust the stack.
inline constexpr int kMaxDepth = 128;

// ---------------------------------------------------------------------------
// Untyped values

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;  // text order; duplicate keys are kept

enum class Type : std::uint8_t {
  null,
  boolean,
  integer,           // a negative whole number that fits std::int64_t
  unsigned_integer,  // a whole number 0 .. 2^64-1
  floating,          // any other number: fraction, exponent, -0 or too large
  string,
  array,
  object,
};

class Value {
 public:
  // Defined below Member, which must be complete first.
  Value();  // null
  Value(std::nullptr_t);
  Value(bool b);
  Value(int i);
  Value(std::int64_t i);  // stored as unsigned_integer when not negative
  Value(std::uint64_t u);
  Value(double d);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::null; }
  bool is_bool() const { return type() == Type::boolean; }
  bool is_number() const;
  bool is_string() const { return type() == Type::string; }
  bool is_array() const { return type() == Type::array; }
  bool is_object() const { return type() == Type::object; }

  // Checked access: absent (nullopt / nullptr) when the value is of another
  // kind. to_u64 and to_i64 take only integers written without fraction or
  // exponent that fit the type (to_u64 of 5.0 or -1 is absent); to_double
  // gives any number, rounded to nearest for large integers.
  std::optional<bool> to_bool() const;
  std::optional<std::uint64_t> to_u64() const;
  std::optional<std::int64_t> to_i64() const;
  std::optional<double> to_double() const;
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const Array* as_array() const;
  const Object* as_object() const;
  Array* as_array();
  Object* as_object();

  // The member's value of an object (the last one when the key repeats), or
  // nullptr when absent or when this is not an object.
  const Value* find(std::string_view key) const;

  // Same kind and same value; doubles compare by value (0.0 == -0.0).
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class Reader;
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(int i) : Value(static_cast<std::int64_t>(i)) {}
inline Value::Value(std::uint64_t u) : v_(u) {}
inline Value::Value(double d) : v_(d) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}

// Reads one JSON text (white space around it allowed) into a Value.
Result<Value> parse(std::string_view text);

// Compact text of a value: no white space, members in their order; doubles
// in the shortest form that reads back to the same bits (with ".0" when it
// would otherwise read as an integer), a non-finite double as null.
std::string to_string(const Value& value);

// Puts members in ascending byte order of their keys at every depth; members
// with the same key keep their order.
void sort_members(Value& value);

// ---------------------------------------------------------------------------
// Writer: appends compact JSON to a growable buffer. Cannot fail.

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  std::string& buffer() { return out_; }
  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view s) { out_.append(s); }
  void null() { out_.append("null"); }
  void boolean(bool b) { out_.append(b ? "true" : "false"); }
  void number(double d);  // shortest round-trip form; null when not finite
  void number(std::uint64_t u);
  void number(std::int64_t i);
  // `"` and `\` escaped, \b \f \n \r \t, other bytes below 0x20 as \u00xx,
  // everything else (UTF-8 included) as it is.
  void string(std::string_view s);
  // `"key":` preceded by a comma unless it is the first key of its object.
  void key(std::string_view k, bool first);

 private:
  std::string& out_;
};

// ---------------------------------------------------------------------------
// Reader: a pull reader over one whole JSON text, for the typed layer.
//
// Every operation returns false once reading failed; the first failure is
// kept with the position where reading stopped, and error() gives its text.
// Operations skip white space before a value themselves.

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
// Typed values: read_value / write_value for the built-in member types.
// Record types add their own overloads (found by argument-dependent lookup).

[[nodiscard]] inline bool read_value(Reader& r, std::string& out) { return r.read_string(out); }
[[nodiscard]] inline bool read_value(Reader& r, double& out) { return r.read_f64(out); }
[[nodiscard]] inline bool read_value(Reader& r, bool& out) { return r.read_bool(out); }
[[nodiscard]] inline bool read_value(Reader& r, std::uint8_t& out) { return r.read_u8(out); }
[[nodiscard]] inline bool read_value(Reader& r, std::uint64_t& out) { return r.read_u64(out); }
[[nodiscard]] inline bool read_value(Reader& r, std::int64_t& out) { return r.read_i64(out); }
[[nodiscard]] inline bool read_value(Reader& r, Value& out) { return r.read_any(out); }
[[nodiscard]] bool read_value(Reader& r, std::map<std::string, std::string>& out);

inline void write_value(Writer& w, const std::string& v) { w.string(v); }
inline void write_value(Writer& w, double v) { w.number(v); }
inline void write_value(Writer& w, bool v) { w.boolean(v); }
inline void write_value(Writer& w, std::uint8_t v) { w.number(static_cast<std::uint64_t>(v)); }
inline void write_value(Writer& w, std::uint64_t v) { w.number(v); }
inline void write_value(Writer& w, std::int64_t v) { w.number(v); }
void write_value(Writer& w, const Value& v);
void write_value(Writer& w, const std::map<std::string, std::string>& v);

template <class T>
[[nodiscard]] bool read_value(Reader& r, std::optional<T>& out);
template <class T>
[[nodiscard]] bool read_value(Reader& r, std::vector<T>& out);
template <class A, class B>
[[nodiscard]] bool read_value(Reader& r, std::pair<A, B>& out);
template <class T>
void write_value(Writer& w, const std::optional<T>& v);
template <class T>
void write_value(Writer& w, const std::vector<T>& v);
template <class A, class B>
void write_value(Writer& w, const std::pair<A, B>& v);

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

template <class T>
void write_value(Writer& w, const std::optional<T>& v) {
  if (v) {
    write_value(w, *v);
  } else {
    w.null();
  }
}

template <class T>
void write_value(Writer& w, const std::vector<T>& v) {
  w.raw('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) w.raw(',');
    write_value(w, v[i]);
  }
  w.raw(']');
}

template <class A, class B>
void write_value(Writer& w, const std::pair<A, B>& v) {
  w.raw('[');
  write_value(w, v.first);
  w.raw(',');
  write_value(w, v.second);
  w.raw(']');
}

// ---------------------------------------------------------------------------
// Records

enum class Presence : std::uint8_t {
  required,   // a missing key or a short array fails
  defaulted,  // missing: the member keeps the default of a value-initialised record
  optional,   // a std::optional member: a missing key reads as absent, but the
              // array form must hold it (null or a value)
};

template <class T>
struct Field {
  std::string_view key;
  Presence presence;
  bool (*read)(Reader&, T&);
  void (*write)(Writer&, const T&);
};

template <class T, std::size_t N>
struct Record {
  std::string_view name;  // "Area": the texts say "struct Area", "struct Area with 8 elements"
  std::array<Field<T>, N> fields;
};

namespace detail {
template <class M>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};
}  // namespace detail

// One field bound to a data member: json::field<&Area::name>("name").
template <auto Member>
constexpr auto field(std::string_view key, Presence presence = Presence::required) {
  using C = typename detail::MemberOf<decltype(Member)>::Class;
  return Field<C>{
      key,
      presence,
      [](Reader& r, C& obj) -> bool { return read_value(r, obj.*Member); },
      [](Writer& w, const C& obj) { write_value(w, obj.*Member); },
  };
}

template <class T, class... F>
constexpr Record<T, sizeof...(F)> record(std::string_view name, F... fields) {
  return Record<T, sizeof...(F)>{name, {fields...}};
}

namespace detail {
// "struct {name}" and "struct {name} with {n} elements", built on failure only.
std::string struct_text(std::string_view name);
std::string struct_length_text(std::string_view name, std::size_t n);
}  // namespace detail

// Reads a record as an object or as an array of its fields (see Presence).
// In the object form keys come in any order, keys the record does not define
// are skipped whatever their value, and a defined key given twice fails at
// its second occurrence. `out` is reset to a value-initialised T first.
template <class T, std::size_t N>
[[nodiscard]] bool read_record(Reader& r, const Record<T, N>& rec, T& out) {
  static_assert(N <= 64, "a record of at most 64 fields");
  out = T{};
  bool is_array = false;
  if (!r.begin_record(rec.name, is_array)) return false;
  if (is_array) {
    for (std::size_t i = 0; i < N; ++i) {
      Step s = r.next_element();
      if (s == Step::error) return false;
      if (s == Step::end) {
        for (std::size_t j = i; j < N; ++j) {
          if (rec.fields[j].presence != Presence::defaulted) {
            return r.fail_invalid_length(j, detail::struct_length_text(rec.name, N));
          }
        }
        return true;
      }
      if (!rec.fields[i].read(r, out)) return false;
    }
    Step s = r.next_element();
    if (s == Step::item) return r.fail_next("trailing characters");
    return s == Step::end;
  }
  std::uint64_t seen = 0;
  std::string_view key;
  for (;;) {
    Step s = r.next_member(key);
    if (s == Step::error) return false;
    if (s == Step::end) break;
    std::size_t i = 0;
    while (i < N && rec.fields[i].key != key) ++i;
    if (i == N) {
      if (!r.skip_value()) return false;
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (seen & bit) return r.fail_duplicate_field(key);
    seen |= bit;
    if (!rec.fields[i].read(r, out)) return false;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!(seen & (std::uint64_t{1} << i)) && rec.fields[i].presence == Presence::required) {
      return r.fail_missing_field(rec.fields[i].key);
    }
  }
  return true;
}

// Writes the object form: every field in declaration order, absent optionals as null.
template <class T, std::size_t N>
void write_record(Writer& w, const Record<T, N>& rec, const T& value) {
  w.raw('{');
  for (std::size_t i = 0; i < N; ++i) {
    w.key(rec.fields[i].key, i == 0);
    rec.fields[i].write(w, value);
  }
  w.raw('}');
}

// A whole text holding one T (white space around it allowed). All or nothing.
template <class T>
Result<T> read_document(std::string_view text) {
  Reader r(text);
  T value{};
  if (!read_value(r, value) || !r.finish()) return r.error();
  return value;
}

// Appends the compact JSON of a T.
template <class T>
void write_document(const T& value, std::string& out) {
  Writer w(out);
  write_value(w, value);
}

template <class T>
std::string write_document(const T& value) {
  std::string out;
  write_document(value, out);
  return out;
}

}  // namespace vl::json
