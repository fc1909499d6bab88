#pragma once

// The script driver's state: the portable core with its in-memory platform
// services, and the commands of a script, each found in script_commands().

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "common/channel.hpp"
#include "platform/native/memory_window.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_audio.hpp"
#include "support/script_fakes.hpp"
#include "support/scripted_pc_location.hpp"
#include "worker/messages.hpp"

namespace vl::testing {

class ScriptSession {
 public:
  ScriptSession(std::filesystem::path script_dir, std::ostream& out);

  // One line of the script, its first word the command.
  void run_line(std::string_view line);
  // Everything said and sent since the last call, in that order.
  void flush();

  // The commands (script_commands.cpp), each given the words after its own.
  void area(std::string_view rest);
  void at(std::string_view rest);
  void move(std::string_view rest);
  void distance(std::string_view rest);
  void sound(std::string_view rest);
  void listen(std::string_view rest);
  void driving(std::string_view rest);
  void google(std::string_view rest);
  void mute(std::string_view rest);
  void foreground(std::string_view rest);
  void serve(std::string_view rest);
  void key(std::string_view rest);
  void click(std::string_view rest);
  void type(std::string_view rest);
  void edit(std::string_view rest);
  void focus(std::string_view rest);
  void name(std::string_view rest);
  void select(std::string_view rest);
  void wait(std::string_view rest);
  void tick(std::string_view rest);
  void reply(std::string_view rest);
  void drive_reply(std::string_view rest);
  void wallclock(std::string_view rest);
  void drive(std::string_view rest);
  void cabin(std::string_view rest);
  void file(std::string_view rest);
  void folder(std::string_view rest);
  void sized(std::string_view rest);
  void listing(std::string_view rest);
  void pc_location(std::string_view rest);
  void google_key(std::string_view rest);
  void read_settings(std::string_view rest);
  void cat(std::string_view rest);
  void spoken(std::string_view rest);
  void where(std::string_view rest);
  void show(std::string_view rest);

 private:
  void start();
  void show_heading();
  std::vector<float> pass_time(int steps);
  std::optional<ui::Control> focused_list() const;
  void list_box_key(int key);
  void notify_selection(ui::Control list);
  std::string data_file_name(const std::string& name) const;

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
  std::shared_ptr<DeviceSound> device_;
  std::size_t shown_openings_ = 0;
  std::optional<Receiver<WorkerRequest>> requests_;
  std::optional<WorkerRequest> last_request_;
  std::map<std::string, WorkerRequest> last_of_kind_;  // by request name
  std::optional<Sender<WorkerReply>> replies_;
  ui::AppState state_;
};

// A command: its word, its arguments as tests/scripts/README.md writes them
// (checked against it by script_commands_test) and what runs it.
struct ScriptCommand {
  std::string_view word;
  std::string_view arguments;
  void (ScriptSession::*run)(std::string_view rest);
};

std::span<const ScriptCommand> script_commands();

}  // namespace vl::testing
