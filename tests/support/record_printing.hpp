#pragma once

// Force-included into every test: a failing assertion prints a record (any
// type with a write_value found by argument-dependent lookup) as its JSON
// form rather than as bytes. GoogleTest finds PrintTo by argument-dependent
// lookup only, hence the using-declaration in each namespace that holds
// records.

#include <ostream>
#include <type_traits>

#include "common/json_record.hpp"

namespace vl::testing_printing {

// Class and enumeration types only: a pointer would reach write_value(bool).
template <class T>
concept JsonPrintable = (std::is_class_v<T> || std::is_enum_v<T>)&&json::Writable<T>;

template <class T>
requires JsonPrintable<T>
void PrintTo(const T& value, std::ostream* os) { *os << json::write_document(value); }

}  // namespace vl::testing_printing

namespace vl {
using testing_printing::PrintTo;
}
namespace vl::json {
using testing_printing::PrintTo;
}
namespace vl::ui {
using testing_printing::PrintTo;
}
namespace vl::explore {
using testing_printing::PrintTo;
}
namespace vl::audio {
using testing_printing::PrintTo;
}
namespace vl::native {
using testing_printing::PrintTo;
}
namespace vl::request {
using testing_printing::PrintTo;
}
namespace vl::reply {
using testing_printing::PrintTo;
}
