#pragma once

// The program's one JSON layer: every stored file and every service reply
// passes through it. Four parts, each behind its own header:
//   - json_value.hpp: Value, the untyped model for service replies;
//   - json_reader.hpp: parse() and the pull reader, strict RFC 8259 text only;
//   - json_writer.hpp: to_string() and the compact writer;
//   - json_record.hpp: Record<T>, the one JSON form of a stored record.
//
// Objects keep their members in text order; integers that fit 64 bits stay
// exact.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vl::json {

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
  friend class Reader;  // parse() builds values in place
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

}  // namespace vl::json
