#pragma once

// The user guide on F1: README.md beside the program (else the guide built
// into it) rendered into a small page, README.html in the data folder, which
// the shell opens in the default browser.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vl::ui {

struct AppState;

inline constexpr char kGuidePageFile[] = "README.html";
inline constexpr std::string_view kGuideOpenFailed = "Could not open the README in your default browser.";

// The file URL of a Windows folder, ending in a slash: "C:\Program Files"
// gives "file:///C:/Program%20Files/", "\\server\share\dir" gives
// "file://server/share/dir/". Nothing for a relative path or one that has no
// such URL (a server name that is not a plain ASCII host name).
std::optional<std::string> windows_folder_url(std::string_view path);
// The same for an absolute POSIX folder ("/home/me" gives "file:///home/me/").
std::optional<std::string> posix_folder_url(std::string_view path);

// The page's base address: the URL with every "&" written "&amp;", or empty
// without one.
std::string guide_base_address(const std::optional<std::string>& folder_url);

// The base address of the program's folder on this system; empty without one.
std::string program_folder_base(const std::optional<std::filesystem::path>& folder);

// The whole page around the rendered guide.
std::string guide_page(std::string_view base_address, std::string_view guide_html);

// README.md in `folder` when it reads whole as UTF-8 (a leading byte-order
// mark dropped), else the built-in guide.
std::string guide_markdown(const std::optional<std::filesystem::path>& folder);

std::string_view built_in_guide();

// F1: renders the guide into README.html in the data folder and opens it.
void open_help(AppState& state);

}  // namespace vl::ui
