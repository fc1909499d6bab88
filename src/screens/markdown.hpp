#pragma once

// The guide's Markdown as HTML: CommonMark through cmark-gfm with every
// extension it ships (tables, strikethrough, task lists, autolinks, the tag
// filter, footnotes) and smart punctuation, plus small syntax extensions of
// our own on its extension interface: metadata blocks, heading attributes,
// inline and display math, GitHub-style alert block quotes, definition
// lists, superscript, subscript and wiki links.
//
// Raw HTML is left out and javascript:, vbscript:, file: and data: links are
// emptied: the guide may be a file the user edited.

#include <string>
#include <string_view>

namespace vl::ui {

std::string render_markdown(std::string_view markdown);

}  // namespace vl::ui
