/*
 * Constructs, converts and searches the variant behind Value. The signed constructor files
 * non-negative numbers under the unsigned alternative, so a whole number compares equal whether it
 * came in signed or unsigned. The checked reads build on that split: they ask the variant for one
 * alternative after another and report absence when none fits.
 */
#include "common/json_value.hpp"

#include <cstdint>
#include <utility>

namespace vl::json {

// Variant equality compares the alternative before the content, so without this move
// Value(std::int64_t{5}) and Value(std::uint64_t{5}) would differ.
Value::Value(std::int64_t i) {
  if (i >= 0) {
    v_ = static_cast<std::uint64_t>(i);
  } else {
    v_ = i;
  }
}
Value::Value(Array a) : v_(std::move(a)) {}
Value::Value(Object o) : v_(std::move(o)) {}

bool Value::is_number() const {
  Type t = type();
  return t == Type::integer || t == Type::unsigned_integer || t == Type::floating;
}

std::optional<bool> Value::to_bool() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> Value::to_u64() const {
  if (const std::uint64_t* u = std::get_if<std::uint64_t>(&v_)) return *u;
  return std::nullopt;  // negative integers never fit; doubles are not exact integers by kind
}

std::optional<std::int64_t> Value::to_i64() const {
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (const std::uint64_t* u = std::get_if<std::uint64_t>(&v_)) {
    // Tested before the cast, so 2^63 comes back absent instead of wrapping to a negative number.
    if (*u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

std::optional<double> Value::to_double() const {
  if (const double* d = std::get_if<double>(&v_)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (const std::uint64_t* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
  return std::nullopt;
}

const Array* Value::as_array() const { return std::get_if<Array>(&v_); }
const Object* Value::as_object() const { return std::get_if<Object>(&v_); }
Array* Value::as_array() { return std::get_if<Array>(&v_); }
Object* Value::as_object() { return std::get_if<Object>(&v_); }

const Value* Value::find(std::string_view key) const {
  const Object* o = as_object();
  if (!o) return nullptr;
  // Walking from the end makes the first match the last duplicate: {"a":1,"a":2} yields 2.
  for (auto it = o->rbegin(); it != o->rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

}  // namespace vl::json
