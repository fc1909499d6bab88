/*
 * Checks the help guide from its Markdown source to the page that is opened for the user. A README
 * beside the program, or else the built-in guide, is rendered to HTML, and guide_page wraps that
 * with a base address made from the program folder; open_help writes the result to the data folder
 * and opens it. Most rendering and address tests compare whole strings, so one changed byte fails
 * them. The last tests run open_help with a shell that records what it is asked to open, and move
 * the data folder through an environment variable.
 */
#include "screens/guide.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/system.hpp"
#include "explore/explore_fixture.hpp"
#include "screens/markdown.hpp"
#include "support/data_folder.hpp"

namespace vl::ui {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One small text goes through the whole chain: straight quotes become curly, two hyphens a dash,
// and the footnote gets links both ways, from fnref-1 to fn-1 and back. The page ends without a
// line break, which is compared too.
TEST(GuidePage, ASmallGuideIsWrappedInThePageByteForByte) {
  const std::string markdown =
      "# \"Walk\" -- the basics\n"
      "\n"
      "| Key | Action |\n"
      "|-----|--------|\n"
      "| W   | Step   |\n"
      "\n"
      "- [x] Start NVDA\n"
      "- [ ] Press F1[^1]\n"
      "\n"
      "[^1]: It's this page.\n";
  const std::string expected =
      "<!doctype html>\n"
      "<html lang=\"en\">\n"
      "<meta charset=\"utf-8\">\n"
      "<base href=\"file:///C:/Tools/A&amp;B/\">\n"
      "<title>Vanterlook guide</title>\n"
      "<style>\n"
      "body { font-size: 1.1rem; line-height: 1.5; font-family: system-ui, sans-serif; max-width: 75ch; "
      "margin: 2rem auto; padding: 0 1rem; }\n"
      "table { border-collapse: collapse; }\n"
      "td, th { border: 1px solid currentColor; padding: .4rem; }\n"
      "code { font-size: .95em; }\n"
      "</style>\n"
      "<main>\n"
      "<h1>\u201cWalk\u201d \u2013 the basics</h1>\n"
      "<table>\n<thead>\n<tr>\n<th>Key</th>\n<th>Action</th>\n</tr>\n</thead>\n"
      "<tbody>\n<tr>\n<td>W</td>\n<td>Step</td>\n</tr>\n</tbody>\n</table>\n"
      "<ul>\n"
      "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> Start NVDA</li>\n"
      "<li><input type=\"checkbox\" disabled=\"\" /> Press F1<sup class=\"footnote-ref\"><a href=\"#fn-1\" "
      "id=\"fnref-1\" data-footnote-ref>1</a></sup></li>\n"
      "</ul>\n"
      "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-1\">\n"
      "<p>It\u2019s this page. <a href=\"#fnref-1\" class=\"footnote-backref\" data-footnote-backref "
      "aria-label=\"Back to content\">\u21a9</a></p>\n"
      "</li>\n</ol>\n</section>\n"
      "</main>\n"
      "</html>";
  // The base address arrives already escaped for HTML, so guide_page must insert it as it is;
  // escaping again would spoil the ampersand.
  EXPECT_EQ(guide_page(guide_base_address(windows_folder_url("C:\\Tools\\A&B")), render_markdown(markdown)),
            expected);
}

TEST(GuidePage, TheBaseAddressIsTheFileUrlOfTheProgramFolder) {
  struct Case {
    const char* path;
    const char* base;
  };
  // A base ends in exactly one slash; without it a browser would resolve notes.md against the
  // parent folder. A number sign becomes %23, as it would otherwise start a fragment, and a letter
  // outside ASCII is encoded byte by byte, so C3 A9 gives %C3%A9. The server of a share becomes
  // the host in lower case, while a drive letter keeps its case.
  const Case cases[] = {
      {"C:\\Program Files\\Vanterlook", "file:///C:/Program%20Files/Vanterlook/"},
      {"C:\\Users\\Ann & Bo\\Maps\\", "file:///C:/Users/Ann%20&amp;%20Bo/Maps/"},
      {"d:/portable//vanterlook/.", "file:///d:/portable/vanterlook/"},
      {"C:\\", "file:///C:/"},
      {"C:\\100%\\#1 {x}\\caf\xC3\xA9", "file:///C:/100%25/%231%20%7Bx%7D/caf%C3%A9/"},
      {"\\\\FileServer\\Shared Tools\\Vanterlook", "file://fileserver/Shared%20Tools/Vanterlook/"},
      {"\\\\server\\share", "file://server/share/"},
      {"\\\\?\\C:\\Maps", "file:///C:/Maps/"},
      {"\\\\?\\UNC\\nas\\maps\\a&b", "file://nas/maps/a&amp;b/"},
      // No URL: relative paths, a share without its name, a host that is not a plain name.
      {"Vanterlook\\bin", ""},
      {"C:Vanterlook", ""},
      {"\\\\server", ""},
      {"\\\\bad host\\share", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guide_base_address(windows_folder_url(c.path)), c.base) << c.path;
  }
  // A missing folder gives the same empty base as a path that has no URL.
  EXPECT_EQ(guide_base_address(std::nullopt), "");
  EXPECT_EQ(guide_base_address(posix_folder_url("/opt/vanter look/bin")), "file:///opt/vanter%20look/bin/");
  EXPECT_EQ(guide_base_address(posix_folder_url("relative/bin")), "");
}

// A guide may come from someone else: nothing in it runs in the browser.
TEST(GuideMarkdown, NoScriptFromTheGuideReachesThePage) {
  // Heading attributes are judged one by one: in the third row the id with a quote is dropped, yet
  // the later id=ok and class=c_1 are used. Raw HTML gives way to a fixed remark, one for a block
  // but one per tag inline, so the text between two tags remains.
  struct Case {
    const char* markdown;
    const char* html;
  };
  // Addresses are judged with character references resolved and with the tabs and line breaks that
  // browsers ignore taken into account, so neither hides the scheme. A refused address becomes
  // empty while the link text stays. Relative paths, fragments, https and mailto pass.
  const Case cases[] = {
      // Heading attributes: only an id and classes that are plain names.
      {"## Hi {tabindex=0 autofocus=1 onfocus=alert(1)}\n", "<h2>Hi</h2>\n"},
      {"## Keys {#keys .wide onclick=x style=color:red}\n", "<h2 id=\"keys\" class=\"wide\">Keys</h2>\n"},
      {"## A {#a&quot;onmouseover=x .b&lt;c id=ok class=c_1}\n", "<h2 id=\"ok\" class=\"c_1\">A</h2>\n"},
      // Script addresses, however they are spelt.
      {"[run](javascript:alert(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](JaVaScRiPt:alert(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](<java\tscript:alert(1)>)\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](<\x01 javascript:alert(1)>)\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](jav&#x09;ascript:alert(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](jav&#10;ascript:alert(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](&#106;avascript:alert(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](javascript&colon;alert(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"<javascript:alert(1)>\n", "<p><a href=\"\">javascript:alert(1)</a></p>\n"},
      {"[run](vbscript:msgbox(1))\n", "<p><a href=\"\">run</a></p>\n"},
      {"[run](data:text/html;base64,PHNjcmlwdD4=)\n", "<p><a href=\"\">run</a></p>\n"},
      {"![x](data:image/svg+xml;base64,PHN2Zz4=)\n", "<p><img src=\"\" alt=\"x\" /></p>\n"},
      {"[run](file:///C:/Windows/System32/calc.exe)\n", "<p><a href=\"\">run</a></p>\n"},
      {"[share](//server.example/share)\n", "<p><a href=\"\">share</a></p>\n"},
      // Wiki links go through the same check.
      {"[[javascript:alert(2)|wiki]]\n", "<p><a href=\"\">wiki</a></p>\n"},
      {"[[java\tscript:alert(2)|wiki]]\n", "<p><a href=\"\">wiki</a></p>\n"},
      {"[[jav&#x09;ascript:alert(2)|wiki]]\n", "<p><a href=\"\">wiki</a></p>\n"},
      {"[[VBScript:msgbox(1)|wiki]]\n", "<p><a href=\"\">wiki</a></p>\n"},
      {"[[data:text/html;base64,PHNjcmlwdD4=|wiki]]\n", "<p><a href=\"\">wiki</a></p>\n"},
      {"[[notes.md&quot;onclick=&quot;x|&lt;b&gt;]]\n",
       "<p><a href=\"notes.md%22onclick=%22x\">&lt;b&gt;</a></p>\n"},
      // Raw HTML, as a block or inline.
      {"<script>alert(1)</script>\n", "<!-- raw HTML omitted -->\n"},
      {"<iframe src=\"javascript:alert(1)\"></iframe>\n", "<!-- raw HTML omitted -->\n"},
      {"a <img src=x onerror=alert(1)> b\n", "<p>a <!-- raw HTML omitted --> b</p>\n"},
      {"<a href=\"javascript:alert(1)\">x</a>\n",
       "<p><!-- raw HTML omitted -->x<!-- raw HTML omitted --></p>\n"},
      // Attribute values and our own syntax stay text.
      {"[x](https://a.example \"&quot; onmouseover=&quot;alert(1)\")\n",
       "<p><a href=\"https://a.example\" title=\"&quot; onmouseover=&quot;alert(1)\">x</a></p>\n"},
      {"$<img src=x onerror=alert(1)>$\n",
       "<p><span class=\"math math-inline\">&lt;img src=x onerror=alert(1)&gt;</span></p>\n"},
      // What a guide needs still works.
      {"[a](notes.md) [b](../x.md#top) [c](#start-here) [d](https://example.org/?a=1&b=2) "
       "[e](mailto:help@example.org)\n",
       "<p><a href=\"notes.md\">a</a> <a href=\"../x.md#top\">b</a> <a href=\"#start-here\">c</a> "
       "<a href=\"https://example.org/?a=1&amp;b=2\">d</a> <a href=\"mailto:help@example.org\">e</a></p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_markdown(c.markdown), c.html) << c.markdown;
}

TEST(GuideMarkdown, OurSyntaxExtensionsRenderAsHtml) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  // Front matter is dropped when its closing line follows; three hyphens without one make a rule.
  // What does not fit stays as typed: braces around bare words, the dollar signs of prices, a
  // footnote mark without a definition, and the contents of a code span. A wiki link without a
  // label shows its target, with the space encoded only in the address.
  const Case cases[] = {
      {"---\ntitle: Guide\n---\nText\n", "<p>Text</p>\n"},
      {"+++\ntitle = 1\n+++\nText\n", "<p>Text</p>\n"},
      {"---\n\nText\n", "<hr />\n<p>Text</p>\n"},
      {"## Not {attributes here}\n", "<h2>Not {attributes here}</h2>\n"},
      {"$a+b$, $$x^2$$ and $5 or $10\n",
       "<p><span class=\"math math-inline\">a+b</span>, <span class=\"math math-display\">x^2</span> and $5 "
       "or "
       "$10</p>\n"},
      {"2^10^ and H~2~O, ~~struck~~, [^x]\n",
       "<p>2<sup>10</sup> and H<sub>2</sub>O, <del>struck</del>, [^x]</p>\n"},
      {"[[Main Page]] and [[notes.md|the notes]]\n",
       "<p><a href=\"Main%20Page\">Main Page</a> and <a href=\"notes.md\">the notes</a></p>\n"},
      {"> [!WARNING]\n> Free walking crosses water.\n",
       "<blockquote class=\"markdown-alert-warning\">\n<p>Free walking crosses water.</p>\n</blockquote>\n"},
      {"Step\n: One move\nof the walker\n: Also a length\n",
       "<dl>\n<dt>Step</dt>\n<dd>One move\nof the walker</dd>\n<dd>Also a length</dd>\n</dl>\n"},
      {"`$x$ and [[y]]`\n", "<p><code>$x$ and [[y]]</code></p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_markdown(c.markdown), c.html) << c.markdown;
}

TEST(GuideMarkdown, ReadmeBesideTheProgramIsUsedWhenItIsUtf8) {
  // The name is fixed, so an interrupted earlier run may have left the folder behind; removing it
  // makes each run start from the same state.
  const fs::path folder = fs::temp_directory_path() / "vl_guide_readme";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto write = [&](const std::string& bytes) {
    // Binary mode keeps Windows from translating line breaks. The stream is a temporary that
    // closes at the end of the statement, so the bytes are in the file before guide_markdown reads
    // it.
    std::ofstream(folder / "README.md", std::ios::binary | std::ios::trunc) << bytes;
  };
  // The byte order mark is already removed by guide_markdown, so the renderer gets a line that
  // starts with the number sign.
  write("\xEF\xBB\xBF# Mine\n");
  EXPECT_EQ(guide_markdown(folder), "# Mine\n");
  EXPECT_EQ(render_markdown(guide_markdown(folder)), "<h1>Mine</h1>\n");
  // The byte FF cannot occur in UTF-8. A single one rejects the whole file, and the built-in guide
  // is used as if there were no README.
  write("# Not UTF-8 \xFF\n");
  EXPECT_EQ(guide_markdown(folder), built_in_guide());
  fs::remove(folder / "README.md");
  EXPECT_EQ(guide_markdown(folder), built_in_guide());
  EXPECT_EQ(guide_markdown(std::nullopt), built_in_guide());
  fs::remove_all(folder);
}

TEST(GuideMarkdown, TheBuiltInGuideOpensWithItsTitleAndHasEverySection) {
  const std::string html = render_markdown(built_in_guide());
  EXPECT_EQ(html.rfind("<h1>Vanterlook</h1>\n", 0), 0u);
  // Headings are matched with their tags, so a section that gains an id or changes level fails
  // even if its words are still there. Their order is not checked.
  for (const char* section : {"Start here", "Explore on foot", "Search, addresses and routes",
                              "Virtual Drive", "Weather and automatic announcements", "Google Maps mode",
                              "Shortcuts and help", "Files, services and limitations"}) {
    EXPECT_NE(html.find(std::string("<h2>") + section + "</h2>"), std::string::npos) << section;
  }
}

// The base is constructed before data and destroyed after it, so state and shell exist for as long
// as the folder object does.
struct HelpFixture : explore::testing::Fixture {
  HelpFixture() : data("guide_test") {}
  testing::DataFolder data;
};

TEST(OpenHelp, WritesThePageIntoTheDataFolderAndOpensIt) {
  HelpFixture f;
  open_help(f.state);
  EXPECT_TRUE(f.said().empty());
  ASSERT_EQ(f.shell.opened.size(), 1u);
  EXPECT_EQ(fs::path(f.shell.opened[0]), f.data.path() / "README.html");
  const fs::path folder = executable_path()->parent_path();
  // Both sides use the same functions, so this checks the choice of folder and file, not the HTML.
  // The base names the program folder although the page lies in the data folder, so relative links
  // lead to files beside the program.
  EXPECT_EQ(f.data.read("README.html"),
            guide_page(program_folder_base(folder), render_markdown(guide_markdown(folder))));
  // The comparison above would also hold with an empty base on both sides; this rules that out.
  EXPECT_NE(program_folder_base(folder).rfind("file://", 0), std::string::npos);
}

TEST(OpenHelp, SaysWhenThePageCannotBeWrittenOrOpened) {
  HelpFixture f;
  f.data.write("blocker", "");
  // A plain file stands at blocker, so no folder can be made beneath it, and writing fails before
  // the shell is asked.
  testing::set_env("VANTERLOOK_DATA", (f.data.path() / "blocker" / "data").string().c_str());
  open_help(f.state);
  const Lines said = f.said();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("Could not open README: ", 0), 0u) << said[0];
  EXPECT_NE(said[0].find("(os error "), std::string::npos) << said[0];
  EXPECT_TRUE(f.shell.opened.empty());

  // The data folder is usable again, so only the opening can fail now.
  testing::set_env("VANTERLOOK_DATA", f.data.path().string().c_str());
  f.shell.can_open = false;
  open_help(f.state);
  // One line is expected although the first call spoke too, so said() hands out only what came
  // since it was last asked. The written page stays, and the message names its path so that it can
  // be opened by hand.
  EXPECT_EQ(f.said(), Lines{std::string(kGuideOpenFailed) + " The guide is written at " +
                            (f.data.path() / "README.html").string() + "."});
  EXPECT_TRUE(f.data.exists("README.html"));
}

}  // namespace
}  // namespace vl::ui
