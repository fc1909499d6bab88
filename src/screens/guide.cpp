/*
 * Turns the Markdown guide into an HTML page, writes it to the data folder and asks the shell to
 * open it. open_help drives this: the executable's folder supplies both the guide text and the
 * base address, and guide_page joins the two. The base address is needed because the page lies in
 * another folder than the guide, and relative links must still resolve beside the program. The
 * path helpers work on UTF-8 text alone and touch no disk, so either platform's URL form can be
 * built on any system.
 */
#include "screens/guide.hpp"

#include <vector>

#include "app/app_state.hpp"
#include "app/speech.hpp"
#include "assets/user_guide.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "screens/markdown.hpp"

namespace vl::ui {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What a URL path segment may hold as it is: the rest is written %XX.
bool keeps_in_segment(unsigned char c) {
  // Bytes from 0x80 up are refused too, so a UTF-8 letter is escaped byte by byte: "é" (C3 A9)
  // becomes "%C3%A9".
  if (c <= 0x20 || c >= 0x7F) return false;
  // "%" must be escaped or a folder really named "a%20b" would be read as "a b"; a bare "#" or "?"
  // would end the path.
  switch (c) {
    case '"':
    case '#':
    case '%':
    case '/':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '`':
    case '{':
    case '}':
      return false;
    default:
      return true;
  }
}

std::string encode_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because a negative char would index outside kHex.
  for (unsigned char c : segment) {
    if (keeps_in_segment(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The parts are views into `path`, so its text must outlive them. ".." is kept as a part.
std::vector<std::string_view> split_path(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // With "<=" a trailing separator gives one last empty part, which is dropped below; the step to
  // end + 1 then ends the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of(separators, pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    // Doubled separators and "." name no folder of their own.
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  return parts;
}

// A server name as a URL host: plain ASCII host names only, in lower case.
std::optional<std::string> host_of(std::string_view server) {
  if (server.empty()) return std::nullopt;
  std::string host;
  for (unsigned char c : server) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return std::nullopt;
    host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return host;
}

bool is_drive(std::string_view s) {
  return s.size() == 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

std::string with_segments(std::string url, const std::vector<std::string_view>& segments, std::size_t from) {
  for (std::size_t i = from; i < segments.size(); ++i) url += "/" + encode_segment(segments[i]);
  return url + "/";
}

}  // namespace

std::optional<std::string> windows_folder_url(std::string_view path) {
  constexpr std::string_view kSeparators = "\\/";
  bool unc = false;
  if (path.substr(0, 8) == "\\\\?\\UNC\\") {
    path.remove_prefix(8);
    unc = true;
  } else if (path.substr(0, 4) == "\\\\?\\") {
    path.remove_prefix(4);
  } else if (path.size() > 2 && kSeparators.find(path[0]) != std::string_view::npos &&
             kSeparators.find(path[1]) != std::string_view::npos) {
    path.remove_prefix(2);
    unc = true;
  }
  if (unc) {
    const std::vector<std::string_view> parts = split_path(path, kSeparators);
    // A server without a share names no folder.
    if (parts.size() < 2) return std::nullopt;
    const std::optional<std::string> host = host_of(parts[0]);
    if (!host) return std::nullopt;
    return with_segments("file://" + *host, parts, 1);
  }
  // A drive and its root: "C:" alone, or "C:folder", is relative.
  if (path.size() < 3 || !is_drive(path.substr(0, 2)) ||
      kSeparators.find(path[2]) == std::string_view::npos) {
    return std::nullopt;
  }
  const std::vector<std::string_view> parts = split_path(path.substr(2), kSeparators);
  return with_segments("file:///" + std::string(path.substr(0, 2)), parts, 0);
}

std::optional<std::string> posix_folder_url(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  return with_segments("file://", split_path(path, "/"), 0);
}

// Quotes and angle brackets are already percent-encoded in the URL, which leaves "&" as the one
// character to escape for the href attribute.
std::string guide_base_address(const std::optional<std::string>& folder_url) {
  if (!folder_url) return "";
  std::string out;
  for (char c : *folder_url) {
    if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// Both arguments go in unchanged, so they must already be escaped for their places.
std::string guide_page(std::string_view base_address, std::string_view guide_html) {
  std::string page =
      "<!doctype html>\n"
      "<html lang=\"en\">\n"
      "<meta charset=\"utf-8\">\n"
      "<base href=\"";
  page += base_address;
  page +=
      "\">\n"
      "<title>Vanterlook guide</title>\n"
      "<style>\n"
      "body { font-size: 1.1rem; line-height: 1.5; font-family: system-ui, sans-serif; max-width: 75ch; "
      "margin: 2rem auto; padding: 0 1rem; }\n"
      "table { border-collapse: collapse; }\n"
      "td, th { border: 1px solid currentColor; padding: .4rem; }\n"
      "code { font-size: .95em; }\n"
      "</style>\n"
      "<main>\n";
  page += guide_html;
  page += "</main>\n</html>";
  return page;
}

std::string_view built_in_guide() {
  return {reinterpret_cast<const char*>(assets::user_guide), assets::user_guide_size};
}

std::string guide_markdown(const std::optional<fs::path>& folder) {
  if (folder) {
    // A failed read is not reported; it falls through to the built-in guide.
    if (Result<std::string> text = read_text_file(*folder / "README.md")) {
      std::string_view view = *text;
      if (view.substr(0, kByteOrderMark.size()) == kByteOrderMark) view.remove_prefix(kByteOrderMark.size());
      return std::string(view);
    }
  }
  return std::string(built_in_guide());
}

std::string program_folder_base(const std::optional<fs::path>& folder) {
  if (!folder) return "";
  const std::u8string text = folder->u8string();
  // This view borrows from `text`, which must stay alive until the URL is built.
  const std::string_view path(reinterpret_cast<const char*>(text.data()), text.size());
  return guide_base_address(path_style() == PathStyle::Windows ? windows_folder_url(path)
                                                               : posix_folder_url(path));
}

void open_help(AppState& state) {
  // Stays empty when the executable's path is unknown, which selects the built-in guide and an
  // empty base address.
  std::optional<fs::path> folder;
  if (const std::optional<fs::path> exe = executable_path(); exe && exe->has_parent_path()) {
    folder = exe->parent_path();
  }
  const std::string page = guide_page(program_folder_base(folder), render_markdown(guide_markdown(folder)));

  const fs::path target = resolve_data_dir() / kGuidePageFile;
  if (Status written = write_file_directly(target, page); !written) {
    announce(state, "Could not open README: " + written.error());
    return;
  }
  const std::u8string target_text = target.u8string();
  const std::string target_path(reinterpret_cast<const char*>(target_text.data()), target_text.size());
  // A missing shell is handled like a failed open.
  if (!state.shell || !state.shell->open_document(target_path)) {
    // Where the page was written, so that it can still be opened by hand.
    announce(state, std::string(kGuideOpenFailed) + " The guide is written at " + target_path + ".");
  }
}

}  // namespace vl::ui
