#pragma once

// The typed layer. Record<T> is a table of a record's fields, from which
// read_record and write_record give the one JSON form of a stored record: an
// object with the keys in declaration order, or on reading also an array of
// the fields in that order.
//
// A field of Presence::defaulted is left out of the written object while it
// holds the value-initialised record's value, so that adding one to a record
// changes no earlier written form (and older readers, which skip unknown keys,
// still read what is written); the texts that count a record's fields leave
// it out too, so that they stay as earlier versions gave them.
// Presence::defaulted_written reads the same way but is always written and
// counted: the fields whose files already hold them at their defaults.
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
// later value), json::Value (any value), Result<T> (an outcome, {"Ok":value}
// or {"Err":"text"}), and every type with read_value / write_value overloads
// found by argument-dependent lookup (Point, the map records, ...).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/result.hpp"

namespace vl::json {

enum class Presence : std::uint8_t {
  required,           // a missing key or a short array fails
  defaulted,          // missing: the member keeps the default of a value-initialised
                      // record; not written while it holds that default, nor counted
  defaulted_written,  // read as defaulted, always written
  optional,           // a std::optional member: a missing key reads as absent, but the
                      // array form must hold it (null or a value)
};

template <class T>
struct Field {
  std::string_view key;
  Presence presence;
  bool (*read)(Reader&, T&);
  void (*write)(Writer&, const T&);
  bool (*at_default)(const T&);  // the member equals a value-initialised T's
  // The member alone, so that records can be merged field by field.
  void (*copy)(T& to, const T& from);
  bool (*same)(const T&, const T&);  // equal, or without ==, written alike
};

template <class T, std::size_t N>
struct Record {
  // "Area": the texts say "struct Area", "struct Area with 8 elements" (the
  // fields but the defaulted ones).
  std::string_view name;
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

// Not constexpr, so that a record table naming a defaulted field without ==
// fails to compile.
void defaulted_member_needs_equality();
}  // namespace detail

// One field bound to a data member: json::field<&Area::name>("name").
template <auto Member>
constexpr auto field(std::string_view key, Presence presence = Presence::required) {
  using C = typename detail::MemberOf<decltype(Member)>::Class;
  using M = typename detail::MemberOf<decltype(Member)>::Type;
  if (presence == Presence::defaulted && !std::equality_comparable<M>) {
    detail::defaulted_member_needs_equality();
  }
  return Field<C>{
      key,
      presence,
      [](Reader& r, C& obj) -> bool { return read_value(r, obj.*Member); },
      [](Writer& w, const C& obj) { write_value(w, obj.*Member); },
      [](const C& obj) -> bool {
        if constexpr (std::equality_comparable<M>) {
          static const C kDefault{};
          return obj.*Member == kDefault.*Member;
        } else {
          return false;
        }
      },
      [](C& to, const C& from) { to.*Member = from.*Member; },
      [](const C& a, const C& b) -> bool {
        if constexpr (std::equality_comparable<M>) {
          return a.*Member == b.*Member;
        } else {
          std::string x, y;
          Writer wa(x), wb(y);
          write_value(wa, a.*Member);
          write_value(wb, b.*Member);
          return x == y;
        }
      },
  };
}

template <class T, class... F>
constexpr Record<T, sizeof...(F)> record(std::string_view name, F... fields) {
  return Record<T, sizeof...(F)>{name, {fields...}};
}

// A record whose fields stand in a table that says more of each (how the
// user hears it named, ...): the member `field` of every entry, in order.
template <class T, class E, std::size_t N>
constexpr Record<T, N> record_from(std::string_view name, const E (&entries)[N], Field<T> E::*field) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return Record<T, N>{name, {entries[I].*field...}};
  }
  (std::make_index_sequence<N>{});
}

namespace detail {
// "struct {name} with {n} elements", built on failure only.
std::string struct_length_text(std::string_view name, std::size_t n);

// The fields a record's texts count: the defaulted ones came later.
template <class T, std::size_t N>
constexpr std::size_t counted_fields(const Record<T, N>& rec) {
  std::size_t n = 0;
  for (const Field<T>& f : rec.fields) n += f.presence == Presence::defaulted ? 0 : 1;
  return n;
}

// The members of the object form, after its opening brace.
template <class T, std::size_t N>
bool read_members(Reader& r, const Record<T, N>& rec, T& out) {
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
  if (!is_array) return detail::read_members(r, rec, out);
  for (std::size_t i = 0; i < N; ++i) {
    Step s = r.next_element();
    if (s == Step::error) return false;
    if (s == Step::end) {
      for (std::size_t j = i; j < N; ++j) {
        const Presence p = rec.fields[j].presence;
        if (p != Presence::defaulted && p != Presence::defaulted_written) {
          return r.fail_invalid_length(j, detail::struct_length_text(rec.name, detail::counted_fields(rec)));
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

// The object form only, for messages that never had the array form: any
// other value fails with "invalid type: {}, expected a map".
template <class T, std::size_t N>
[[nodiscard]] bool read_record_object(Reader& r, const Record<T, N>& rec, T& out) {
  static_assert(N <= 64, "a record of at most 64 fields");
  out = T{};
  return r.begin_object("a map") && detail::read_members(r, rec, out);
}

// Writes the object form: the fields in declaration order, absent optionals
// as null, defaulted fields only when they differ from their default.
template <class T, std::size_t N>
void write_record(Writer& w, const Record<T, N>& rec, const T& value) {
  w.raw('{');
  bool first = true;
  for (const Field<T>& f : rec.fields) {
    if (f.presence == Presence::defaulted && f.at_default(value)) continue;
    w.key(f.key, first);
    first = false;
    f.write(w, value);
  }
  w.raw('}');
}

namespace detail {
// The outcome's opening `{"Ok":` or `{"Err":`; `ok` tells which.
bool begin_outcome(Reader& r, bool& ok);
// Its closing brace: a second variant fails.
bool end_outcome(Reader& r);
}  // namespace detail

template <class T>
[[nodiscard]] bool read_value(Reader& r, Result<T>& out) {
  bool ok = false;
  if (!detail::begin_outcome(r, ok)) return false;
  if (ok) {
    T value{};
    if (!read_value(r, value)) return false;
    out = std::move(value);
  } else {
    std::string text;
    if (!r.read_string(text)) return false;
    out = Error{std::move(text)};
  }
  return detail::end_outcome(r);
}

template <Writable T>
void write_value(Writer& w, const Result<T>& outcome) {
  w.raw('{');
  if (outcome.ok()) {
    w.key("Ok", true);
    write_value(w, outcome.value());
  } else {
    w.key("Err", true);
    w.string(outcome.error());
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
