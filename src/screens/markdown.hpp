#pragma once

// The guide's Markdown as HTML: CommonMark through cmark-gfm with every
// extension it ships (tables, strikethrough, task lists, autolinks, the tag
// filter, footnotes) and smart punctuation, plus small syntax extensions of
// our own on its extension interface: metadata blocks, heading attributes,
// inline and display math, GitHub-style alert block quotes, definition
// lists, superscript, subscript and wiki links.
//
// The guide may be a file the user edited or was given, so the page runs no
// script from it: raw HTML is left out, a link or image whose target is not
// a web or mail address, a fragment or a relative address is emptied, and a
// heading keeps only an id and classes that are plain names.

#include <string>
#include <string_view>

namespace vl::ui {

std::string render_markdown(std::string_view markdown);

}  // namespace vl::ui
