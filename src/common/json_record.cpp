/*
 * Reads the shell around an outcome's payload: begin_outcome takes the brace and variant key, its
 * caller then reads the value, and end_outcome must follow to consume the closing brace.
 */
#include "common/json_record.hpp"

#include <cstdlib>
#include <string>

#include "common/counted.hpp"
#include "common/failure_text.hpp"

namespace vl::json {

namespace detail {

std::string struct_length_text(std::string_view name, std::size_t n) {
  return "struct " + std::string(name) + " with " + counted(std::uint64_t{n}, "element", "elements");
}

void defaulted_member_needs_equality() { std::abort(); }

namespace {
constexpr std::string_view kOutcome = "an outcome Ok or Err";
}  // namespace

bool begin_outcome(Reader& r, bool& ok) {
  if (!r.begin_object(kOutcome)) return false;
  std::string_view key;
  Step s = r.next_member(key);
  if (s == Step::error) return false;
  if (s == Step::end) return r.fail("invalid type: map with no variant, expected an outcome Ok or Err");
  if (key != "Ok" && key != "Err") {
    return r.fail("unknown variant `" + shorten_text(key, kQuotedStringLimit) + "`, expected `Ok` or `Err`");
  }
  // key is a view that the next reader call invalidates, so the choice is stored as a bool before
  // the payload is read.
  ok = key == "Ok";
  return true;
}

bool end_outcome(Reader& r) {
  std::string_view key;
  Step s = r.next_member(key);
  if (s == Step::item) {
    return r.fail("invalid type: map with more than one variant, expected an outcome Ok or Err");
  }
  // On Step::error the reader already holds its failure, so false is enough.
  return s == Step::end;
}

}  // namespace detail

}  // namespace vl::json
