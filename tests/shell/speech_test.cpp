#include <gtest/gtest.h>

#include "app/speech.hpp"
#include "feature_recorders.hpp"

namespace vl::ui {
namespace {

TEST(Transcript, KeepsTheFortyLatestSeparatedByEmptyLines) {
  testing::UiFixture f;
  for (int i = 1; i <= 41; ++i) append_transcript(f.state, "line " + std::to_string(i));
  const auto& entries = f.state.transcript.entries();
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries.front(), "line 2");
  EXPECT_EQ(entries.back(), "line 41");
  const std::string shown = f.window.text(Control::TranscriptEdit);
  EXPECT_EQ(shown.substr(0, 16), "line 2\r\n\r\nline 3");
  EXPECT_EQ(shown.substr(shown.size() - 7), "line 41");
  EXPECT_TRUE(f.speech.spoken.empty());
}

TEST(Transcript, ShowsLineEndsOfAnEntryAsCrLf) {
  testing::UiFixture f;
  append_transcript(f.state, "");
  append_transcript(f.state, "a\nb");
  EXPECT_EQ(f.window.text(Control::TranscriptEdit), "\r\n\r\na\r\nb");
}

TEST(Announce, SpeaksOnlyWhenUnmutedInTheForegroundOnTheDefaultDesktop) {
  struct Case {
    bool muted;
    bool foreground;
    std::optional<std::string> desktop;
    bool spoken;
  } cases[] = {
      {false, true, "Default", true},   {true, true, "Default", false},  {false, false, "Default", false},
      {false, true, "Winlogon", false}, {false, true, "default", false}, {false, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    testing::UiFixture f;
    f.state.muted = c.muted;
    f.window.foreground = c.foreground;
    f.speech.desktop = c.desktop;
    announce(f.state, "Hello.");
    EXPECT_EQ(f.state.transcript.entries().size(), 1u);
    EXPECT_EQ(f.speech.spoken.size(), c.spoken ? 1u : 0u)
        << c.muted << c.foreground << c.desktop.value_or("(none)");
  }
}

TEST(Announce, WithoutTheLibraryOnlyTheTranscriptHasIt) {
  testing::UiFixture f;
  f.state.nvda = nullptr;
  announce(f.state, "Hello.");
  nvda_cancel(f.state.nvda);
  EXPECT_EQ(f.state.transcript.entries().back(), "Hello.");
}

TEST(Announce, InTheBackgroundIsNotSpokenLaterEither) {
  testing::UiFixture f;
  f.window.foreground = false;
  announce(f.state, "Missed.");
  f.window.foreground = true;
  announce(f.state, "Heard.");
  EXPECT_EQ(f.speech.spoken, (std::vector<std::string>{"Heard."}));
}

TEST(Announce, BeforeTheWindowShowsWaitsAndIsSpokenOnceItShows) {
  testing::UiFixture f;
  f.state.window_shown = false;
  announce(f.state, "First.");
  announce(f.state, "Second.");
  EXPECT_TRUE(f.speech.spoken.empty());
  speak_deferred(f.state);
  EXPECT_EQ(f.speech.spoken, (std::vector<std::string>{"First.", "Second."}));
  speak_deferred(f.state);
  EXPECT_EQ(f.speech.spoken.size(), 2u);
}

}  // namespace
}  // namespace vl::ui
