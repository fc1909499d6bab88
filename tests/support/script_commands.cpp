// The script's commands and their table: tests/scripts/README.md tells what
// each does, and script_commands_test holds the two to the same words.

#include <charconv>
#include <fstream>
#include <ostream>

#include "app/control_text.hpp"
#include "app/screens.hpp"
#include "app/session_files.hpp"
#include "app/settings.hpp"
#include "audio_engine/cabin_sound.hpp"
#include "common/format.hpp"
#include "common/json_record.hpp"
#include "explore/moving.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"
#include "shell/tick.hpp"
#include "support/screen_reader_name.hpp"
#include "support/script_session.hpp"
#include "support/script_words.hpp"
#include "worker/worker.hpp"

namespace vl::testing {
namespace {

// A list box's rows are this tall; a page is as many rows as it shows.
constexpr int kListRowHeight = 16;

}  // namespace

// Puts a map in use and the walker at its centre with heading 0, then drops what belonged to the
// earlier map. As elsewhere here, the lines after a `fail` count on it not returning: `*loaded` is
// read right after the check.
void ScriptSession::area(std::string_view rest) {
  // The whole rest of the line is the name, so a file name may hold spaces.
  const std::string which(rest);
  if (which.empty()) fail("area needs demo or a file");
  if (which == "demo") {
    state_.area = demo_area();
  } else {
    Result<Area> loaded = json::read_document<Area>(read_whole_file(script_dir_ / which));
    if (!loaded) fail("bad area file " + which + ": " + loaded.error());
    // As every map the program reads comes into use.
    state_.area = normalize_area_places(std::move(*loaded));
  }
  state_.walk.lat = state_.area.center.lat;
  state_.walk.lon = state_.area.center.lon;
  state_.walk.heading = 0.0;
  // As at start-up: no earlier maps or positions, no map request yet.
  state_.previous_areas.clear();
  state_.walk.undo_history.clear();
  // Cleared before the forced check at the end, so that clearing cannot wipe out what the check
  // records.
  state_.requests.map_request_pending = false;
  state_.requests.map_download_failed = false;
  state_.requests.last_map_request.reset();
  show_heading();
  ui::settle_area_for_source(state_);
  ui::reset_walk_announcer(state_);
  // Start-up asks at once for a fresh copy of a map of an older version.
  if (ui::map_needs_check(state_.area)) ui::check_map_coverage_forced(state_);
}

// Writes the position straight into the state, without the movement code that `move` goes through.
// A heading left out stays as it was.
void ScriptSession::at(std::string_view rest) {
  state_.walk.lat = parse_number(next_word(rest), "latitude");
  state_.walk.lon = parse_number(next_word(rest), "longitude");
  if (!rest.empty()) state_.walk.heading = parse_number(next_word(rest), "heading");
  show_heading();
}

// Goes through the program's own `move_to`, at the script clock's time, so whatever a step sets
// off there happens here too. Use `at` to place the walker without it.
void ScriptSession::move(std::string_view rest) {
  const double lat = parse_number(next_word(rest), "latitude");
  const double lon = parse_number(next_word(rest), "longitude");
  const double heading = rest.empty() ? state_.walk.heading : parse_number(next_word(rest), "heading");
  explore::move_to(state_, lat, lon, heading, clock_.now());
}

// Measured from the given point to the walker's position; it only prints and leaves the state
// alone.
void ScriptSession::distance(std::string_view rest) {
  const double lat = parse_number(next_word(rest), "latitude");
  const double lon = parse_number(next_word(rest), "longitude");
  out_ << "distance: " << format_shortest(haversine_m(lat, lon, state_.walk.lat, state_.walk.lon)) << " m\n";
}

void ScriptSession::sound(std::string_view rest) {
  const std::string which = next_word(rest);
  // `device_` is set only while the device sound is chosen: `listen` and `cabin` test it to learn
  // which engine they deal with. It is therefore let go before the word is looked at.
  device_.reset();
  if (which == "device") {
    // The device gets the recorder's hooks, so cues and cabin starts can be told in the same way
    // with either engine.
    device_ = std::make_shared<DeviceSound>(audio_->on_cue, audio_->on_cabin);
    device_seen_ = 0;
    state_.audio = device_;
  } else if (which == "none") {
    state_.audio = audio::make_silent_audio_engine();
  } else if (which == "recorded") {
    // The recorder is the same object throughout the session, so its cues and its count of seen
    // cabin updates carry on from before.
    state_.audio = audio_;
  } else {
    fail("sound needs device, none or recorded");
  }
}

// Passes time just as `wait` does, but keeps the samples heard meanwhile and prints their levels.
void ScriptSession::listen(std::string_view rest) {
  if (!device_) fail("listen needs sound device");
  const std::vector<float> heard = pass_time(parse_steps(next_word(rest)));
  out_ << "heard: " << levels_heard(heard) << '\n';
}

// The parsed settings replace the whole object, so a mode set earlier with `google on` gives way
// to what the JSON yields.
void ScriptSession::driving(std::string_view rest) {
  Result<ui::Settings> settings = ui::parse_settings(rest);
  if (!settings) fail("bad driving settings: " + settings.error());
  state_.settings = *settings;
}

// "on" and "off" change only the mode flag. "start" also puts up the credits and runs the
// program's start of Google mode.
void ScriptSession::google(std::string_view rest) {
  const std::string word = next_word(rest);
  if (word != "start") {
    state_.settings.google_mode = parse_on_off(word);
    return;
  }
  // As start-up does when the settings choose Google Maps and a key is found.
  state_.settings.google_mode = true;
  ui::set_control_text(state_, state_.controls.map_credits_label, ui::kGoogleMapCredits);
  ui::set_control_text(state_, state_.controls.service_credits_label, ui::kGoogleServiceCredits);
  ui::start_google_mode(state_);
}

void ScriptSession::mute(std::string_view rest) { state_.speech.muted = parse_on_off(next_word(rest)); }

void ScriptSession::foreground(std::string_view rest) { window_.foreground = parse_on_off(next_word(rest)); }

// The program's own request code serves the last request sent, in the
// current map mode, each of its HTTP exchanges answered by the next file.
// A request name first (`serve FetchTrafficFlow FILE...`) serves the last
// request of that kind instead.
void ScriptSession::serve(std::string_view rest) {
  // Takes a request out of the session's records, runs it with the listed files as the answers,
  // and sends the result to the reply channel. A request is served once: both records of it, the
  // last of all and the last of its kind, must be cleared together.
  std::string file = next_word(rest);
  // Points either at the last request of all or at the local `of_kind`, so the code below treats
  // both alike.
  std::optional<WorkerRequest>* chosen = &last_request_;
  std::optional<WorkerRequest> of_kind;
  // A capital first letter marks a request name. A reply file listed first must therefore begin
  // otherwise: "Tiles.json" would be looked up as a request.
  if (!file.empty() && file[0] >= 'A' && file[0] <= 'Z') {
    auto found = last_of_kind_.find(file);
    if (found == last_of_kind_.end()) fail("serve: no " + file + " request was sent");
    of_kind = std::move(found->second);
    last_of_kind_.erase(found);
    // The last request of all is the last of its kind: served here.
    if (last_request_ && request_name(*last_request_) == file) last_request_.reset();
    chosen = &of_kind;
    file = next_word(rest);
  }
  if (!*chosen) fail("serve: no request was sent");
  // The files are handed over in the order of the line, so they must be listed in the order the
  // request code makes its exchanges.
  auto transport = std::make_shared<FileTransport>(out_);
  for (; !file.empty(); file = next_word(rest)) {
    transport->bodies.push_back(read_whole_file(script_dir_ / file));
  }
  // The context has the script's own clock and wall clock, so waits and time stamps do not depend
  // on the real time of the test run.
  WorkerContext context;
  context.client = std::make_shared<HttpClient>(transport);
  context.google_mode = state_.settings.google_mode;
  context.clock = &clock_;
  // Whole seconds, rounded down: 2500000000 ns gives 2.
  context.unix_seconds = [this] { return static_cast<std::int64_t>(wall_clock_.ns / 1000000000ull); };
  std::optional<WorkerReply> reply = perform_worker_request(context, default_worker_services(), **chosen);
  // Must come before the reset, which would take away the request whose name is read here. A
  // request chosen by name has already left the map.
  if (chosen == &last_request_) last_of_kind_.erase(std::string(request_name(*last_request_)));
  chosen->reset();
  // A file left over means the request made fewer exchanges than the script expects, so this fails
  // before a reply is sent.
  if (transport->next != transport->bodies.size()) fail("serve: not every reply file was asked for");
  // Some requests may yield no reply. One that comes is only queued here, as the replies given by
  // `reply` are.
  if (reply) (void)replies_->send(std::move(*reply));
}

// Reads a chord such as "Ctrl+Shift+F x3" and presses it that many times. Each press goes to the
// program first, and to the focused list box only if the program does not handle it.
void ScriptSession::key(std::string_view rest) {
  std::string chord = next_word(rest);
  int times = 1;
  if (!rest.empty()) {
    const std::string count = next_word(rest);
    // At least one character must follow the "x", so a bare "x" is refused.
    if (count.size() < 2 || count[0] != 'x') fail("bad repeat: " + count);
    times = static_cast<int>(parse_number(count.substr(1), "repeat"));
  }
  ui::KeyEvent event;
  for (;;) {
    const std::size_t plus = chord.find('+');
    // A plus at the very end is the key itself. "Ctrl++" loses "Ctrl+" in the first round, and the
    // "+" left over ends the loop.
    if (plus == std::string::npos || plus + 1 == chord.size()) break;
    const std::string modifier = chord.substr(0, plus);
    if (modifier == "Ctrl") {
      event.ctrl = true;
    } else if (modifier == "Shift") {
      event.shift = true;
    } else if (modifier == "Alt") {
      event.alt = true;
    } else {
      fail("unknown modifier: " + modifier);
    }
    chord.erase(0, plus + 1);
  }
  event.key = parse_key_name(chord);
  for (int i = 0; i < times; ++i) {
    // The flush comes after each press, not after the last one, so the effects of a repeated key
    // stay in order.
    if (!ui::handle_key_down(state_, event)) list_box_key(event.key);
    flush();
  }
}

// Only the two list boxes count. The kind is tested first because `control` has a meaning only
// when a child control has the focus.
std::optional<ui::Control> ScriptSession::focused_list() const {
  const ui::FocusState focus = window_.focus();
  if (focus.kind != ui::FocusState::Kind::Child) return std::nullopt;
  if (focus.control != ui::Control::PlacesList && focus.control != ui::Control::DirectionsList) {
    return std::nullopt;
  }
  return focus.control;
}

// What a list box does with a key the program passed on.
void ScriptSession::list_box_key(int key) {
  // Works out the new row from the key, keeps it inside the list, and tells the program only after
  // storing it, so that the program's handler finds the new selection in place.
  const std::optional<ui::Control> list = focused_list();
  if (!list) return;
  native::MemoryWindow::ControlState& box = window_.at(*list);
  if (box.list_count <= 0) return;
  // A box 100 high shows 6 whole rows; one lower than a row still pages by 1.
  const int page = std::max(1, box.rect.height / kListRowHeight);
  const int last = box.list_count - 1;
  // May be -1 while no row is selected. Up and Down then both land on row 0, and Page Down counts
  // from row 0, hence its inner maximum.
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
  // A key that moves nothing, such as Down on the last row, sends no notice.
  if (to == box.list_selection) return;
  box.list_selection = to;
  notify_selection(*list);
}

// The box's selection must be set before this call, for the notice carries only the list's id and
// not the row. An id of 0 means the control sends no commands.
void ScriptSession::notify_selection(ui::Control list) {
  const int id = ui::control_spec(list).id;
  if (id != 0) ui::handle_command(state_, id, ui::kSelectionChange);
}

// Hands the button's command straight to the program, without moving the focus. The 0 at the end
// takes the place where a list passes its selection change.
void ScriptSession::click(std::string_view rest) {
  const ui::Control control = parse_control(next_word(rest));
  const int id = ui::control_spec(control).id;
  if (id == 0) fail("not a button: " + std::string(ui::control_name(control)));
  ui::handle_command(state_, id, 0);
}

// Replaces the control's whole text with the rest of the line, spaces included; it does not insert
// at the selection or send single keys.
void ScriptSession::type(std::string_view rest) {
  const ui::Control control = parse_control(next_word(rest));
  window_.set_text(control, rest);
}

// Prints both ends of the selection: equal numbers mean a bare caret.
void ScriptSession::edit(std::string_view rest) {
  const ui::Control control = parse_control(next_word(rest));
  const ui::TextSelection selected = window_.edit_selection(control);
  out_ << "edit " << ui::control_name(control) << ": \"" << window_.text(control) << "\", selection "
       << selected.start << "-" << selected.end << '\n';
}

void ScriptSession::focus(std::string_view rest) { window_.set_focus(parse_control(next_word(rest))); }

void ScriptSession::name(std::string_view rest) {
  const ui::Control control = parse_control(next_word(rest));
  out_ << "name " << ui::control_name(control) << ": " << screen_reader_name(window_, control) << '\n';
}

// Rows count from 0, so a list of 5 takes 0 to 4. Unlike an arrow key, this sends the notice even
// when the row was already selected.
void ScriptSession::select(std::string_view rest) {
  const int row = static_cast<int>(parse_number(next_word(rest), "row"));
  const std::optional<ui::Control> list = focused_list();
  if (!list) fail("select needs a focused list");
  native::MemoryWindow::ControlState& box = window_.at(*list);
  if (row < 0 || row >= box.list_count) fail("no row " + std::to_string(row) + " in the list");
  box.list_selection = row;
  notify_selection(*list);
}

// The sound that passing the time yields is dropped; `listen` is the command that reports it.
void ScriptSession::wait(std::string_view rest) { pass_time(parse_steps(next_word(rest))); }

// Runs one timer tick at the clock's present time without moving the clock, so two in a row see
// the same moment.
void ScriptSession::tick(std::string_view) { ui::on_timer_tick(state_, clock_.now()); }

// The reply is queued in the channel that `serve` also sends to; nothing is applied to the state
// here.
void ScriptSession::reply(std::string_view rest) {
  Result<WorkerReply> reply = read_worker_reply(rest);
  if (!reply) fail("bad reply: " + reply.error());
  (void)replies_->send(std::move(*reply));
}

// A DrivingRoute reply from the position with the current drive generation,
// or with `asked` from the origin and generation of the last
// PlanDrivingRoute sent, carrying the route of a file (relative to the
// script), rebuilt so that its distances need not be given.
void ScriptSession::drive_reply(std::string_view rest) {
  const std::string file(next_word(rest));
  const bool asked = next_word(rest) == "asked";
  if (file.empty()) fail("drive-reply needs a route file");
  Result<Route> stored = json::read_document<Route>(read_whole_file(script_dir_ / file));
  if (!stored) fail("bad route file " + file + ": " + stored.error());
  // Rebuilding works out the distances from the stored route, and can refuse a route that was read
  // without error.
  Result<Route> route = rebuild_route(std::move(*stored));
  if (!route) fail("bad route file " + file + ": " + route.error());
  Point origin{state_.walk.lat, state_.walk.lon};
  // The current generation makes the reply match the state as it is now. With `asked` both values
  // come from the request instead, so a script can deliver an answer that the state has since
  // moved past.
  std::uint64_t generation = state_.requests.drive_generation;
  if (asked) {
    const auto found = last_of_kind_.find("PlanDrivingRoute");
    if (found == last_of_kind_.end()) fail("drive-reply asked: no PlanDrivingRoute request was sent");
    // Relies on the map's key naming the kind of request stored under it. The entry is read and
    // left in place, so `serve PlanDrivingRoute` still finds it.
    const auto& plan = std::get<request::PlanDrivingRoute>(found->second);
    origin = plan.origin;
    generation = plan.drive_generation;
  }
  (void)replies_->send(reply::DrivingRoute{origin, generation, std::move(*route)});
}

void ScriptSession::wallclock(std::string_view rest) {
  const std::string word = next_word(rest);
  // Parsing must end at the end of the word: "12x" stops at the "x" and is refused, as is a number
  // too large for the field.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), wall_clock_.ns);
  if (word.empty() || ec != std::errc{} || end != word.data() + word.size()) fail("bad wall clock: " + word);
}

// Prints the simulated car's figures without moving it; the paused and signal notes appear only
// while they apply.
void ScriptSession::drive(std::string_view) {
  if (!state_.drive.car) {
    out_ << "drive: none\n";
    return;
  }
  const explore::DriveState& d = *state_.drive.car;
  out_ << "drive: " << format_fixed(d.travelled_m, 1) << " m, " << format_fixed(d.speed_kmh, 1)
       << " km/h, target " << format_fixed(d.target_speed_kmh, 0) << " km/h" << (d.paused ? ", paused" : "")
       << (d.signal_stop && d.signal_stop->waiting ? ", waiting at a signal" : "") << '\n';
}

// The cabin updates since the last `cabin` command and the latest one, by
// the names of its fields (as render-cabin takes them).
void ScriptSession::cabin(std::string_view) {
  const std::vector<audio::CabinAudioParams>& all = device_ ? device_->cabin : audio_->cabin;
  // A reference, so storing the new count below updates the member. Each engine has its own count
  // because the two lists grow apart. With 5 updates held and 3 seen this prints 2, and a second
  // `cabin` straight after prints 0.
  std::size_t& seen = device_ ? device_seen_ : recorded_seen_;
  const std::size_t updates = all.size() - seen;
  seen = all.size();
  out_ << "cabin: " << updates << (updates == 1 ? " update" : " updates");
  // Shown even when nothing new came in, since the latest update still describes the sound.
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
  // Asks the engine in use. After `sound none` that is the silent one, while the figures above
  // still come from the recorder.
  out_ << (state_.audio->cabin_playing() ? ", playing\n" : ", stopped\n");
}

// A bare name, or one in a subfolder ("searches/NAME").
std::string ScriptSession::data_file_name(const std::string& name) const {
  // Splits at the first slash only. "searches/a" gives "searches" and "a", while "a/b/c" leaves
  // "b/c" as the bare name, which is refused for its slash. The name comes back unchanged when
  // both parts are plain, so callers can join it to the data folder's path.
  const std::size_t slash = name.find('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
  const std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
  auto plain = [](const std::string& part) {
    return !part.empty() && part.find('/') == std::string::npos && part.find('\\') == std::string::npos &&
           part != "." && part != "..";
  };
  if (!plain(bare) || (slash != std::string::npos && !plain(folder))) {
    fail("a bare data file name is needed, got: " + name);
  }
  return name;
}

// Writes the rest of the line as it stands, without a line end, over an earlier file of that name.
// The stream creates no folders: for "searches/NAME" the folder must be there first.
void ScriptSession::file(std::string_view rest) {
  const std::string name = data_file_name(next_word(rest));
  std::ofstream(data_.path() / name, std::ios::binary | std::ios::trunc) << rest;
}

// "NAME MB [HOURS]": sparse, so a folder past a budget costs no disk.
void ScriptSession::sized(std::string_view rest) {
  const std::string name = data_file_name(next_word(rest));
  const std::string mb = next_word(rest);
  const std::string hours = next_word(rest);
  const std::filesystem::path path = data_.path() / name;
  // The temporary stream creates the file, or empties an old one, and closes at once; resize_file
  // needs a file that exists.
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  std::error_code ec;
  // Megabytes of 1024 * 1024 bytes: 5 gives 5242880.
  std::filesystem::resize_file(path, std::stoull(mb) * 1024 * 1024, ec);
  // HOURS sets the file's time back by that much, to make it look old. It is skipped after a
  // failed resize, so that the first error is the one reported below.
  if (!ec && !hours.empty()) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(std::stoll(hours)), ec);
  }
  if (ec) fail("cannot size the file: " + ec.message());
}

// Lists only regular files directly in the data folder; those in subfolders are left out.
void ScriptSession::listing(std::string_view) {
  flush();
  std::vector<std::pair<std::string, std::uintmax_t>> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data_.path(), ec)) {
    if (entry.is_regular_file(ec)) files.emplace_back(entry.path().filename().string(), entry.file_size(ec));
  }
  // The system gives directory entries in no fixed order, so they are sorted to keep transcripts
  // alike between runs.
  std::sort(files.begin(), files.end());
  for (const auto& [name, size] : files) out_ << "listing: " << name << ' ' << size << '\n';
}

void ScriptSession::folder(std::string_view rest) {
  std::error_code ec;
  // Makes missing parent folders as well. A folder that already exists is no error.
  std::filesystem::create_directories(data_.path() / data_file_name(next_word(rest)), ec);
  if (ec) fail("cannot create the folder: " + ec.message());
}

// "LAT LON", "denied", "fails TEXT" (no answer to the access request) or
// "unavailable TEXT" (the request cannot start).
void ScriptSession::pc_location(std::string_view rest) {
  const std::string first = next_word(rest);
  // Both outcomes go back to success first, so a refusal from an earlier command does not last
  // into this one. The position is kept until new coordinates replace it.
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

// Sets the variable for the whole process, over any earlier value, so it lasts beyond this
// command.
void ScriptSession::google_key(std::string_view rest) {
  ::setenv("VANTERLOOK_GOOGLE_KEY", std::string(rest).c_str(), 1);
}

void ScriptSession::read_settings(std::string_view) { (void)ui::restore_settings(state_); }

void ScriptSession::cat(std::string_view rest) {
  const std::string name = data_file_name(next_word(rest));
  const std::filesystem::path path = data_.path() / name;
  // A missing file is printed and does not fail the script, so a transcript can show that a file
  // was not written or has been removed.
  if (!std::filesystem::exists(path)) {
    out_ << "file " << name << ": missing\n";
    return;
  }
  out_ << "file " << name << ": " << read_whole_file(path) << '\n';
}

// `shown_spoken_` keeps its place between calls, so each sentence is printed once. The flush comes
// first, so that what it adds to the list is shown by this call.
void ScriptSession::spoken(std::string_view) {
  flush();
  for (; shown_spoken_ < speech_.spoken.size(); ++shown_spoken_)
    out_ << "spoken: " << one_line(speech_.spoken[shown_spoken_]) << '\n';
}

// Ends in the form "(earlier maps: A, B; undo 2)", where the last number counts the steps in the
// undo history.
void ScriptSession::where(std::string_view) {
  out_ << "at " << format_shortest(state_.walk.lat) << ' ' << format_shortest(state_.walk.lon) << " heading "
       << format_shortest(state_.walk.heading) << " in " << state_.area.name << " (earlier maps:";
  if (state_.previous_areas.empty()) out_ << " none";
  for (std::size_t i = 0; i < state_.previous_areas.size(); ++i) {
    out_ << (i ? ", " : " ") << state_.previous_areas[i].name;
  }
  out_ << "; undo " << state_.walk.undo_history.size() << ")\n";
}

// Prints the screen as the window now holds it: the screen's name, the focus, the label and the
// rows of the list in use. There is no flush here.
void ScriptSession::show(std::string_view) {
  out_ << "screen: " << ui::screen_name(state_.lists.screen) << '\n';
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
  const bool route = state_.lists.screen == ui::Screen::RouteDirections;
  if (route) {
    out_ << "route label: " << window_.text(ui::Control::RouteLabel) << '\n';
    out_ << "page buttons: previous " << (window_.at(ui::Control::PreviousPageButton).enabled ? "on" : "off")
         << ", next " << (window_.at(ui::Control::NextPageButton).enabled ? "on" : "off") << '\n';
  } else {
    out_ << "list label: " << window_.text(ui::Control::ListLabel) << '\n';
  }
  // The list box's own rows: the page it shows, as the user reads it.
  const native::MemoryWindow::ControlState& box =
      window_.at(route ? ui::Control::DirectionsList : ui::Control::PlacesList);
  // The star marks the selected row. The index is cast to int because the selection is signed: at
  // -1 no row gets a star.
  for (std::size_t i = 0; i < box.rows.size(); ++i) {
    out_ << (static_cast<int>(i) == box.list_selection ? "* " : "  ") << "row " << i << ": " << box.rows[i]
         << '\n';
  }
}

// Ties each command's word to its argument form and the member that runs it. The table is static,
// so the span stays valid after the return. A new command needs its row here and its entry in the
// README.
std::span<const ScriptCommand> script_commands() {
  using S = ScriptSession;
  static constexpr ScriptCommand kCommands[] = {
      {"area", "demo|FILE", &S::area},
      {"at", "LAT LON [HEADING]", &S::at},
      {"move", "LAT LON [HEADING]", &S::move},
      {"distance", "LAT LON", &S::distance},
      {"sound", "device|none|recorded", &S::sound},
      {"listen", "DURATION", &S::listen},
      {"driving", "JSON", &S::driving},
      {"google", "on|off|start", &S::google},
      {"mute", "on|off", &S::mute},
      {"foreground", "on|off", &S::foreground},
      {"serve", "[NAME] [FILE...]", &S::serve},
      {"key", "[Ctrl+][Shift+][Alt+]NAME [xN]", &S::key},
      {"click", "CONTROL", &S::click},
      {"type", "CONTROL TEXT", &S::type},
      {"edit", "CONTROL", &S::edit},
      {"focus", "CONTROL", &S::focus},
      {"name", "CONTROL", &S::name},
      {"select", "N", &S::select},
      {"wait", "DURATION", &S::wait},
      {"tick", "", &S::tick},
      {"reply", "JSON", &S::reply},
      {"drive-reply", "FILE [asked]", &S::drive_reply},
      {"wallclock", "NANOSECONDS", &S::wallclock},
      {"drive", "", &S::drive},
      {"cabin", "", &S::cabin},
      {"file", "NAME TEXT", &S::file},
      {"folder", "NAME", &S::folder},
      {"sized", "NAME MB [HOURS]", &S::sized},
      {"listing", "", &S::listing},
      {"pc-location", "LAT LON|denied|fails TEXT|unavailable TEXT", &S::pc_location},
      {"google-key", "[TEXT]", &S::google_key},
      {"read-settings", "", &S::read_settings},
      {"cat", "NAME", &S::cat},
      {"spoken", "", &S::spoken},
      {"where", "", &S::where},
      {"show", "", &S::show},
  };
  return kCommands;
}

}  // namespace vl::testing
