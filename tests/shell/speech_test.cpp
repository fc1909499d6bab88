/*
 * Checks how messages travel from the app state to the transcript edit and to speech. Each test,
 * or each case of a table, builds its own UiFixture, pushes text in, and reads back the stored
 * entries, the edit's text and selection, and the list of spoken strings. append_transcript only
 * records and shows, while announce records and may also speak. Speech depends on the mute flag,
 * the foreground, the desktop name and whether the window has been shown; until then
 * speak_deferred has to release it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/speech.hpp"
#include "feature_recorders.hpp"

namespace vl::ui {
namespace {

TEST(Transcript, KeepsTheFortyLatestSeparatedByEmptyLines) {
  testing::UiFixture f;
  for (int i = 1; i <= 41; ++i) append_transcript(f.state, "line " + std::to_string(i));
  const auto& entries = f.state.speech.transcript.entries();
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries.front(), "line 2");
  EXPECT_EQ(entries.back(), "line 41");
  const std::string shown = f.window.text(Control::TranscriptEdit);
  // Two entries of 6 bytes with CR LF twice between them: 6 + 4 + 6 = 16.
  EXPECT_EQ(shown.substr(0, 16), "line 2\r\n\r\nline 3");
  EXPECT_EQ(shown.substr(shown.size() - 7), "line 41");
  EXPECT_TRUE(f.speech.spoken.empty());
}

TEST(Transcript, ShowsLineEndsOfAnEntryAsCrLf) {
  testing::UiFixture f;
  append_transcript(f.state, "");
  // The empty entry before this one adds no text but still gets its separator, so the shown text
  // starts with an empty line.
  append_transcript(f.state, "a\nb");
  EXPECT_EQ(f.window.text(Control::TranscriptEdit), "\r\n\r\na\r\nb");
}

// The reader's place in the shown text: the byte offset where `needle`
// first starts, plus `extra`.
std::size_t offset_of(const testing::UiFixture& f, std::string_view needle, std::size_t extra = 0) {
  const std::size_t at = f.window.text(Control::TranscriptEdit).find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  return at + extra;
}

TEST(Transcript, AnAnnouncementLeavesTheReaderWhereTheyRead) {
  struct Case {
    std::string_view name;
    int earlier;  // entries before the reader places the caret, at most 40
    // Where the reader is, before the new entry arrives: the entry's text
    // and how far into it, or none for the very end.
    std::optional<std::string_view> entry;
    std::size_t into;
    std::size_t selected;  // bytes selected from there
    // Where the reader is after it, the same way.
    std::optional<std::string_view> after_entry;
    std::size_t after_into;
  };
  const Case cases[] = {
      {"caret at the end stays at the end", 3, std::nullopt, 0, 0, std::nullopt, 0},
      {"caret on the oldest line stays there", 3, "line 1", 2, 0, "line 1", 2},
      {"selection in the middle is kept", 3, "line 2", 0, 6, "line 2", 0},
      {"caret at the start of the newest entry stays on it", 3, "line 3", 0, 0, "line 3", 0},
      {"an empty transcript's caret is at its end", 0, std::nullopt, 0, 0, std::nullopt, 0},
      {"a full transcript drops the oldest under the caret", 40, "line 5", 3, 2, "line 5", 3},
      {"a caret on the dropped entry goes to the start", 40, "line 1", 4, 0, "line 2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    testing::UiFixture f;
    for (int i = 1; i <= c.earlier; ++i) append_transcript(f.state, "line " + std::to_string(i));
    const std::size_t length = f.window.text(Control::TranscriptEdit).size();
    const std::size_t start = c.entry ? offset_of(f, *c.entry, c.into) : length;
    f.window.set_edit_selection(Control::TranscriptEdit, {start, start + c.selected});
    // Line ends inside the new entry count in the shown text too.
    announce(f.state, "the new one\nwith two lines");
    const std::string shown = f.window.text(Control::TranscriptEdit);
    ASSERT_TRUE(shown.ends_with("the new one\r\nwith two lines")) << shown;
    // Looked up again in the new text, because dropping the oldest entry shifts the offsets of all
    // the others.
    const std::size_t want = c.after_entry ? offset_of(f, *c.after_entry, c.after_into) : shown.size();
    EXPECT_EQ(f.window.edit_selection(Control::TranscriptEdit), (TextSelection{want, want + c.selected}));
  }
}

TEST(Transcript, TabbingInSelectsNothingAndPutsTheCaretOnTheNewestEntry) {
  testing::UiFixture f;
  transcript_focused_by_tab(f.state);
  EXPECT_EQ(f.window.edit_selection(Control::TranscriptEdit), (TextSelection{0, 0}));
  append_transcript(f.state, "first");
  append_transcript(f.state, "second, long\nover two lines");
  // With everything selected beforehand, the check below shows that the selection is really
  // removed.
  f.window.select_all(Control::TranscriptEdit);
  transcript_focused_by_tab(f.state);
  const std::size_t newest = f.window.text(Control::TranscriptEdit).find("second");
  EXPECT_EQ(f.window.edit_selection(Control::TranscriptEdit), (TextSelection{newest, newest}));
}

TEST(Announce, SpeaksOnlyWhenUnmutedInTheForegroundOnTheDefaultDesktop) {
  struct Case {
    bool muted;
    bool foreground;
    // The name is compared exactly: "default" in lower case stays silent, and so does having no
    // name at all.
    std::optional<std::string> desktop;
    bool spoken;
  } cases[] = {
      {false, true, "Default", true},   {true, true, "Default", false},  {false, false, "Default", false},
      {false, true, "Winlogon", false}, {false, true, "default", false}, {false, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    testing::UiFixture f;
    f.state.speech.muted = c.muted;
    f.window.foreground = c.foreground;
    f.speech.desktop = c.desktop;
    announce(f.state, "Hello.");
    // The transcript gets the message in every case; the conditions hold back speech alone.
    EXPECT_EQ(f.state.speech.transcript.entries().size(), 1u);
    EXPECT_EQ(f.speech.spoken.size(), c.spoken ? 1u : 0u)
        << c.muted << c.foreground << c.desktop.value_or("(none)");
  }
}

TEST(Announce, WithoutTheLibraryOnlyTheTranscriptHasIt) {
  testing::UiFixture f;
  f.state.nvda = nullptr;
  announce(f.state, "Hello.");
  // Cancelling has to accept the null pointer as announce does.
  nvda_cancel(f.state.nvda);
  EXPECT_EQ(f.state.speech.transcript.entries().back(), "Hello.");
}

TEST(Announce, InTheBackgroundIsNotSpokenLaterEither) {
  testing::UiFixture f;
  f.window.foreground = false;
  // Unlike a message from before the window shows, this one is not queued: coming back to the
  // foreground does not bring it out.
  announce(f.state, "Missed.");
  f.window.foreground = true;
  announce(f.state, "Heard.");
  EXPECT_EQ(f.speech.spoken, (std::vector<std::string>{"Heard."}));
}

TEST(Announce, BeforeTheWindowShowsWaitsAndIsSpokenOnceItShows) {
  testing::UiFixture f;
  f.state.speech.window_shown = false;
  announce(f.state, "First.");
  announce(f.state, "Second.");
  EXPECT_TRUE(f.speech.spoken.empty());
  speak_deferred(f.state);
  EXPECT_EQ(f.speech.spoken, (std::vector<std::string>{"First.", "Second."}));
  // The first call emptied the queue, so a repeated call says nothing twice.
  speak_deferred(f.state);
  EXPECT_EQ(f.speech.spoken.size(), 2u);
}

}  // namespace
}  // namespace vl::ui
