/*
 * Plays a text script against the program's own state and handlers, with a window, clock, speech,
 * shell and location service held in memory, and writes a transcript of what happens. run_script
 * reads one command a line and hands it to a Driver, which calls the same handlers a user's key,
 * click or timer would reach. No worker thread runs: requests the program sends stay in a channel
 * until flush prints them, and `serve`, `reply` or `drive-reply` puts an answer in the reply
 * channel. Time moves only when `wait` or `listen` advances the clock. The first failing command
 * ends the script.
 */
#include "support/script_driver.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/drive_state.hpp"
#include "app/driving_settings.hpp"
#include "app/screens.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "audio_engine/cabin_sound.hpp"
#include "common/channel.hpp"
#include "common/format.hpp"
#include "common/json_record.hpp"
#include "data/http.hpp"
#include "explore/moving.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "platform/native/memory_window.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"
#include "shell/tick.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_audio.hpp"
#include "support/scripted_pc_location.hpp"
#include "worker/messages.hpp"
#include "worker/worker.hpp"

namespace vl::testing {
namespace {

using namespace std::chrono_literals;

constexpr int VK_SPACE_KEY = 0x20;
constexpr int VK_END_KEY = 0x23;
constexpr int VK_HOME_KEY = 0x24;
constexpr int VK_OEM_COMMA_KEY = 0xBC;
constexpr int VK_OEM_PERIOD_KEY = 0xBE;
// A list box's rows are this tall; a page is as many rows as it shows.
constexpr int kListRowHeight = 16;

// The wall clock that seeds each drive's driving style, fixed by `wallclock`.
struct FixedWallClock final : explore::WallClock {
  // The same value comes back on each call, however far ManualClock has advanced. `serve` derives
  // its Unix seconds from it too: the default gives 1700000000.
  std::uint64_t nanoseconds_since_epoch() override { return ns; }
  std::uint64_t ns = 1700000000000000000ull;
};

// Thrown by fail and caught in run_script, which adds the line number. Exceptions of other types
// pass through run_script.
struct ScriptError {
  std::string message;
};

// Being noreturn, it lets parse_on_off, parse_control and parse_key_name end in a call to it
// without returning a value.
[[noreturn]] void fail(std::string message) { throw ScriptError{std::move(message)}; }

// A text on one line of the transcript: line breaks written as \r and \n.
std::string one_line(std::string_view text) {
  // Only the two line-break characters are rewritten; all other bytes are copied as they are.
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

// The first word of `rest`, which loses it and the blanks after it.
std::string next_word(std::string_view& rest) {
  // Only the space separates words, not the tab. A `rest` that is empty or all blanks gives an
  // empty word and becomes empty, and blanks after a word go too, so callers can use rest.empty()
  // to ask whether an argument follows. "fails no  answer" gives "fails" and leaves "no  answer",
  // its inner blanks kept.
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = rest.find(' ');
  // The word is copied before the view moves past it. With no blank left, `end` is npos and substr
  // takes everything.
  std::string word(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  const std::size_t next = rest.find_first_not_of(' ');
  rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
  return word;
}

// An empty word is refused first, since strtod would consume nothing and the end check below would
// then accept it as 0.
double parse_number(const std::string& word, std::string_view what) {
  if (word.empty()) fail("missing " + std::string(what));
  char* end = nullptr;
  // strtod sets errno only on an error, so an old value has to be cleared for the check to mean
  // this call. The end check refuses text after the number, as in "12abc".
  errno = 0;
  const double value = std::strtod(word.c_str(), &end);
  if (errno != 0 || end != word.c_str() + word.size())
    fail("not a number for " + std::string(what) + ": " + word);
  return value;
}

// The match is exact: "On" or an empty word ends the script with an error.
bool parse_on_off(const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  fail("expected on or off, got: " + word);
}

// Names come from the program's own control table, so a control added there can be named in
// scripts at once.
ui::Control parse_control(const std::string& name) {
  for (const ui::ControlSpec& spec : ui::control_table()) {
    if (ui::control_name(spec.control) == name) return spec.control;
  }
  fail("unknown control: " + name);
}

// "100ms", "10s", "2min": whole 100 ms steps.
int parse_steps(const std::string& word) {
  // The unit starts at the first character that is neither a digit nor a point. A word without a
  // unit ("10") or without a leading number ("s", "-5s") is refused, so a duration is never
  // negative; "0ms" is allowed and gives no steps.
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
  // "1.5s" is 1500 ms and gives 15 steps; "250ms" is 2.5 steps and fails. The small tolerance
  // takes up the rounding of decimal fractions in binary.
  const double steps = ms / 100.0;
  const long whole = std::lround(steps);
  if (std::abs(steps - static_cast<double>(whole)) > 1e-9) fail("not whole 100 ms steps: " + word);
  return static_cast<int>(whole);
}

// A single letter in either case names the same key, and a capital or digit is its own key code.
// Longer names are looked up in the two tables by exact spelling, so "space" is unknown while
// "Space" is found.
int parse_key_name(std::string name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return ui::vk_letter(static_cast<char>(c - 'a' + 'A'));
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
  for (const auto& [n, vk] : kNames) {
    if (n == name) return vk;
  }
  for (const auto& [n, vk] : kStepKeys) {
    if (n == name) return vk;
  }
  fail("unknown key: " + name);
}

// The switch has no default, so a compiler can warn when a clip is added without a name here. The
// "?" is for a value outside the enumeration.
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

// Binary mode keeps line endings as stored, so a reply body or data file is passed on byte for
// byte. An empty file gives an empty string, not an error.
std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's own engine on an offline device, telling of every cue as the
// recording engine does.
class DeviceSound final : public audio::AudioEngine {
 public:
  // The order of the members matters here: device_ is declared before engine_, so the raw pointer
  // is set before the engine takes ownership of the same object through the unique_ptr.
  DeviceSound(std::function<void(const PlayedCue&)> on_cue, std::function<void(bool)> on_cabin)
      : device_(new audio::OfflineOutput(48000, 2)),
        engine_(std::unique_ptr<audio::AudioOutput>(device_), audio::embedded_clips(),
                audio::make_cabin_sound),
        on_cue_(std::move(on_cue)),
        on_cabin_(std::move(on_cabin)) {}

  bool has_output() const override { return engine_.has_output(); }
  std::optional<Point> beacon_position() const override { return engine_.beacon_position(); }
  // The cue is reported before the engine gets it, so its transcript line appears whether or not a
  // device is there to play it.
  void play_cue_at_angle(audio::Clip clip, double angle_deg) override {
    on_cue_({clip, angle_deg});
    engine_.play_cue_at_angle(clip, angle_deg);
  }
  bool toggle_beacon(const Point& target, const Point& listener, double heading) override {
    return engine_.toggle_beacon(target, listener, heading);
  }
  void stop_cues() override { engine_.stop_cues(); }
  void update_listener(double lat, double lon, double heading, bool foreground) override {
    engine_.update_listener(lat, lon, heading, foreground);
  }
  void update_cabin_audio(const audio::CabinAudioParams& params) override {
    // The state before the update is kept so that only the change from stopped to playing is
    // reported, not each update while the cabin sound goes on.
    const bool was = engine_.cabin_playing();
    engine_.update_cabin_audio(params);
    cabin.push_back(params);
    if (!was && engine_.cabin_playing()) on_cabin_(true);
  }
  bool cabin_playing() const override { return engine_.cabin_playing(); }
  void stop_cabin() override {
    // Asked before the engine stops, so that a stop is reported only when the cabin sound was
    // playing.
    if (engine_.cabin_playing()) on_cabin_(false);
    engine_.stop_cabin();
  }

  // The next `frames` frames the device plays; nothing once it is gone.
  std::vector<float> play(std::size_t frames) {
    // The engine owns the device, so device_ may be used only while has_output says the engine
    // still has it.
    return has_output() ? device_->render(frames) : std::vector<float>{};
  }

 private:
  audio::OfflineOutput* device_;  // owned by the engine
  audio::DeviceAudioEngine engine_;
  std::function<void(const PlayedCue&)> on_cue_;
  std::function<void(bool)> on_cabin_;

 public:
  std::vector<audio::CabinAudioParams> cabin;  // every update, as the recording engine keeps them
};

// "left L dB, right R dB" (RMS, to a tenth of a decibel) or "silence".
std::string levels_heard(const std::vector<float>& stereo) {
  // The samples are interleaved, left then right. The squares of each side are summed and divided
  // by the frame count, and 10 log10 of that mean square is the RMS level: a steady 0.5 gives
  // 0.25, which is -6.0 dB.
  double left = 0.0, right = 0.0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    left += double{stereo[i]} * stereo[i];
    right += double{stereo[i + 1]} * stereo[i + 1];
  }
  // At least one frame is assumed, so an empty vector gives 0 / 1 and reads as silence instead of
  // dividing by zero.
  const double frames = std::max<double>(1.0, static_cast<double>(stereo.size() / 2));
  const auto db = [frames](double energy) { return 10.0 * std::log10(energy / frames); };
  // A mean square of 1e-10 is -100 dB. Both sides must be under it; one quiet side beside a
  // sounding one is still given in numbers. The test comes before any call of `db`, so full
  // silence never reaches the logarithm of zero.
  if (left / frames < 1e-10 && right / frames < 1e-10) return "silence";
  return "left " + format_fixed(db(left), 1) + " dB, right " + format_fixed(db(right), 1) + " dB";
}

// A folder of its own under the temporary folder, gone with the object.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device seed;
    // The process id and a random number together keep scripts that run at the same time out of
    // each other's folders.
    path_ = std::filesystem::temp_directory_path() /
            ("vanterlook-script-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    // The error code form reports a failed removal without throwing, which matters in a
    // destructor: it also runs while an exception is passing through.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, while the first object still uses it. This
  // also keeps Driver from being copied.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Answers each exchange with the next reply body (status 200), printing the
// exchange as it would leave; past the last body, no connection.
class FileTransport final : public HttpTransport {
 public:
  explicit FileTransport(std::ostream& out) : out_(out) {}
  // Each exchange is printed before it is answered, so one that gets no connection shows in the
  // transcript too. The User-Agent header is left out, which keeps the transcript independent of
  // its value.
  HttpResult perform(const HttpExchange& exchange) override {
    out_ << "http: " << (exchange.method == HttpMethod::Post ? "POST " : "GET ") << exchange.url << '\n';
    for (const auto& [name, value] : exchange.headers) {
      if (name != "User-Agent") out_ << "header: " << name << ": " << value << '\n';
    }
    if (!exchange.body.empty()) out_ << "body: " << exchange.body << '\n';
    if (next >= bodies.size()) return HttpFailure{HttpFailureKind::Connection, 0, {}};
    return HttpResponse{200, {{"Content-Type", "application/json"}}, bodies[next++]};
  }
  // `serve` fills the bodies in the order of its file names and afterwards compares `next` with
  // their number to see whether all were asked for.
  std::vector<std::string> bodies;
  std::size_t next = 0;

 private:
  std::ostream& out_;
};

// Holds everything the program's state points to, for one script. The callbacks set in the
// constructor capture `this`, so the object must stay where it was built; its TemporaryFolder
// member rules out copies and moves.
class Driver {
 public:
  Driver(std::filesystem::path script_dir, std::ostream& out)
      : script_dir_(std::move(script_dir)), out_(out) {
    ::setenv("VANTERLOOK_DATA", data_.path().string().c_str(), 1);
    ::setenv("VANTERLOOK_GOOGLE_KEY", "script-key", 1);
    ::setenv("VANTERLOOK_TOMTOM_KEY", "script-tomtom-key", 1);
    // Requests run from state_ to requests_, where a worker would normally listen. Replies run the
    // other way, and both replies_ and state_.reply_tx send into that channel: the sender is
    // copied for the first and moved only for the second.
    auto [request_sender, request_receiver] = make_channel<WorkerRequest>();
    auto [reply_sender, reply_receiver] = make_channel<WorkerReply>();
    requests_.emplace(std::move(request_receiver));
    replies_.emplace(reply_sender);
    state_.request_tx.emplace(std::move(request_sender));
    state_.reply_rx.emplace(std::move(reply_receiver));
    state_.reply_tx.emplace(std::move(reply_sender));
    state_.window = &window_;
    state_.nvda = &speech_;
    state_.shell = &shell_;
    state_.pc_location = &pc_location_;
    // Until a `pc-location` command clears this, the location service fails to start.
    pc_location_.start_error = "Class not registered (0x80040154)";
    state_.clock = &clock_;
    state_.wall_clock = &wall_clock_;
    state_.audio = audio_;
    // Sounds are printed the moment they happen, while said texts and requests wait for flush.
    // Flushing first keeps the order: what was said before a cue stands above it.
    audio_->on_cue = [this](const PlayedCue& cue) {
      flush();
      out_ << "cue: " << clip_name(cue.clip) << " at " << format_fixed(cue.angle_deg, 1) << '\n';
    };
    audio_->on_cabin = [this](bool started) {
      flush();
      out_ << (started ? "cabin: started\n" : "cabin: stopped\n");
    };
    // Comes last because start-up already uses the window, clock, speech and audio set above.
    start();
  }

  // Each branch takes its arguments from `rest` one word at a time and fails by throwing. Lines a
  // branch prints itself come first; the flush at the end then adds what the program said, sent
  // and opened because of the command.
  void run_line(std::string_view line) {
    std::string_view rest = line;
    const std::string command = next_word(rest);
    if (command == "area") {
      area(std::string(rest));
    } else if (command == "at") {
      at(rest);
    } else if (command == "move") {
      move(rest);
    } else if (command == "google") {
      google(next_word(rest));
    } else if (command == "serve") {
      serve(rest);
    } else if (command == "driving") {
      Result<ui::DrivingSettings> settings = ui::parse_driving_settings(rest);
      if (!settings) fail("bad driving settings: " + settings.error());
      state_.driving = *settings;
    } else if (command == "mute") {
      state_.muted = parse_on_off(next_word(rest));
    } else if (command == "spoken") {
      // The flush puts pending `said` lines above the spoken ones. shown_spoken_ then moves on, so
      // each spoken text is printed once, however often the command is given.
      flush();
      for (; shown_spoken_ < speech_.spoken.size(); ++shown_spoken_)
        out_ << "spoken: " << one_line(speech_.spoken[shown_spoken_]) << '\n';
    } else if (command == "foreground") {
      window_.foreground = parse_on_off(next_word(rest));
    } else if (command == "key") {
      key(rest);
    } else if (command == "click") {
      const ui::Control control = parse_control(next_word(rest));
      const int id = ui::control_spec(control).id;
      // An id of 0 marks a control that has no command to send, so a click on it would reach no
      // handler.
      if (id == 0) fail("not a button: " + std::string(ui::control_name(control)));
      ui::handle_command(state_, id, 0);
    } else if (command == "type") {
      const ui::Control control = parse_control(next_word(rest));
      // The text is the whole remainder of the line, blanks included; with no text after the name,
      // the control's text becomes empty.
      window_.set_text(control, rest);
    } else if (command == "edit") {
      const ui::Control control = parse_control(next_word(rest));
      const ui::TextSelection selected = window_.edit_selection(control);
      out_ << "edit " << ui::control_name(control) << ": \"" << window_.text(control) << "\", selection "
           << selected.start << "-" << selected.end << '\n';
    } else if (command == "focus") {
      window_.set_focus(parse_control(next_word(rest)));
    } else if (command == "select") {
      select(static_cast<int>(parse_number(next_word(rest), "row")));
    } else if (command == "sound") {
      sound(next_word(rest));
    } else if (command == "wait") {
      pass_time(parse_steps(next_word(rest)));
    } else if (command == "listen") {
      if (!device_) fail("listen needs sound device");
      // "listen 2s" is 20 steps of 4800 frames each, so the level is taken over 96000 frames of
      // stereo sound. Without a device pass_time returns no samples, hence the check above.
      const std::vector<float> heard = pass_time(parse_steps(next_word(rest)));
      out_ << "heard: " << levels_heard(heard) << '\n';
    } else if (command == "cabin") {
      print_cabin();
    } else if (command == "tick") {
      // One tick at the current time, with the clock left where it is; `wait` is the command that
      // moves it.
      ui::on_timer_tick(state_, clock_.now());
    } else if (command == "distance") {
      // Read into variables one after the other, since the order in which the arguments of a call
      // are evaluated is not fixed and both take words from the same `rest`.
      const double lat = parse_number(next_word(rest), "latitude");
      const double lon = parse_number(next_word(rest), "longitude");
      out_ << "distance: " << format_shortest(haversine_m(lat, lon, state_.lat, state_.lon)) << " m\n";
    } else if (command == "reply") {
      // The reply is only queued here, in the channel that state_ receives from. This branch runs
      // no tick.
      Result<WorkerReply> reply = read_worker_reply(rest);
      if (!reply) fail("bad reply: " + reply.error());
      (void)replies_->send(std::move(*reply));
    } else if (command == "wallclock") {
      const std::string word = next_word(rest);
      // from_chars takes no leading blank or plus sign and reports a number too large for 64 bits
      // in `ec`. The end check refuses text after the digits.
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), wall_clock_.ns);
      if (word.empty() || ec != std::errc{} || end != word.data() + word.size())
        fail("bad wall clock: " + word);
    } else if (command == "drive-reply") {
      // The file name is taken in a statement of its own, because it must leave `rest` before the
      // word `asked` is looked for.
      const std::string file(next_word(rest));
      drive_reply(file, next_word(rest) == "asked");
    } else if (command == "drive") {
      drive();
    } else if (command == "file") {
      const std::string name = data_file_name(next_word(rest));
      // The name is taken first, so what remains of the line is the content. It replaces any
      // earlier content, and no line break is added at the end.
      std::ofstream(data_.path() / name, std::ios::binary | std::ios::trunc) << rest;
    } else if (command == "folder") {
      std::error_code ec;
      // A folder that is already there is no error.
      std::filesystem::create_directories(data_.path() / data_file_name(next_word(rest)), ec);
      if (ec) fail("cannot create the folder: " + ec.message());
    } else if (command == "pc-location") {
      pc_location(rest);
    } else if (command == "google-key") {
      ::setenv("VANTERLOOK_GOOGLE_KEY", std::string(rest).c_str(), 1);
    } else if (command == "read-settings") {
      (void)ui::restore_driving_settings(state_);
    } else if (command == "cat") {
      cat(data_file_name(next_word(rest)));
    } else if (command == "show") {
      show();
    } else if (command == "where") {
      where();
    } else {
      fail("unknown command: " + command);
    }
    flush();
  }

  // Everything said and sent since the last call, in that order.
  void flush() {
    // A PC-location thread has sent its reply before the next command runs.
    pc_location_.wait_for_replies();
    // The transcript is printed and then replaced by an empty one, so nothing is shown twice and
    // each flush begins where the last ended.
    for (const std::string& text : state_.transcript.entries()) out_ << "said: " << one_line(text) << '\n';
    state_.transcript = ui::Transcript{};
    while (std::optional<WorkerRequest> request = requests_->try_receive()) {
      out_ << "request: " << write_worker_request(*request) << '\n';
      // The copy by kind is made before the request is moved into last_request_. A later request
      // of the same kind replaces the earlier one, so `serve NAME` answers the newest.
      last_of_kind_.insert_or_assign(std::string(request_name(*request)), *request);
      last_request_ = std::move(*request);
    }
    for (; shown_openings_ < shell_.opened.size(); ++shown_openings_) {
      std::string path = shell_.opened[shown_openings_];
      const std::string data = data_.path().string();
      // The temporary folder has a different name in each run. Writing DATA in its place lets
      // transcripts be compared: with the folder /tmp/x, the path /tmp/x/a.html is printed as
      // DATA/a.html.
      if (path.rfind(data, 0) == 0) path = "DATA" + path.substr(data.size());
      out_ << "open: " << path << '\n';
    }
  }

 private:
  // What start-up leaves, without its worker thread, greeting and question.
  void start() {
    // The data folder has just been made and is still empty. A script that wants stored settings
    // writes them with `file` and then gives `read-settings`, which repeats the settings step
    // below. Nothing is flushed here: what start-up says appears with the first command's output.
    ui::restore_session(state_);
    (void)ui::restore_driving_settings(state_);
    ui::show_screen(state_, ui::Screen::Explore);
    ui::set_control_text(state_, state_.map_credits_label, ui::kOsmMapCredits);
    ui::set_control_text(state_, state_.service_credits_label, ui::kOsmServiceCredits);
    ui::reset_walk_announcer(state_);
    show_heading();
    ui::set_control_text(state_, state_.turn_edit, format_fixed(state_.turn_increment, 0));
    window_.show_main_window();
    window_.set_focus(state_.walk_button);
    window_.start_tick_timer();
    ui::speak_deferred(state_);
  }

  // `on` and `off` change only the mode flag; the credits stay as they are and nothing is started.
  // `start` goes through all the steps below.
  void google(const std::string& word) {
    if (word != "start") {
      state_.driving.google_mode = parse_on_off(word);
      return;
    }
    // As start-up does when the settings choose Google Maps and a key is found.
    state_.driving.google_mode = true;
    ui::set_control_text(state_, state_.map_credits_label, ui::kGoogleMapCredits);
    ui::set_control_text(state_, state_.service_credits_label, ui::kGoogleServiceCredits);
    ui::start_google_mode(state_);
  }

  // The program's own request code serves the last request sent, in the
  // current map mode, each of its HTTP exchanges answered by the next file.
  // A request name first (`serve FetchTrafficFlow FILE...`) serves the last
  // request of that kind instead.
  void serve(std::string_view rest) {
    std::string file = next_word(rest);
    std::optional<WorkerRequest>* chosen = &last_request_;
    std::optional<WorkerRequest> of_kind;
    // A capital first letter tells a request name from a reply file, so the first reply file must
    // begin with another character.
    if (!file.empty() && file[0] >= 'A' && file[0] <= 'Z') {
      auto found = last_of_kind_.find(file);
      if (found == last_of_kind_.end()) fail("serve: no " + file + " request was sent");
      // The request is taken out of the map, so it can be served once only; a second `serve` of
      // that kind needs a new request.
      of_kind = std::move(found->second);
      last_of_kind_.erase(found);
      // The last request of all is the last of its kind: served here.
      if (last_request_ && request_name(*last_request_) == file) last_request_.reset();
      chosen = &of_kind;
      file = next_word(rest);
    }
    if (!*chosen) fail("serve: no request was sent");
    auto transport = std::make_shared<FileTransport>(out_);
    // All files are read before the request runs, so an unreadable one fails before any exchange
    // is printed. With no files, the first exchange gets a connection failure, which is how a
    // script plays a lost network.
    for (; !file.empty(); file = next_word(rest)) {
      transport->bodies.push_back(read_whole_file(script_dir_ / file));
    }
    WorkerContext context;
    context.client = std::make_shared<HttpClient>(transport);
    context.google_mode = state_.driving.google_mode;
    context.clock = &clock_;
    // Taken from the fixed wall clock, so times the request code derives from it are the same in
    // each run.
    context.unix_seconds = [this] { return static_cast<std::int64_t>(wall_clock_.ns / 1000000000ull); };
    std::optional<WorkerReply> reply = perform_worker_request(context, default_worker_services(), **chosen);
    // Without this, a request served by a plain `serve` could be served again by its name. It has
    // to come before the reset, as the name is read from last_request_.
    if (chosen == &last_request_) last_of_kind_.erase(std::string(request_name(*last_request_)));
    chosen->reset();
    // A file left over means that the request made fewer exchanges than the script expects. The
    // script ends here, before the reply is queued.
    if (transport->next != transport->bodies.size()) fail("serve: not every reply file was asked for");
    // A request may end without a reply, and then nothing is sent.
    if (reply) (void)replies_->send(std::move(*reply));
  }

  // Steps of 100 ms with a tick after each; the device, if any, plays along.
  std::vector<float> pass_time(int steps) {
    // Each step plays 4800 frames, which is 100 ms at the device's 48000 frames a second. The
    // device plays before the clock moves and the tick runs, so a sound that a tick starts is
    // heard from the next step on. Flushing after each tick keeps its output apart from the next
    // one's. Without a device the result is empty.
    std::vector<float> heard;
    for (int i = 0; i < steps; ++i) {
      if (device_) {
        const std::vector<float> step = device_->play(4800);
        heard.insert(heard.end(), step.begin(), step.end());
      }
      clock_.advance(100ms);
      ui::on_timer_tick(state_, clock_.now());
      flush();
    }
    return heard;
  }

  // The cabin updates since the last `cabin` command and the latest one, by
  // the names of its fields (as render-cabin takes them).
  void print_cabin() {
    // Each engine keeps its own list of updates and so has its own count of those already told.
    // After `sound none` the recording engine's list is read, which then gets no new updates.
    const std::vector<audio::CabinAudioParams>& all = device_ ? device_->cabin : audio_->cabin;
    std::size_t& seen = device_ ? device_seen_ : recorded_seen_;
    // With 12 updates in the list and 10 told before, this says 2. The latest values are printed
    // even when it says 0, as long as there has been an update at all.
    const std::size_t updates = all.size() - seen;
    seen = all.size();
    out_ << "cabin: " << updates << (updates == 1 ? " update" : " updates");
    if (!all.empty()) {
      const audio::CabinAudioParams& p = all.back();
      out_ << ", last speed_kmh=" << float_text(p.speed_kmh) << " acceleration=" << float_text(p.acceleration)
           << " texture_level=" << float_text(p.texture_level)
           << " road_roughness=" << float_text(p.road_roughness) << " volume=" << float_text(p.volume)
           << " wind_speed=" << float_text(p.wind_speed) << " wind_direction=" << float_text(p.wind_direction)
           << " traffic_density=" << float_text(p.traffic_density)
           << " precipitation_mm=" << float_text(p.precipitation_mm) << " indicator=" << int{p.indicator}
           << " audible=" << int{p.audible};
    }
    out_ << (state_.audio->cabin_playing() ? ", playing\n" : ", stopped\n");
  }

  // The shortest text that reads back to the same float.
  static std::string float_text(float v) {
    // 32 characters are enough for the shortest form of a float. to_chars writes no closing zero,
    // so the string is built from the range it returns.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc{} ? std::string(buffer, end) : "?";
  }

  void sound(const std::string& which) {
    // Each `sound device` makes a new engine and counts its updates from 0. `sound recorded` goes
    // back to the one recording engine, whose earlier updates and count are kept.
    device_.reset();
    if (which == "device") {
      // The device gets copies of the recording engine's callbacks, so cues and cabin changes are
      // printed in the same form whichever of the two is in use.
      device_ = std::make_shared<DeviceSound>(audio_->on_cue, audio_->on_cabin);
      device_seen_ = 0;
      state_.audio = device_;
    } else if (which == "none") {
      state_.audio = audio::make_silent_audio_engine();
    } else if (which == "recorded") {
      state_.audio = audio_;
    } else {
      fail("sound needs device, none or recorded");
    }
  }

  // "LAT LON", "denied", "fails TEXT" (no answer to the access request) or
  // "unavailable TEXT" (the request cannot start).
  void pc_location(std::string_view rest) {
    const std::string first = next_word(rest);
    // Both outcomes are reset first, so what an earlier `pc-location` chose, such as `denied`,
    // does not outlast this one. A position given earlier stays until new coordinates come.
    pc_location_.start_error.reset();
    pc_location_.access = true;
    if (first == "denied") {
      pc_location_.access = false;
    } else if (first == "fails") {
      pc_location_.access = make_error(std::string(rest));
    } else if (first == "unavailable") {
      pc_location_.start_error = std::string(rest);
    } else {
      const double lat = parse_number(first, "latitude");
      pc_location_.position = Point{lat, parse_number(next_word(rest), "longitude")};
    }
  }

  void show_heading() { ui::set_control_text(state_, state_.heading_edit, format_fixed(state_.heading, 0)); }

  // The script stands at the new map's centre, facing 0, as though the program had started there.
  // A file is looked for beside the script, not in the data folder.
  void area(const std::string& which) {
    if (which.empty()) fail("area needs demo or a file");
    if (which == "demo") {
      state_.area = demo_area();
    } else {
      Result<Area> loaded = json::read_document<Area>(read_whole_file(script_dir_ / which));
      if (!loaded) fail("bad area file " + which + ": " + loaded.error());
      // As every map the program reads comes into use.
      state_.area = normalize_area_places(std::move(*loaded));
    }
    state_.lat = state_.area.center.lat;
    state_.lon = state_.area.center.lon;
    state_.heading = 0.0;
    // As at start-up: no earlier maps or positions, no map request yet.
    state_.previous_areas.clear();
    state_.undo_history.clear();
    state_.map_request_pending = false;
    state_.map_download_failed = false;
    state_.last_map_request.reset();
    show_heading();
    ui::settle_area_for_source(state_);
    ui::reset_walk_announcer(state_);
    // Start-up asks at once for a fresh copy of a map of an older version.
    if (ui::map_needs_check(state_)) ui::check_map_coverage_forced(state_);
  }

  // A DrivingRoute reply from the position with the current drive generation,
  // or with `asked` from the origin and generation of the last
  // PlanDrivingRoute sent, carrying the route of a file (relative to the
  // script), rebuilt so that its distances need not be given.
  void drive_reply(const std::string& file, bool asked) {
    // Both faults in the file are errors of the script: text that does not read as a route, and a
    // route that cannot be rebuilt.
    if (file.empty()) fail("drive-reply needs a route file");
    Result<Route> stored = json::read_document<Route>(read_whole_file(script_dir_ / file));
    if (!stored) fail("bad route file " + file + ": " + stored.error());
    Result<Route> route = rebuild_route(std::move(*stored));
    if (!route) fail("bad route file " + file + ": " + route.error());
    Point origin{state_.lat, state_.lon};
    std::uint64_t generation = state_.drive_generation;
    if (asked) {
      // The plan must still be in the map: a `serve` that has answered it takes it out, and then
      // `asked` fails. It is not taken out here, so the same plan can be answered again.
      const auto found = last_of_kind_.find("PlanDrivingRoute");
      if (found == last_of_kind_.end()) fail("drive-reply asked: no PlanDrivingRoute request was sent");
      const auto& plan = std::get<request::PlanDrivingRoute>(found->second);
      // The values of the request are used even if the position or the drive generation has
      // changed since, which lets a script deliver an answer that comes late.
      origin = plan.origin;
      generation = plan.drive_generation;
    }
    (void)replies_->send(reply::DrivingRoute{origin, generation, std::move(*route)});
  }

  void drive() {
    if (!state_.drive) {
      out_ << "drive: none\n";
      return;
    }
    const explore::DriveState& d = *state_.drive;
    out_ << "drive: " << format_fixed(d.travelled_m, 1) << " m, " << format_fixed(d.speed_kmh, 1)
         << " km/h, target " << format_fixed(d.target_speed_kmh, 0) << " km/h" << (d.paused ? ", paused" : "")
         << (d.signal_stop && d.signal_stop->waiting ? ", waiting at a signal" : "") << '\n';
  }

  void where() {
    out_ << "at " << format_shortest(state_.lat) << ' ' << format_shortest(state_.lon) << " heading "
         << format_shortest(state_.heading) << " in " << state_.area.name << " (earlier maps:";
    if (state_.previous_areas.empty()) out_ << " none";
    for (std::size_t i = 0; i < state_.previous_areas.size(); ++i) {
      out_ << (i ? ", " : " ") << state_.previous_areas[i].name;
    }
    out_ << "; undo " << state_.undo_history.size() << ")\n";
  }

  // Sets the state directly, without the program's own handling of a move; `move` is the command
  // that goes through explore::move_to. Without a third number the heading stays as it is.
  void at(std::string_view rest) {
    state_.lat = parse_number(next_word(rest), "latitude");
    state_.lon = parse_number(next_word(rest), "longitude");
    if (!rest.empty()) state_.heading = parse_number(next_word(rest), "heading");
    show_heading();
  }

  void move(std::string_view rest) {
    const double lat = parse_number(next_word(rest), "latitude");
    const double lon = parse_number(next_word(rest), "longitude");
    const double heading = rest.empty() ? state_.heading : parse_number(next_word(rest), "heading");
    explore::move_to(state_, lat, lon, heading, clock_.now());
  }

  // "Ctrl+Right x3" presses the key three times with Ctrl held. The count needs its `x`, and "x0"
  // presses nothing.
  void key(std::string_view rest) {
    std::string spec = next_word(rest);
    int times = 1;
    if (!rest.empty()) {
      const std::string count = next_word(rest);
      if (count.size() < 2 || count[0] != 'x') fail("bad repeat: " + count);
      times = static_cast<int>(parse_number(count.substr(1), "repeat"));
    }
    ui::KeyEvent event;
    // Modifiers are taken off the front one at a time, in any order: "Ctrl+Shift+a" loses "Ctrl+",
    // then "Shift+", and leaves "a". A plus sign at the very end is not taken as a separator; the
    // plus key itself is written "Plus".
    for (;;) {
      const std::size_t plus = spec.find('+');
      if (plus == std::string::npos || plus + 1 == spec.size()) break;
      const std::string modifier = spec.substr(0, plus);
      if (modifier == "Ctrl") {
        event.ctrl = true;
      } else if (modifier == "Shift") {
        event.shift = true;
      } else if (modifier == "Alt") {
        event.alt = true;
      } else {
        fail("unknown modifier: " + modifier);
      }
      spec.erase(0, plus + 1);
    }
    event.key = parse_key_name(spec);
    for (int i = 0; i < times; ++i) {
      // The list box sees only keys the program did not handle, and without their modifiers. The
      // flush after each press keeps the output of repeated keys in order.
      if (!ui::handle_key_down(state_, event)) list_box_key(event.key);
      flush();
    }
  }

  // Gives a value only when the focus is on one of the two lists, which is what list_box_key and
  // `select` act on.
  std::optional<ui::Control> focused_list() const {
    const ui::FocusState focus = window_.focus();
    if (focus.kind != ui::FocusState::Kind::Child) return std::nullopt;
    if (focus.control != ui::Control::PlacesList && focus.control != ui::Control::DirectionsList) {
      return std::nullopt;
    }
    return focus.control;
  }

  // What a list box does with a key the program passed on.
  void list_box_key(int key) {
    const std::optional<ui::Control> list = focused_list();
    if (!list) return;
    // A reference into the window, so the new selection is seen by the program when the
    // notification makes it look.
    native::MemoryWindow::ControlState& box = window_.at(*list);
    if (box.list_count <= 0) return;
    // A box 100 high shows 100 / 16 = 6 whole rows. The minimum of 1 keeps Page Up and Page Down
    // moving in a box lower than a row.
    const int page = std::max(1, box.rect.height / kListRowHeight);
    const int last = box.list_count - 1;
    // The selection may be -1, for no row. Down then goes to row 0, Up is held at row 0, and Page
    // Down counts from row 0 instead of from -1.
    int to = box.list_selection;
    if (key == ui::VK_UP_KEY) {
      to = std::max(0, to - 1);
    } else if (key == ui::VK_DOWN_KEY) {
      to = std::min(last, to + 1);
    } else if (key == ui::VK_PAGE_UP) {
      to = std::max(0, to - page);
    } else if (key == ui::VK_PAGE_DOWN) {
      to = std::min(last, std::max(0, to) + page);
    } else if (key == VK_HOME_KEY) {
      to = 0;
    } else if (key == VK_END_KEY) {
      to = last;
    } else {
      return;
    }
    // A key that moves nothing, such as Up on the first row, sends no selection change.
    if (to == box.list_selection) return;
    box.list_selection = to;
    notify_selection(*list);
  }

  // Goes the same way as a click, through handle_command, but with the selection-change code where
  // a click passes 0.
  void notify_selection(ui::Control list) {
    const int id = ui::control_spec(list).id;
    if (id != 0) ui::handle_command(state_, id, ui::kSelectionChange);
  }

  // Unlike a key in the list, this notifies even when the row is selected already. Rows count from
  // 0, as `show` prints them.
  void select(int row) {
    const std::optional<ui::Control> list = focused_list();
    if (!list) fail("select needs a focused list");
    native::MemoryWindow::ControlState& box = window_.at(*list);
    if (row < 0 || row >= box.list_count) fail("no row " + std::to_string(row) + " in the list");
    box.list_selection = row;
    notify_selection(*list);
  }

  // A bare name, or one in a subfolder ("searches/NAME").
  std::string data_file_name(const std::string& name) const {
    const std::size_t slash = name.find('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
    // Both parts must be non-empty, free of slashes and backslashes, and not "." or "..". So
    // "a.json" and "searches/a.json" pass, while "/a", "../a" and "a/b/c" fail, the last because
    // its second part is "b/c". Callers join the name to the data folder.
    auto plain = [](const std::string& part) {
      return !part.empty() && part.find('/') == std::string::npos && part.find('\\') == std::string::npos &&
             part != "." && part != "..";
    };
    if (!plain(bare) || (slash != std::string::npos && !plain(folder))) {
      fail("a bare data file name is needed, got: " + name);
    }
    return name;
  }

  void cat(const std::string& name) {
    const std::filesystem::path path = data_.path() / name;
    // A missing file is a result to print, not an error, so a script can show that the program has
    // not written or has removed one.
    if (!std::filesystem::exists(path)) {
      out_ << "file " << name << ": missing\n";
      return;
    }
    out_ << "file " << name << ": " << read_whole_file(path) << '\n';
  }

  void show() {
    out_ << "screen: " << ui::screen_name(state_.screen) << '\n';
    const ui::FocusState focus = window_.focus();
    out_ << "focus: ";
    switch (focus.kind) {
      case ui::FocusState::Kind::Elsewhere:
        out_ << "elsewhere";
        break;
      case ui::FocusState::Kind::MainWindow:
        out_ << "main window";
        break;
      case ui::FocusState::Kind::Child:
        out_ << ui::control_name(focus.control);
        break;
    }
    out_ << '\n';
    // The route screen shows the directions list in place of the places list.
    const bool route = state_.screen == ui::Screen::RouteDirections;
    if (route) {
      out_ << "route label: " << window_.text(ui::Control::RouteLabel) << '\n';
      out_ << "page buttons: previous "
           << (window_.at(ui::Control::PreviousPageButton).enabled ? "on" : "off") << ", next "
           << (window_.at(ui::Control::NextPageButton).enabled ? "on" : "off") << '\n';
    } else {
      out_ << "list label: " << window_.text(ui::Control::ListLabel) << '\n';
    }
    // The list box's own rows: the page it shows, as the user reads it.
    const native::MemoryWindow::ControlState& box =
        window_.at(route ? ui::Control::DirectionsList : ui::Control::PlacesList);
    for (std::size_t i = 0; i < box.rows.size(); ++i) {
      // The index is cast because the selection is signed: with -1, for none, no row gets the
      // star.
      out_ << (static_cast<int>(i) == box.list_selection ? "* " : "  ") << "row " << i << ": " << box.rows[i]
           << '\n';
    }
  }

  // The order of these members counts. data_ must exist before the constructor's body puts its
  // path into the environment, and members are destroyed from the last to the first.
  std::filesystem::path script_dir_;
  std::ostream& out_;
  TemporaryFolder data_;
  native::MemoryWindow window_;
  native::RecordingSpeech speech_;
  std::size_t shown_spoken_ = 0;
  native::RecordingShell shell_;
  ScriptedPcLocation pc_location_;
  ManualClock clock_;
  FixedWallClock wall_clock_;
  std::shared_ptr<RecordingAudio> audio_ = std::make_shared<RecordingAudio>();
  std::size_t recorded_seen_ = 0, device_seen_ = 0;
  // Null unless `sound device` is in force; pass_time, `listen` and print_cabin test it to learn
  // which engine is in use. state_.audio shares the ownership.
  std::shared_ptr<DeviceSound> device_;
  std::size_t shown_openings_ = 0;
  std::optional<Receiver<WorkerRequest>> requests_;
  // Empty again once `serve` has answered it, so a second plain `serve` without a new request
  // fails.
  std::optional<WorkerRequest> last_request_;
  std::map<std::string, WorkerRequest> last_of_kind_;  // by request name
  std::optional<Sender<WorkerReply>> replies_;
  // Declared last and so destroyed first, while the window, clock, speech and shell it points to
  // are still there.
  ui::AppState state_;
};

}  // namespace

// Returns 0 when every command ran and 2 at the first that failed; the lines after that one are
// not run.
int run_script(std::istream& script, const std::filesystem::path& script_dir, std::ostream& out) {
  Driver driver(script_dir, out);
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    // Blank lines and comments are counted too, so the number in an error is the line's number in
    // the script's file.
    ++number;
    // getline removes only the \n, so the \r of a Windows line ending has to go here, or it would
    // end up in the last argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    // `#` starts a comment only as the first character after the indent; further on it belongs to
    // the command, so a text can contain it.
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string_view command = std::string_view(line).substr(start);
    out << "> " << command << '\n';
    try {
      driver.run_line(command);
    } catch (const ScriptError& e) {
      // run_line leaves by the exception before its own flush, so what the command did until it
      // failed is printed here, above the error.
      driver.flush();
      out << "error: line " << number << ": " << e.message << '\n';
      return 2;
    }
  }
  // Each command has flushed already, so this matters for a script with no commands, where it
  // prints what start-up left.
  driver.flush();
  return 0;
}

}  // namespace vl::testing
