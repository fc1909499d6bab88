#include "screens/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::ui {
namespace {

cmark_mem* memory() { return cmark_get_default_mem_allocator(); }

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool is_blank_char(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_ascii_punctuation(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// A node whose HTML is given as it is: cmark writes the text of a custom
// node unchanged, so everything in it must already be escaped.
cmark_node* raw_inline(const std::string& html) {
  cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_CUSTOM_INLINE, memory());
  cmark_node_set_on_enter(node, html.c_str());
  cmark_node_set_on_exit(node, "");
  return node;
}

cmark_node* raw_block(const std::string& enter, const std::string& exit) {
  cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_CUSTOM_BLOCK, memory());
  cmark_node_set_on_enter(node, enter.c_str());
  cmark_node_set_on_exit(node, exit.c_str());
  return node;
}

cmark_node* text_node(const std::string& literal) {
  cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_TEXT, memory());
  cmark_node_set_literal(node, literal.c_str());
  return node;
}

// A block whose HTML tags sit on one line with its inline content, as
// cmark writes a heading: the children go into the node returned.
cmark_node* raw_line_block(const std::string& enter, const std::string& exit, cmark_node** block) {
  *block = raw_block("", "");
  cmark_node* inner = cmark_node_new_with_mem(CMARK_NODE_CUSTOM_INLINE, memory());
  cmark_node_set_on_enter(inner, enter.c_str());
  cmark_node_set_on_exit(inner, exit.c_str());
  cmark_node_append_child(*block, inner);
  return inner;
}

void move_children(cmark_node* from, cmark_node* to) {
  while (cmark_node* child = cmark_node_first_child(from)) {
    cmark_node_unlink(child);
    cmark_node_append_child(to, child);
  }
}

// Puts `replacement` where `node` was, with the children of `node`.
void replace_keeping_children(cmark_node* node, cmark_node* replacement) {
  move_children(node, replacement);
  cmark_node_replace(node, replacement);
  cmark_node_free(node);
}

std::string literal(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text ? text : "";
}

// Every node of the tree of `type`, in document order, collected before any
// is changed.
std::vector<cmark_node*> nodes_of_type(cmark_node* root, cmark_node_type type) {
  std::vector<cmark_node*> out;
  cmark_iter* iter = cmark_iter_new(root);
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == type) out.push_back(node);
  }
  cmark_iter_free(iter);
  return out;
}

// ---- Inline syntax: the inline parser's text is read byte by byte; it ends
// in a NUL byte (the parser turns NUL bytes of the input into U+FFFD).

struct Cursor {
  cmark_inline_parser* parser;
  unsigned char at(int i) const { return cmark_inline_parser_peek_at(parser, i); }
  std::string slice(int from, int to) const {
    std::string out;
    for (int i = from; i < to; ++i) out += static_cast<char>(at(i));
    return out;
  }
};

// $inline$ (no blank just inside the dollars, no digit right after the
// closing one, so "$5 and $10" stays text) and $$display$$.
cmark_node* match_math(cmark_syntax_extension*, cmark_parser*, cmark_node*, unsigned char character,
                       cmark_inline_parser* ip) {
  // Every extension is asked about every character that cmark has no rule for.
  if (character != '$') return nullptr;
  const Cursor c{ip};
  const int start = cmark_inline_parser_get_offset(ip);
  const bool display = c.at(start + 1) == '$';
  const int open = start + (display ? 2 : 1);
  if (!display && (c.at(open) == 0 || is_blank_char(c.at(open)))) return nullptr;
  for (int i = open; c.at(i) != 0; ++i) {
    if (c.at(i) == '\\' && c.at(i + 1) != 0) {
      ++i;
      continue;
    }
    if (c.at(i) != '$' || i == open) continue;
    if (display) {
      if (c.at(i + 1) != '$') continue;
    } else if (is_blank_char(c.at(i - 1)) || (c.at(i + 1) >= '0' && c.at(i + 1) <= '9')) {
      continue;
    }
    cmark_inline_parser_set_offset(ip, i + (display ? 2 : 1));
    return raw_inline(std::string("<span class=\"math math-") + (display ? "display" : "inline") + "\">" +
                      escape_html(c.slice(open, i)) + "</span>");
  }
  return nullptr;
}

// ^superscript^: one run without blanks between single marks (a blank may
// be escaped); [^ is a footnote reference.
cmark_node* match_script(cmark_inline_parser* ip, unsigned char mark, const char* tag) {
  const Cursor c{ip};
  const int start = cmark_inline_parser_get_offset(ip);
  if (start > 0 && (c.at(start - 1) == mark || (mark == '^' && c.at(start - 1) == '['))) return nullptr;
  if (c.at(start + 1) == mark) return nullptr;
  std::string content;
  for (int i = start + 1;; ++i) {
    const unsigned char ch = c.at(i);
    if (ch == 0 || is_blank_char(ch)) return nullptr;
    if (ch == '\\' && (is_ascii_punctuation(c.at(i + 1)) || c.at(i + 1) == ' ')) {
      content += static_cast<char>(c.at(++i));
      continue;
    }
    if (ch == mark) {
      if (content.empty() || c.at(i + 1) == mark) return nullptr;
      cmark_inline_parser_set_offset(ip, i + 1);
      return raw_inline(std::string("<") + tag + ">" + escape_html(content) + "</" + tag + ">");
    }
    content += static_cast<char>(ch);
  }
}

cmark_node* match_superscript(cmark_syntax_extension*, cmark_parser*, cmark_node*, unsigned char character,
                              cmark_inline_parser* ip) {
  if (character != '^') return nullptr;
  return match_script(ip, '^', "sup");
}

// ---- Syntax found after parsing, in the finished tree.

bool is_attribute_name(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "# Heading {#id .class key=value}": of the attributes only an id and
// classes whose values are plain names reach the heading; every other one is
// dropped, so no event handler or focus trick comes from a guide.
std::optional<std::string> heading_attributes(std::string_view block) {
  std::string id;
  std::string classes;
  const auto add_class = [&](std::string_view name) {
    if (!is_attribute_name(name)) return;
    if (!classes.empty()) classes += ' ';
    classes += name;
  };
  std::size_t i = 0;
  while (i < block.size()) {
    if (block[i] == ' ' || block[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t end = block.find_first_of(" \t", i);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view token = block.substr(i, end - i);
    i = end;
    if (token.size() > 1 && token[0] == '#') {
      if (is_attribute_name(token.substr(1))) id = token.substr(1);
    } else if (token.size() > 1 && token[0] == '.') {
      add_class(token.substr(1));
    } else if (const std::size_t eq = token.find('='); eq != std::string_view::npos && eq > 0) {
      const std::string_view key = token.substr(0, eq);
      if (!is_attribute_name(key)) return std::nullopt;
      const std::string_view value = token.substr(eq + 1);
      if (key == "id" && is_attribute_name(value)) id = value;
      if (key == "class") add_class(value);
    } else {
      return std::nullopt;
    }
  }
  std::string out;
  if (!id.empty()) out += " id=\"" + escape_html(id) + "\"";
  if (!classes.empty()) out += " class=\"" + escape_html(classes) + "\"";
  return out;
}

void apply_heading_attributes(cmark_node* root) {
  for (cmark_node* heading : nodes_of_type(root, CMARK_NODE_HEADING)) {
    cmark_node* last = cmark_node_last_child(heading);
    if (!last || cmark_node_get_type(last) != CMARK_NODE_TEXT) continue;
    std::string text = literal(last);
    if (text.empty() || text.back() != '}') continue;
    const std::size_t open = text.rfind('{');
    if (open == std::string::npos || (open > 0 && text[open - 1] != ' ' && text[open - 1] != '\t')) continue;
    const std::optional<std::string> attributes =
        heading_attributes(std::string_view(text).substr(open + 1, text.size() - open - 2));
    if (!attributes) continue;
    text.erase(open);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.empty()) {
      cmark_node_free(last);
    } else {
      cmark_node_set_literal(last, text.c_str());
    }
    const std::string level = std::to_string(cmark_node_get_heading_level(heading));
    cmark_node* block = nullptr;
    cmark_node* inner = raw_line_block("<h" + level + *attributes + ">", "</h" + level + ">", &block);
    move_children(heading, inner);
    cmark_node_replace(heading, block);
    cmark_node_free(heading);
  }
}

// A block quote whose first line is [!NOTE], [!TIP], [!IMPORTANT],
// [!WARNING] or [!CAUTION] becomes an alert of that kind.
void apply_alerts(cmark_node* root) {
  static constexpr std::array<std::string_view, 5> kKinds = {"note", "tip", "important", "warning",
                                                             "caution"};
  for (cmark_node* quote : nodes_of_type(root, CMARK_NODE_BLOCK_QUOTE)) {
    cmark_node* paragraph = cmark_node_first_child(quote);
    if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) continue;
    cmark_node* first = cmark_node_first_child(paragraph);
    if (!first || cmark_node_get_type(first) != CMARK_NODE_TEXT) continue;
    const std::string text = literal(first);
    cmark_node* after = cmark_node_next(first);
    const bool line_ends = !after || cmark_node_get_type(after) == CMARK_NODE_SOFTBREAK ||
                           cmark_node_get_type(after) == CMARK_NODE_LINEBREAK;
    if (!line_ends) continue;
    for (std::string_view kind : kKinds) {
      if (text.size() != kind.size() + 3 || !starts_with_ignoring_case(text.substr(2), kind) ||
          text.compare(0, 2, "[!") != 0 || text.back() != ']') {
        continue;
      }
      if (after) cmark_node_free(after);
      cmark_node_free(first);
      if (!cmark_node_first_child(paragraph)) cmark_node_free(paragraph);
      replace_keeping_children(
          quote,
          raw_block("<blockquote class=\"markdown-alert-" + std::string(kind) + "\">", "</blockquote>"));
      break;
    }
  }
}

bool starts_definition(cmark_node* node) {
  if (!node || cmark_node_get_type(node) != CMARK_NODE_TEXT) return false;
  const std::string text = literal(node);
  return text.size() >= 2 && text[0] == ':' && (text[1] == ' ' || text[1] == '\t');
}

// A paragraph of term lines followed by lines that start with ": " becomes a
// definition list; a line without the colon continues the definition above.
void apply_definition_lists(cmark_node* root) {
  for (cmark_node* paragraph : nodes_of_type(root, CMARK_NODE_PARAGRAPH)) {
    std::vector<std::vector<cmark_node*>> lines(1);
    for (cmark_node* n = cmark_node_first_child(paragraph); n; n = cmark_node_next(n)) {
      if (cmark_node_get_type(n) == CMARK_NODE_SOFTBREAK) {
        lines.emplace_back();
      } else {
        lines.back().push_back(n);
      }
    }
    const auto is_definition = [](const std::vector<cmark_node*>& line) {
      return !line.empty() && starts_definition(line.front());
    };
    if (lines.size() < 2 || is_definition(lines[0])) continue;
    std::size_t first_definition = 1;
    while (first_definition < lines.size() && !is_definition(lines[first_definition])) ++first_definition;
    if (first_definition == lines.size()) continue;

    cmark_node* list = raw_block("<dl>", "</dl>");
    cmark_node* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool definition = is_definition(lines[i]);
      if (i < first_definition || definition) {
        cmark_node* block = nullptr;
        current = raw_line_block(definition ? "<dd>" : "<dt>", definition ? "</dd>" : "</dt>", &block);
        cmark_node_append_child(list, block);
        if (definition) {
          cmark_node* text = lines[i].front();
          std::string rest = literal(text).substr(2);
          if (rest.empty() && lines[i].size() > 1) {
            cmark_node_free(text);
            lines[i].erase(lines[i].begin());
          } else {
            cmark_node_set_literal(text, rest.c_str());
          }
        }
      } else {
        cmark_node_append_child(current, cmark_node_new_with_mem(CMARK_NODE_SOFTBREAK, memory()));
      }
      for (cmark_node* n : lines[i]) {
        cmark_node_unlink(n);
        cmark_node_append_child(current, n);
      }
    }
    cmark_node_replace(paragraph, list);
    cmark_node_free(paragraph);
  }
}

bool inside_link(cmark_node* node) {
  for (cmark_node* p = cmark_node_parent(node); p; p = cmark_node_parent(p)) {
    const cmark_node_type t = cmark_node_get_type(p);
    if (t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE) return true;
  }
  return false;
}

struct TextMatch {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the match
  cmark_node* node = nullptr;
};

// Replaces the matches that `find` gives in the text outside links by the
// nodes it makes. `find` looks in a text from a position on.
template <typename Find>
void replace_in_text(cmark_node* root, Find find) {
  for (cmark_node* text : nodes_of_type(root, CMARK_NODE_TEXT)) {
    if (inside_link(text)) continue;
    const std::string whole = literal(text);
    std::vector<TextMatch> matches;
    std::size_t from = 0;
    while (std::optional<TextMatch> m = find(whole, from)) {
      from = m->end;
      matches.push_back(std::move(*m));
    }
    if (matches.empty()) continue;
    cmark_node* tail = text;
    std::size_t done = 0;
    for (const TextMatch& m : matches) {
      if (m.start > done) {
        cmark_node* piece = text_node(whole.substr(done, m.start - done));
        cmark_node_insert_after(tail, piece);
        tail = piece;
      }
      cmark_node_insert_after(tail, m.node);
      tail = m.node;
      done = m.end;
    }
    if (done < whole.size()) cmark_node_insert_after(tail, text_node(whole.substr(done)));
    cmark_node_free(text);
  }
}

// [[Target]] and [[Target|label]] become links to Target, made as cmark's
// own, so their targets are written and checked as every other link's.
std::optional<TextMatch> find_wiki_link(const std::string& text, std::size_t from) {
  for (std::size_t open = text.find("[[", from); open != std::string::npos;
       open = text.find("[[", open + 1)) {
    const std::size_t close = text.find("]]", open + 2);
    if (close == std::string::npos) return std::nullopt;
    const std::string inner = text.substr(open + 2, close - open - 2);
    const std::size_t bar = inner.find('|');
    const std::string target = inner.substr(0, bar);
    const std::string label = bar == std::string::npos ? inner : inner.substr(bar + 1);
    if (target.empty() || label.empty() || inner.find_first_of("[\n") != std::string::npos) continue;
    cmark_node* link = cmark_node_new_with_mem(CMARK_NODE_LINK, memory());
    cmark_node_set_url(link, target.c_str());
    cmark_node_append_child(link, text_node(label));
    return TextMatch{open, close + 2, link};
  }
  return std::nullopt;
}

// H~2~O: a single tilde on each side of a run without blanks. cmark leaves
// single tildes as text, since only doubled ones strike through.
std::optional<TextMatch> find_subscript(const std::string& text, std::size_t from) {
  const auto lone_tilde = [&](std::size_t i) {
    return text[i] == '~' && (i == 0 || text[i - 1] != '~') && (i + 1 >= text.size() || text[i + 1] != '~');
  };
  for (std::size_t open = text.find('~', from); open != std::string::npos; open = text.find('~', open + 1)) {
    if (!lone_tilde(open)) continue;
    std::size_t close = open + 1;
    while (close < text.size() && text[close] != '~' &&
           !is_blank_char(static_cast<unsigned char>(text[close]))) {
      ++close;
    }
    if (close >= text.size() || close == open + 1 || !lone_tilde(close)) continue;
    return TextMatch{open, close + 1,
                     raw_inline("<sub>" + escape_html(text.substr(open + 1, close - open - 1)) + "</sub>")};
  }
  return std::nullopt;
}

cmark_node* postprocess(cmark_syntax_extension*, cmark_parser*, cmark_node* root) {
  cmark_consolidate_text_nodes(root);
  apply_heading_attributes(root);
  apply_alerts(root);
  apply_definition_lists(root);
  replace_in_text(root, find_wiki_link);
  replace_in_text(root, find_subscript);
  return nullptr;
}

cmark_syntax_extension* inline_extension(const char* name, cmark_match_inline_func match,
                                         unsigned char mark) {
  cmark_syntax_extension* ext = cmark_syntax_extension_new(name);
  cmark_syntax_extension_set_match_inline_func(ext, match);
  cmark_llist* chars = cmark_llist_append(memory(), nullptr, reinterpret_cast<void*>(std::uintptr_t{mark}));
  cmark_syntax_extension_set_special_inline_chars(ext, chars);
  return ext;
}

// Never destroyed: the extensions live as long as cmark's own registry.
const std::vector<cmark_syntax_extension*>& extensions() {
  static const auto* all = new std::vector<cmark_syntax_extension*>([] {
    cmark_gfm_core_extensions_ensure_registered();
    std::vector<cmark_syntax_extension*> list = {
        inline_extension("math", match_math, '$'),
        inline_extension("superscript", match_superscript, '^'),
    };
    cmark_syntax_extension* after_parsing = cmark_syntax_extension_new("vanterlook-blocks");
    cmark_syntax_extension_set_postprocess_func(after_parsing, postprocess);
    list.push_back(after_parsing);
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
      list.push_back(cmark_find_syntax_extension(name));
    }
    return list;
  }());
  return *all;
}

// What a browser may do with a link target: after ASCII white space and
// control characters are taken out (browsers drop some of them themselves,
// "java\tscript:" runs as "javascript:"), only web and mail addresses,
// fragments and addresses relative to the program's folder pass. A target
// that begins with two slashes names another host's file share and does not.
bool is_safe_link_target(std::string_view url) {
  std::string target;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u != 0x7F) target += ascii_lower(c);
  }
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  if (target.size() >= 2 && slash(target[0]) && slash(target[1])) return false;
  if (target.empty() || !(target[0] >= 'a' && target[0] <= 'z')) return true;
  const auto in_scheme = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  std::size_t i = 1;
  while (i < target.size() && in_scheme(target[i])) ++i;
  if (i == target.size() || target[i] != ':') return true;
  const std::string_view scheme = std::string_view(target).substr(0, i);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Every link and image of the finished tree, whatever syntax made it.
void empty_unsafe_links(cmark_node* root) {
  for (cmark_node_type type : {CMARK_NODE_LINK, CMARK_NODE_IMAGE}) {
    for (cmark_node* node : nodes_of_type(root, type)) {
      const char* url = cmark_node_get_url(node);
      if (url && !is_safe_link_target(url)) cmark_node_set_url(node, "");
    }
  }
}

bool is_line(std::string_view line, std::string_view fence) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line == fence;
}

// A metadata block at the very start, between lines of three dashes (or a
// dashed opening and a line of three dots) or of three plus signs, is not
// shown. A dashed opening needs a non-blank line after it, or it is a rule.
std::string_view without_metadata(std::string_view text) {
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return text;
  const std::string_view first = text.substr(0, first_end);
  const bool dashes = is_line(first, "---");
  if (!dashes && !is_line(first, "+++")) return text;
  std::size_t pos = first_end + 1;
  const std::string_view second = text.substr(pos, text.find('\n', pos) - pos);
  if (dashes && second.find_first_not_of(" \t\r") == std::string_view::npos) return text;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (dashes ? (is_line(line, "---") || is_line(line, "...")) : is_line(line, "+++")) {
      return end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return text;
}

}  // namespace

std::string render_markdown(std::string_view markdown) {
  const int options =
      CMARK_OPT_SMART | CMARK_OPT_FOOTNOTES | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(
      cmark_parser_new_with_mem(options, memory()), cmark_parser_free);
  for (cmark_syntax_extension* ext : extensions()) cmark_parser_attach_syntax_extension(parser.get(), ext);
  const std::string_view text = without_metadata(markdown);
  cmark_parser_feed(parser.get(), text.data(), text.size());
  cmark_node* root = cmark_parser_finish(parser.get());
  empty_unsafe_links(root);
  char* html =
      cmark_render_html_with_mem(root, options, cmark_parser_get_syntax_extensions(parser.get()), memory());
  std::string out = html ? html : "";
  memory()->free(html);
  cmark_node_free(root);
  return out;
}

}  // namespace vl::ui
