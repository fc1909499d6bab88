#include "support/script_session.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>

#include "app/control_text.hpp"
#include "app/screens.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "common/format.hpp"
#include "explore/moving.hpp"
#include "shell/tick.hpp"
#include "support/script_driver.hpp"
#include "support/script_words.hpp"
#include "worker/worker.hpp"

namespace vl::testing {

using namespace std::chrono_literals;

ScriptSession::ScriptSession(std::filesystem::path script_dir, std::ostream& out)
    : script_dir_(std::move(script_dir)), out_(out) {
  ::setenv("VANTERLOOK_DATA", data_.path().string().c_str(), 1);
  ::setenv("VANTERLOOK_GOOGLE_KEY", "script-key", 1);
  ::setenv("VANTERLOOK_TOMTOM_KEY", "script-tomtom-key", 1);
  auto [request_sender, request_receiver] = make_channel<WorkerRequest>();
  auto [reply_sender, reply_receiver] = make_channel<WorkerReply>();
  requests_.emplace(std::move(request_receiver));
  // The sender is copied here and moved into the state below, so both can send replies; the copy
  // has to come first.
  replies_.emplace(reply_sender);
  state_.requests.tx.emplace(std::move(request_sender));
  state_.requests.reply_rx.emplace(std::move(reply_receiver));
  state_.requests.reply_tx.emplace(std::move(reply_sender));
  state_.window = &window_;
  state_.nvda = &speech_;
  state_.shell = &shell_;
  state_.pc_location = &pc_location_;
  pc_location_.start_error = "Class not registered (0x80040154)";
  state_.clock = &clock_;
  state_.wall_clock = &wall_clock_;
  state_.audio = audio_;
  audio_->on_cue = [this](const PlayedCue& cue) {
    // Whatever was said or requested before the cue is printed first, which keeps the transcript
    // in the order of events.
    flush();
    out_ << "cue: " << clip_name(cue.clip) << " at " << format_fixed(cue.angle_deg, 1) << '\n';
  };
  audio_->on_cabin = [this](bool started) {
    flush();
    out_ << (started ? "cabin: started\n" : "cabin: stopped\n");
  };
  start();
}

void ScriptSession::run_line(std::string_view line) {
  std::string_view rest = line;
  const std::string word = next_word(rest);
  const std::span<const ScriptCommand> commands = script_commands();
  const auto command = std::ranges::find(commands, word, &ScriptCommand::word);
  if (command == commands.end()) fail("unknown command: " + word);
  (this->*command->run)(rest);
  flush();
}

void ScriptSession::flush() {
  // A PC-location thread has sent its reply before the next command runs.
  if (!pc_location_.wait_for_replies()) fail("a PC-location thread sent no reply");
  for (const std::string& text : state_.speech.transcript.entries())
    out_ << "said: " << one_line(text) << '\n';
  // Emptied once printed, so the next flush shows only new speech.
  state_.speech.transcript = ui::Transcript{};
  while (std::optional<WorkerRequest> request = requests_->try_receive()) {
    out_ << "request: " << write_worker_request(*request) << '\n';
    // Kept by kind as well as in last_request_, a later request replacing an earlier one of the
    // same name.
    last_of_kind_.insert_or_assign(std::string(request_name(*request)), *request);
    last_request_ = std::move(*request);
  }
  // The list of openings is never cleared here; shown_openings_ marks how far it has been printed.
  for (; shown_openings_ < shell_.opened.size(); ++shown_openings_) {
    std::string path = shell_.opened[shown_openings_];
    const std::string data = data_.path().string();
    // The data folder's name differs from run to run, so it is masked: with the folder /tmp/x,
    // /tmp/x/a.txt prints as DATA/a.txt.
    if (path.rfind(data, 0) == 0) path = "DATA" + path.substr(data.size());
    out_ << "open: " << path << '\n';
  }
}

// What start-up leaves, without its worker thread, greeting and question.
void ScriptSession::start() {
  ui::restore_session(state_);
  (void)ui::restore_settings(state_);
  ui::show_screen(state_, ui::Screen::Explore);
  ui::set_control_text(state_, state_.controls.map_credits_label, ui::kOsmMapCredits);
  ui::set_control_text(state_, state_.controls.service_credits_label, ui::kOsmServiceCredits);
  ui::reset_walk_announcer(state_);
  show_heading();
  ui::set_control_text(state_, state_.controls.turn_edit, format_fixed(state_.walk.turn_increment, 0));
  window_.show_main_window();
  window_.set_focus(state_.controls.walk_button);
  window_.start_tick_timer();
  ui::speak_deferred(state_);
}

void ScriptSession::show_heading() {
  ui::set_control_text(state_, state_.controls.heading_edit, format_fixed(state_.walk.heading, 0));
}

// Steps of 100 ms with a tick after each; the device, if any, plays along.
std::vector<float> ScriptSession::pass_time(int steps) {
  std::vector<float> heard;
  for (int i = 0; i < steps; ++i) {
    if (device_) {
      // At 48000 frames a second, 4800 frames last the same 100 ms as the clock step below.
      const std::vector<float> step = device_->play(4800);
      heard.insert(heard.end(), step.begin(), step.end());
    }
    clock_.advance(100ms);
    ui::on_timer_tick(state_, clock_.now());
    // Flushing inside the loop prints the effects of each tick before the next one runs.
    flush();
  }
  return heard;
}

int run_script(std::istream& script, const std::filesystem::path& script_dir, std::ostream& out) {
  ScriptSession session(script_dir, out);
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in the script
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string_view command = std::string_view(line).substr(start);
    out << "> " << command << '\n';
    try {
      session.run_line(command);
    } catch (const ScriptError& e) {
      // Shows what the command had already caused before the error line ends the transcript.
      session.flush();
      out << "error: line " << number << ": " << e.message << '\n';
      return 2;
    }
  }
  session.flush();
  return 0;
}

}  // namespace vl::testing
