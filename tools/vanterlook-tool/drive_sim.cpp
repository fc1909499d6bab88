// drive-sim AREA_FILE ROUTE_FILE SEED: a whole virtual drive, headless, at 10
// ticks a second from the route's first point, with the driving style of the
// seed and the driving settings of the data folder. One line per simulated
// second, "{elapsed} s, {travelled} m, {speed} km/h", followed by each
// sentence spoken in that second as " | {sentence}"; then
// "completed in {} s". Requests to the services are dropped unanswered.

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/settings.hpp"
#include "app/speech.hpp"
#include "command.hpp"
#include "common/channel.hpp"
#include "common/format.hpp"
#include "common/json_record.hpp"
#include "explore/drive.hpp"
#include "map/demo.hpp"
#include "map/overpass.hpp"
#include "platform/native/memory_window.hpp"
#include "read_file.hpp"
#include "shell/tick.hpp"
#include "worker/messages.hpp"

namespace {

using namespace std::chrono_literals;

// Gives up on a drive that has not ended after six simulated hours.
constexpr int kMaxTicks = 6 * 3600 * 10;

// Simulated time for the drive: it moves only through advance() or sleep_for(), so hours of
// driving take no real waiting and do not depend on the speed of the machine.
class SteppedClock final : public vl::MonotonicClock {
 public:
  time_point now() override { return now_; }
  // Returns at once with the time moved on, so a caller that sleeps finds its full delay elapsed
  // without blocking.
  void sleep_for(duration d) override { now_ += d; }
  void advance(duration d) { now_ += d; }

 private:
  // Starts one hour above the clock's zero, so subtracting up to an hour from an early reading
  // does not go negative.
  time_point now_{std::chrono::hours(1)};
};

// Answers each call with the same number. The run passes the seed here, which makes the wall clock
// a fixed input instead of one that differs between runs.
class FixedWallClock final : public vl::explore::WallClock {
 public:
  explicit FixedWallClock(std::uint64_t ns) : ns_(ns) {}
  std::uint64_t nanoseconds_since_epoch() override { return ns_; }

 private:
  std::uint64_t ns_;
};

// A folder of its own for the session that the drive's end saves.
class ScratchFolder {
 public:
  // Only chooses a random name under the temporary directory; the folder itself is not created
  // here.
  ScratchFolder() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("vanterlook-drive-sim-" + std::to_string(seed()));
  }
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor, and a folder that was never created counts as nothing to remove.
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would share the path, and whichever object died first would delete the folder under the
  // other.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Changes the environment of this process only and replaces a value already set, so later lookups
// of the variable get this folder.
void point_data_folder_at(const std::filesystem::path& folder) {
#ifdef _WIN32
  _putenv_s("VANTERLOOK_DATA", folder.string().c_str());
#else
  setenv("VANTERLOOK_DATA", folder.string().c_str(), 1);
#endif
}

// Accepts decimal digits only, and the whole text must be used up: "42" gives 42, while "42x",
// "-1", " 7", an empty text and a number beyond 64 bits give nullopt.
std::optional<std::uint64_t> parse_seed(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reports its own failure, so callers just return 1. An unreadable file goes to standard error,
// while a record that does not parse goes to standard output, prefixed with what.
template <class T>
std::optional<T> read_record(const std::string& path, const char* what) {
  const auto text = vl::tool::read_whole_file(path);
  if (!text) {
    std::cerr << "Could not read " << path << ".\n";
    return std::nullopt;
  }
  vl::Result<T> record = vl::json::read_document<T>(*text);
  if (!record) {
    std::cout << what << ": " << record.error() << '\n';
    return std::nullopt;
  }
  return std::move(record).value();
}

int run_drive_sim(const vl::tool::Args& args) {
  if (args.size() != 3) return vl::tool::usage_error("drive-sim");
  const std::optional<std::uint64_t> seed = parse_seed(args[2]);
  if (!seed) return vl::tool::usage_error("drive-sim");
  std::optional<vl::Area> area = read_record<vl::Area>(args[0], "area");
  if (!area) return 1;
  std::optional<vl::Route> stored = read_record<vl::Route>(args[1], "route");
  if (!stored) return 1;
  vl::Result<vl::Route> route = vl::rebuild_route(std::move(*stored));
  if (!route) {
    std::cout << "route: " << route.error() << '\n';
    return 1;
  }

  // These objects and the two clocks are declared before state because it keeps plain pointers to
  // them; locals are destroyed in reverse order, so they outlive it.
  vl::native::MemoryWindow window;
  vl::native::RecordingSpeech speech;
  vl::native::RecordingShell shell;
  SteppedClock clock;
  FixedWallClock wall_clock(*seed);
  vl::ui::AppState state;
  state.settings = vl::ui::read_settings();
  ScratchFolder scratch;
  // Must follow read_settings(): the settings come from the user's data folder, and only
  // afterwards is the variable turned to the scratch folder, so that what the drive saves lands
  // there.
  point_data_folder_at(scratch.path());
  auto [request_tx, request_rx] = vl::make_channel<vl::WorkerRequest>();
  auto [reply_tx, reply_rx] = vl::make_channel<vl::WorkerReply>();
  state.requests.tx.emplace(std::move(request_tx));
  state.requests.reply_rx.emplace(std::move(reply_rx));
  state.window = &window;
  state.nvda = &speech;
  state.shell = &shell;
  state.clock = &clock;
  state.wall_clock = &wall_clock;
  state.speech.window_shown = true;
  state.area = vl::normalize_area_places(std::move(*area));
  state.walk.lat = route->points.front().lat;
  state.walk.lon = route->points.front().lon;

  std::vector<std::string> heard;
  // Moves the sentences spoken so far into heard and empties the transcript, so each is printed
  // once. It also drains the request channel, whose receiving end stays here, so requests do not
  // pile up over a long drive.
  auto take_speech = [&] {
    for (const std::string& line : state.speech.transcript.entries()) heard.push_back(line);
    state.speech.transcript = vl::ui::Transcript{};
    while (request_rx.try_receive()) {
    }
  };
  // Measured before the next statement moves the route away; the closing line needs it once the
  // car is gone.
  const double length_m = vl::route_length_m(*route);
  vl::explore::begin_drive(state, std::move(route).value(), clock.now());
  take_speech();
  // Without a car the drive did not start, and the sentences spoken meanwhile are the only
  // explanation to print.
  if (!state.drive.car) {
    for (const std::string& line : heard) std::cout << line << '\n';
    return 1;
  }
  // Counting from 1 makes tick / 10.0 the time elapsed after the step: tick 25 is 2.5 s. The clock
  // has to advance before the tick handler reads it.
  for (int tick = 1; tick <= kMaxTicks; ++tick) {
    clock.advance(100ms);
    vl::ui::on_timer_tick(state, clock.now());
    take_speech();
    // The car disappearing is the sign that the drive is over. From then on it must not be
    // dereferenced, so the last line prints the route length and speed 0 instead.
    const bool done = !state.drive.car;
    // Sentences gather over ten ticks and are printed with the full second. A drive ending at tick
    // 1234 also prints its unfinished second, as "123.4 s", where tick 1230 gives "123 s".
    if (tick % 10 == 0 || done) {
      std::cout << vl::format_fixed(tick / 10.0, done ? 1 : 0) << " s, "
                << vl::format_fixed(done ? length_m : state.drive.car->travelled_m, 1) << " m, "
                << vl::format_fixed(done ? 0.0 : state.drive.car->speed_kmh, 1) << " km/h";
      for (const std::string& line : heard) std::cout << " | " << line;
      std::cout << '\n';
      heard.clear();
    }
    if (done) {
      std::cout << "completed in " << vl::format_fixed(tick / 10.0, 1) << " s\n";
      return 0;
    }
  }
  std::cout << "not completed after " << kMaxTicks / 10 << " s\n";
  return 1;
}

const vl::tool::Registration reg{"drive-sim", "AREA_FILE ROUTE_FILE SEED",
                                 "drives a route headless at 10 ticks a second and prints each second",
                                 run_drive_sim};

}  // namespace
