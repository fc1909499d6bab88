#pragma once

// Text from outside (a server's message, an error member of a reply, a
// reader's quote of a found value, a name in a reply) passes through here
// before it is spoken: it carries no control characters, and no failure
// sentence exceeds 300 characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// Characters are Unicode scalar values; a cut never splits one.
inline constexpr std::size_t kFailureTextLimit = 300;
inline constexpr std::size_t kQuotedStringLimit = 40;

// Every run of control characters (C0, DEL and C1: U+0000..U+001F and
// U+007F..U+009F) replaced by one space: a line break, a colour escape or a
// bell from outside neither reaches the speech nor breaks a transcript line.
std::string without_control_characters(std::string_view text);
// The same in place; a text without any is left untouched.
void remove_control_characters(std::string& text);

// The number of characters of UTF-8 text.
std::size_t character_count(std::string_view text);

// `text` when it has at most `max_chars` characters, else its first
// `max_chars` characters followed by "…".
std::string shorten_text(std::string_view text, std::size_t max_chars);

// `text` cut to at most 300 characters, the cut marked by "…" (which counts).
std::string bound_failure_text(std::string_view text);

// before + detail + after in at most 300 characters: only `detail` (the
// part that came from outside) is cut, so the sentence keeps its frame. The
// detail loses its control characters first.
std::string failure_sentence(std::string_view before, std::string_view detail, std::string_view after = {});

}  // namespace vl
