#pragma once

// How the script driver reads the words of a line and writes values on the
// transcript. A word that does not fit ends the run through ScriptError.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.hpp"
#include "audio_engine/audio_engine.hpp"

namespace vl::testing {

inline constexpr int VK_END_KEY = 0x23;
inline constexpr int VK_HOME_KEY = 0x24;

struct ScriptError {
  std::string message;
};

[[noreturn]] void fail(std::string message);

// The first word of `rest`, which loses it and the blanks after it.
std::string next_word(std::string_view& rest);

double parse_number(const std::string& word, std::string_view what);
bool parse_on_off(const std::string& word);
ui::Control parse_control(const std::string& name);
// "100ms", "10s", "2min": whole 100 ms steps.
int parse_steps(const std::string& word);
// A letter, a digit or a key's name ("PageDown"), without modifiers.
int parse_key_name(std::string name);

std::string read_whole_file(const std::filesystem::path& path);

// A text on one line of the transcript: line breaks written as \r and \n.
std::string one_line(std::string_view text);
std::string_view clip_name(audio::Clip clip);
// "left L dB, right R dB" (RMS, to a tenth of a decibel) or "silence".
std::string levels_heard(const std::vector<float>& stereo);
// The shortest text that reads back to the same float.
std::string float_text(float v);

}  // namespace vl::testing
