#include "common/json_record.hpp"

#include <string>

namespace vl::json {

namespace detail {

std::string struct_length_text(std::string_view name, std::size_t n) {
  return "struct " + std::string(name) + " with " + std::to_string(n) + " elements";
}

}  // namespace detail

}  // namespace vl::json
