/*
 * Turns values into compact JSON text by appending to the string the Writer refers to. write_value
 * switches on the kind of a Value and calls itself for elements and members, so recursion goes as
 * deep as the nesting. Commas belong to the containers: arrays write their own, while objects
 * leave them to Writer::key through a first flag. sort_members changes the value itself and has to
 * run before writing to affect the text.
 */
#include "common/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vl::json {

void Writer::number(double d) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(d)) {
    null();
    return;
  }
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room and its error code is not consulted.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  out_.append(buf, res.ptr);
  // Keep it a float on reading back: "1" would read as an integer.
  if (std::memchr(buf, '.', res.ptr - buf) == nullptr && std::memchr(buf, 'e', res.ptr - buf) == nullptr) {
    // 5.0 prints as "5" and becomes "5.0"; 1e+30 already has an exponent and stays.
    out_.append(".0");
  }
}

void Writer::number(std::uint64_t u) {
  // The largest value has 20 digits, so 24 bytes suffice.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, res.ptr);
}

void Writer::number(std::int64_t i) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr);
}

void Writer::string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.push_back('"');
  // Start of the bytes not yet copied. Plain bytes only advance i; an escape first flushes the run
  // before it, then restarts the run behind itself. For a"b that appends a, then \", and the final
  // append adds b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out_.append("\\\"");
        break;
      case '\\':
        out_.append("\\\\");
        break;
      case '\b':
        out_.append("\\b");
        break;
      case '\f':
        out_.append("\\f");
        break;
      case '\n':
        out_.append("\\n");
        break;
      case '\r':
        out_.append("\\r");
        break;
      case '\t':
        out_.append("\\t");
        break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(esc, sizeof esc);
      }
    }
  }
  out_.append(s.data() + run, s.size() - run);
  out_.push_back('"');
}

void Writer::key(std::string_view k, bool first) {
  if (!first) out_.push_back(',');
  string(k);
  out_.push_back(':');
}

void write_value(Writer& w, const Value& v) {
  switch (v.type()) {
    case Type::null:
      w.null();
      break;
    case Type::boolean:
      // Here and in the cases below, the type just switched on guarantees that the checked read is
      // present, which is what makes the dereference valid.
      w.boolean(*v.to_bool());
      break;
    case Type::integer:
      w.number(*v.to_i64());
      break;
    case Type::unsigned_integer:
      w.number(*v.to_u64());
      break;
    case Type::floating:
      w.number(*v.to_double());
      break;
    case Type::string:
      w.string(*v.as_string());
      break;
    case Type::array: {
      w.raw('[');
      bool first = true;
      for (const Value& e : *v.as_array()) {
        if (!first) w.raw(',');
        first = false;
        write_value(w, e);
      }
      w.raw(']');
      break;
    }
    case Type::object: {
      w.raw('{');
      bool first = true;
      for (const Member& m : *v.as_object()) {
        w.key(m.key, first);
        first = false;
        write_value(w, m.value);
      }
      w.raw('}');
      break;
    }
  }
}

void write_value(Writer& w, const std::map<std::string, std::string>& v) {
  w.raw('{');
  bool first = true;
  for (const auto& [k, val] : v) {
    w.key(k, first);
    first = false;
    w.string(val);
  }
  w.raw('}');
}

std::string to_string(const Value& value) {
  std::string out;
  Writer w(out);
  write_value(w, value);
  return out;
}

void sort_members(Value& value) {
  if (Object* object = value.as_object()) {
    // Stability matters for repeated keys: Value::find takes the last one, and an unstable sort
    // could change which value that is.
    std::stable_sort(object->begin(), object->end(),
                     [](const Member& a, const Member& b) { return a.key < b.key; });
    for (Member& member : *object) sort_members(member.value);
  } else if (Array* array = value.as_array()) {
    for (Value& element : *array) sort_members(element);
  }
}

}  // namespace vl::json
