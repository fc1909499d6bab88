/*
 * Turns the words of a script line into values, and values into transcript text. A command peels
 * words off its line with next_word and hands each to the parser for its kind. A parser that
 * cannot accept its word calls fail, which throws ScriptError, so none of them returns an error
 * value for the caller to test. The writing half gives text that fits on one transcript line.
 * Nothing is remembered between calls.
 */
#include "support/script_words.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/format.hpp"
#include "shell/key_routing.hpp"

namespace vl::testing {
namespace {

constexpr int VK_SPACE_KEY = 0x20;
constexpr int VK_OEM_COMMA_KEY = 0xBC;
constexpr int VK_OEM_PERIOD_KEY = 0xBE;

}  // namespace

[[noreturn]] void fail(std::string message) { throw ScriptError{std::move(message)}; }

// Only the space character separates words; a tab stays inside its word. "at  1 2" returns "at"
// and leaves "1 2". A line that is empty or all blanks returns an empty word and leaves `rest`
// empty, which is how the parsers come to see a missing argument.
std::string next_word(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = rest.find(' ');
  std::string word(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  const std::size_t next = rest.find_first_not_of(' ');
  rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
  return word;
}

double parse_number(const std::string& word, std::string_view what) {
  if (word.empty()) fail("missing " + std::string(what));
  char* end = nullptr;
  // strtod sets errno on overflow but does not clear it on success, so a stale value would make a
  // good number fail. The end pointer must reach the end of the word, which refuses "12x".
  errno = 0;
  const double value = std::strtod(word.c_str(), &end);
  if (errno != 0 || end != word.c_str() + word.size())
    fail("not a number for " + std::string(what) + ": " + word);
  return value;
}

bool parse_on_off(const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  // fail is marked noreturn, so no return value is needed after it here or in the other parsers.
  fail("expected on or off, got: " + word);
}

ui::Control parse_control(const std::string& name) {
  for (const ui::ControlSpec& entry : ui::control_table()) {
    if (ui::control_name(entry.control) == name) return entry.control;
  }
  fail("unknown control: " + name);
}

int parse_steps(const std::string& word) {
  // The unit starts at the first character that is neither a digit nor a dot. "1.5s" splits into
  // 1.5 and "s", giving 1500 ms and 15 steps. "10" has no unit, and "-1s" has its sign at position
  // 0, so both are refused.
  std::size_t unit = word.find_first_not_of("0123456789.");
  if (unit == std::string::npos || unit == 0) fail("bad duration: " + word);
  const double amount = parse_number(word.substr(0, unit), "duration");
  const std::string suffix = word.substr(unit);
  double ms = 0.0;
  if (suffix == "ms") {
    ms = amount;
  } else if (suffix == "s") {
    ms = amount * 1000.0;
  } else if (suffix == "min") {
    ms = amount * 60000.0;
  } else {
    fail("bad duration unit: " + word);
  }
  const double steps = ms / 100.0;
  const long whole = std::lround(steps);
  // Decimal fractions may come out a hair off a whole number, which the tolerance forgives.
  // "250ms" gives 2.5 steps, half a step from any whole number, and fails.
  if (std::abs(steps - static_cast<double>(whole)) > 1e-9) fail("not whole 100 ms steps: " + word);
  return static_cast<int>(whole);
}

int parse_key_name(std::string name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return ui::vk_letter(static_cast<char>(c - 'a' + 'A'));
    // Windows virtual-key codes for digits and capital letters equal their ASCII codes, so the
    // character itself is the answer: "5" gives 0x35.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  static const std::pair<std::string_view, int> kNames[] = {
      {"Space", VK_SPACE_KEY},       {"Enter", ui::VK_ENTER},        {"Backspace", ui::VK_BACKSPACE},
      {"Escape", ui::VK_ESCAPE_KEY}, {"Tab", ui::VK_TAB_KEY},        {"Up", ui::VK_UP_KEY},
      {"Down", ui::VK_DOWN_KEY},     {"Left", ui::VK_LEFT_KEY},      {"Right", ui::VK_RIGHT_KEY},
      {"PageUp", ui::VK_PAGE_UP},    {"PageDown", ui::VK_PAGE_DOWN}, {"Home", VK_HOME_KEY},
      {"End", VK_END_KEY},           {"F1", ui::VK_F1_KEY},          {"F2", ui::VK_F2_KEY},
      {"Comma", VK_OEM_COMMA_KEY},   {"Period", VK_OEM_PERIOD_KEY},
  };
  // The step-length keys: plus and minus, the keypad's, and the brackets of a
  // US layout.
  static const std::pair<std::string_view, int> kStepKeys[] = {
      {"Plus", 0xBB},     {"Minus", 0xBD},        {"Add", 0x6B},
      {"Subtract", 0x6D}, {"RightBracket", 0xDD}, {"LeftBracket", 0xDB},
  };
  // Names match exactly, case included: "PageUp" is found, "pageup" runs through both tables to
  // the failure.
  for (const auto& [n, vk] : kNames) {
    if (n == name) return vk;
  }
  for (const auto& [n, vk] : kStepKeys) {
    if (n == name) return vk;
  }
  fail("unknown key: " + name);
}

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream text;
  // Binary mode above keeps carriage returns. An empty file puts `text` in a failed state because
  // nothing was inserted, but str() still returns the empty string.
  text << in.rdbuf();
  return text.str();
}

std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view clip_name(audio::Clip clip) {
  switch (clip) {
    case audio::Clip::ResumeCue:
      return "ResumeCue";
    case audio::Clip::PoiCue:
      return "PoiCue";
    case audio::Clip::CrossingCue:
      return "CrossingCue";
    case audio::Clip::Beacon:
      return "Beacon";
  }
  return "?";
}

std::string levels_heard(const std::vector<float>& stereo) {
  double left = 0.0, right = 0.0;
  // Samples are interleaved, left then right; an odd one at the end is skipped. Ten times the
  // logarithm of the mean square equals twenty times that of the RMS: a steady 0.1 has a mean
  // square of 0.01, hence -20.0 dB.
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    left += double{stereo[i]} * stereo[i];
    right += double{stereo[i + 1]} * stereo[i + 1];
  }
  // At least one frame, so that an empty buffer divides 0 by 1 and reads as silence instead of
  // dividing by zero.
  const double frames = std::max<double>(1.0, static_cast<double>(stereo.size() / 2));
  const auto db = [frames](double energy) { return 10.0 * std::log10(energy / frames); };
  // A mean square of 1e-10 is -100 dB. Both channels must lie below it, so sound on one side alone
  // is still reported.
  if (left / frames < 1e-10 && right / frames < 1e-10) return "silence";
  return "left " + format_fixed(db(left), 1) + " dB, right " + format_fixed(db(right), 1) + " dB";
}

std::string float_text(float v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc{} ? std::string(buffer, end) : "?";
}

}  // namespace vl::testing
