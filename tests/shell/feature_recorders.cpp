/*
 * Gives the shell's feature functions bodies that log to one process-wide script in place of doing
 * their work. A test sets answers in that script, the shell code calls these functions, and the
 * test reads the log back in call order. Most leave AppState alone; change_page, restore_session
 * and restore_settings also write to it, because the shell's next steps depend on the result. The
 * UiFixture constructor clears the script and must run before a test changes it.
 */
#include "feature_recorders.hpp"

#include "app/lists.hpp"
#include "app/session_files.hpp"
#include "common/format.hpp"
#include "explore/describe.hpp"
#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "explore/street_preview.hpp"
#include "explore/weather_requests.hpp"
#include "map/demo.hpp"
#include "screens/guide.hpp"
#include "screens/options.hpp"
#include "screens/pc_location.hpp"
#include "screens/place_lists.hpp"
#include "screens/route_screen.hpp"
#include "screens/search_screen.hpp"
#include "shell/list_actions.hpp"
#include "shell/startup_services.hpp"
#include "shell/tick.hpp"
#include "shell/walk_keys.hpp"

namespace vl::ui {
namespace testing {

// The object is made on first use and lives until the program ends. Resetting assigns over it, so
// a reference taken earlier stays valid but sees the new contents.
HandlerScript& script() {
  static HandlerScript s;
  return s;
}

// The state points at the fixture's own members, so a copied or moved fixture would still point
// into the old one. The state is declared last and therefore destroyed before the objects it
// points to.
UiFixture::UiFixture() {
  script() = HandlerScript{};
  state.window = &window;
  state.nvda = &speech;
  state.shell = &shell;
  state.speech.nvda_status = "NVDA connected";
  state.speech.window_shown = true;
}

}  // namespace testing

namespace {
void call(std::string what) { testing::script().calls.push_back(std::move(what)); }
std::string flag(bool b) { return b ? "true" : "false"; }
}  // namespace

// Shift adds a word to the entry: key 75 gives "handle_walk_key 75", and "handle_walk_key 75
// shift" with it.
void handle_walk_key(AppState&, int key, bool shift) {
  call("handle_walk_key " + format_int(key) + (shift ? " shift" : ""));
}
void describe_location(AppState&) { call("describe_location"); }
void request_place_info(AppState&, bool walk_view) {
  call(walk_view ? "request_place_info walk view" : "request_place_info");
}
void face_heading(AppState&) { call("face_heading"); }
void apply_turn_increment(AppState&) { call("apply_turn_increment"); }

void change_page(AppState& state, int delta, bool select_last) {
  call("change_page " + format_int(delta) + " " + flag(select_last));
  // The sum is signed so that going back from page 0 gives -1, not a huge unsigned number. A
  // negative result leaves the page as it was, though the call is still logged; there is no upper
  // limit.
  std::int64_t page = static_cast<std::int64_t>(state.lists.page) + delta * testing::script().page_step;
  if (page >= 0) state.lists.page = static_cast<std::uint64_t>(page);
}
void fill_list(AppState&) { call("fill_list"); }
void preview_selected_row(AppState&) { call("preview_selected_row"); }
void activate_selection(AppState&) { call("activate_selection"); }
void show_categories(AppState&) { call("show_categories"); }
void show_directional_places(AppState&, bool ahead) { call("show_directional_places " + flag(ahead)); }
void show_saved_places(AppState&) { call("show_saved_places"); }
void open_street_preview(AppState&) { call("open_street_preview"); }

void open_search(AppState&, bool destination) { call("open_search " + flag(destination)); }
void submit_search(AppState&) { call("submit_search"); }
void open_route_screen(AppState&) { call("open_route_screen"); }
void route_to_selection(AppState&) { call("route_to_selection"); }
void start_drive_tour(AppState&) { call("start_drive_tour"); }

void change_option(AppState&, int delta) { call("change_option " + format_int(delta)); }
void open_help(AppState&) { call("open_help"); }
void request_pc_location(AppState&) { call("request_pc_location"); }
void request_weather(AppState&, bool explicit_request) { call("request_weather " + flag(explicit_request)); }
// Reports success for either value, and leaves the state to the caller.
bool save_start_location_preference(AppState&, bool value) {
  call("save_preferences " + flag(value));
  return true;
}

void on_timer_tick(AppState&, std::chrono::steady_clock::time_point) { call("tick"); }
void save_session(AppState&) { call("save_session"); }

void start_worker(AppState&) { call("start_worker"); }
void restore_session(AppState& state) {
  call("restore_session");
  // The area must be set first, since the walker's position is taken from its centre. With the
  // default offset of 0.0 the walker stands exactly on it.
  state.area = demo_area();
  state.walk.lat = state.area.center.lat + testing::script().north_of_centre_deg;
  state.walk.lon = state.area.center.lon;
  state.walk.heading = testing::script().heading;
  state.walk.turn_increment = testing::script().turn;
}
// The mode and the return value are scripted separately, so a test can have google_mode on with no
// key found.
bool restore_settings(AppState& state) {
  call("restore_settings");
  state.settings.google_mode = testing::script().google_mode;
  return testing::script().google_key_found;
}
void open_audio_output(AppState&) { call("open_audio_output"); }
void start_google_mode(AppState&) { call("start_google_mode"); }
void settle_area_for_source(AppState&) { call("settle_area_for_source"); }
void reset_walk_announcer(AppState&) { call("reset_walk_announcer"); }
// This query leaves no entry in calls, so expected call lists must not name it.
bool map_needs_check(const Area&) { return testing::script().map_needs_check; }
void project_route_progress(const WalkFeature&, RouteFeature&) { call("project_route_progress"); }
// An empty optional, the script's default, stands for no stored choice, which differs from a
// stored false.
std::optional<bool> read_start_location_preference(AppState&) {
  call("read_preferences");
  return testing::script().stored_preference;
}
void check_map_coverage_forced(AppState&) { call("check_map_coverage_forced"); }

}  // namespace vl::ui
