#pragma once

// The compact writer: appends JSON to a growable buffer and cannot fail; the
// ground of the typed layer (json_record.hpp) with the writer's side of the
// built-in member types.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_value.hpp"

namespace vl::json {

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

// Compact text of a value: no white space, members in their order; doubles
// in the shortest form that reads back to the same bits (with ".0" when it
// would otherwise read as an integer), a non-finite double as null.
std::string to_string(const Value& value);

// Puts members in ascending byte order of their keys at every depth; members
// with the same key keep their order.
void sort_members(Value& value);

// ---------------------------------------------------------------------------
// write_value for the built-in member types. Record types add their own
// overloads (found by argument-dependent lookup).

inline void write_value(Writer& w, const std::string& v) { w.string(v); }
inline void write_value(Writer& w, double v) { w.number(v); }
inline void write_value(Writer& w, bool v) { w.boolean(v); }
inline void write_value(Writer& w, std::uint8_t v) { w.number(static_cast<std::uint64_t>(v)); }
inline void write_value(Writer& w, std::uint64_t v) { w.number(v); }
inline void write_value(Writer& w, std::int64_t v) { w.number(v); }
void write_value(Writer& w, const Value& v);
void write_value(Writer& w, const std::map<std::string, std::string>& v);

// A type with a write_value overload. The templates below ask it of their
// elements, so that a container of unwritable elements is itself unwritable
// rather than an error inside the template.
template <class T>
concept Writable = requires(Writer& w, const T& v) {
  write_value(w, v);
};

template <Writable T>
void write_value(Writer& w, const std::optional<T>& v);
template <Writable T>
void write_value(Writer& w, const std::vector<T>& v);
template <Writable A, Writable B>
void write_value(Writer& w, const std::pair<A, B>& v);

template <Writable T>
void write_value(Writer& w, const std::optional<T>& v) {
  if (v) {
    write_value(w, *v);
  } else {
    w.null();
  }
}

template <Writable T>
void write_value(Writer& w, const std::vector<T>& v) {
  w.raw('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) w.raw(',');
    write_value(w, v[i]);
  }
  w.raw(']');
}

template <Writable A, Writable B>
void write_value(Writer& w, const std::pair<A, B>& v) {
  w.raw('[');
  write_value(w, v.first);
  w.raw(',');
  write_value(w, v.second);
  w.raw(']');
}

}  // namespace vl::json
