// libFuzzer target of the JSON layer: any bytes, never a crash or a sanitizer
// report; every accepted text, written again and read again, gives the same
// value, and the typed readers agree with it.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/json_record.hpp"
#include "map/records.hpp"

namespace {

using vl::json::Type;
using vl::json::Value;

// Equal kinds and equal bits (so 0.0 and -0.0 differ).
bool same(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::floating:
      return std::bit_cast<std::uint64_t>(*a.to_double()) == std::bit_cast<std::uint64_t>(*b.to_double());
    case Type::array: {
      const auto &x = *a.as_array(), &y = *b.as_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same(x[i], y[i])) return false;
      }
      return true;
    }
    case Type::object: {
      const auto &x = *a.as_object(), &y = *b.as_object();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].key != y[i].key || !same(x[i].value, y[i].value)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "json_fuzz: %s\n", what);
  std::abort();
}

// A record read from the text must write a text that reads back equal and
// writes the same bytes again.
template <class T>
void check_record(std::string_view text) {
  auto first = vl::json::read_document<T>(text);
  if (!first) return;
  const std::string once = vl::json::write_document(*first);
  auto second = vl::json::read_document<T>(once);
  if (!second) fault("a written record does not read back");
  if (!(*second == *first)) fault("a record read back differs");
  if (vl::json::write_document(*second) != once) fault("a record is not written the same way twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = vl::json::parse(text);

  // skip_value checks exactly what parse accepts.
  vl::json::Reader skipper(text);
  const bool skipped = skipper.skip_value() && skipper.finish();
  if (skipped != value.ok()) fault("skip_value and parse disagree");

  if (value) {
    const std::string once = vl::json::to_string(*value);
    auto again = vl::json::parse(once);
    if (!again) fault("a written value does not read back");
    if (!same(*value, *again)) fault("a value read back differs");
    if (vl::json::to_string(*again) != once) fault("a value is not written the same way twice");
  } else if (value.error().find(" at line ") == std::string::npos) {
    fault("an error without its position");
  }

  check_record<vl::Area>(text);
  check_record<vl::Response>(text);
  check_record<vl::AddressContext>(text);
  check_record<vl::FallbackSpeeds>(text);
  return 0;
}
