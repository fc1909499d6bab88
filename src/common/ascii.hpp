#pragma once

#include <string>
#include <string_view>

namespace vl {

// Maps A to Z onto a to z and leaves every other byte alone; the only case
// folding of the system outside Unicode-aware query normalisation.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// The text with its first byte lowered when it is A to Z: an instruction
// that goes on inside a sentence.
std::string lower_first_letter(std::string_view text);

// Same length in bytes and the same bytes after ascii_lower.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace vl
