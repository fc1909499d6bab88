#include "explore/describe.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "app/requests.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/unicode_text.hpp"
#include "explore/moving.hpp"
#include "explore/walk.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"

namespace vl::explore {
namespace {

constexpr double kRowPlaceRadiusM = 12.0;
constexpr double kNotableRadiusM = 300.0;
constexpr std::size_t kMaxEditUnits = 63;

// The text that the first `units` UTF-16 units of `text` make up, as much as
// the edit hands over. The text is valid UTF-8. A pair cut in half by the
// limit leaves its lone first half, which reads as U+FFFD.
std::string first_utf16_units(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t needed = bytes == 4 ? 2 : 1;
    if (used + needed > units) {
      if (used < units) return std::string(text.substr(0, i)) + "\xEF\xBF\xBD";
      break;
    }
    used += needed;
    i += bytes;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::optional<double> parse_decimal(std::string_view text) {
  // from_chars takes no plus sign; one is allowed before the digits.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// The place of the area a list row stands for: within 12 m of the row, one
// whose name begins the label first, then the nearest, then the earliest.
std::optional<Place> place_of_row(const Area& area, const AreaIndex& index, const ui::ListRow& row) {
  const Place* best = nullptr;
  bool best_named = false;
  double best_m = 0.0;
  // Nearest first and then in the area's order, so that equals keep the
  // earliest.
  for (std::size_t i : index.places_within(area, Point{row.lat, row.lon}, kRowPlaceRadiusM)) {
    const Place& place = area.places[i];
    const double d = haversine_m(row.lat, row.lon, place.point.lat, place.point.lon);
    if (!(d < kRowPlaceRadiusM)) continue;
    const bool named = row.label.starts_with(place.name);
    if (!best || (named && !best_named) || (named == best_named && d < best_m)) {
      best = &place;
      best_named = named;
      best_m = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Place> notable_place_nearby(const AppState& state) {
  // The first notable place counts only within the radius.
  for (std::size_t index : ui::map_index(state).places_within(
           state.area, Point{state.walk.lat, state.walk.lon}, kNotableRadiusM)) {
    const Place& place = state.area.places[index];
    if (!is_notable_place(place)) continue;
    if (haversine_m(state.walk.lat, state.walk.lon, place.point.lat, place.point.lon) <= kNotableRadiusM)
      return place;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void request_full_address(AppState& state) {
  if (!is_demo(state.area) && state.requests.tx &&
      !state.requests.tx->send(
          request::LookUpAddress{{state.walk.lat, state.walk.lon}, state.walk.heading})) {
    ui::announce(state, "Looking up your full address.");
    return;
  }
  ui::announce(state, location_summary(state.area, state.walk.lat, state.walk.lon, state.walk.heading,
                                       AddressContext{}, &ui::map_index(state)));
}

std::optional<double> read_degrees(AppState& state, ui::Control edit, double min, double max) {
  const std::string text = first_utf16_units(state.window->text(edit), kMaxEditUnits);
  const std::optional<double> value = parse_decimal(trim_unicode_white_space(text));
  if (value && std::isfinite(*value) && min <= *value && *value <= max && std::trunc(*value) == *value) {
    return value;
  }
  ui::announce(state,
               "Enter a whole number from " + format_shortest(min) + " to " + format_shortest(max) + ".");
  return std::nullopt;
}

}  // namespace vl::explore

namespace vl::ui {

namespace {

// The road or corner a street line puts the user on: "Long Road" of "On
// Long Road", "A and B" of "At corner of A and B". A line of how far the
// road is ("27 metres from Long Road") says what no name says.
std::string_view streets_named(std::string_view street_line) {
  for (std::string_view lead : {"On ", "At corner of "}) {
    if (street_line.starts_with(lead)) return street_line.substr(lead.size());
  }
  return {};
}

}  // namespace

void describe_location(AppState& state) { describe_location(state, {}); }

std::string arrival_name(const AppState& state, const ListRow& row) {
  if (std::optional<Place> place = explore::place_of_row(state.area, map_index(state), row)) {
    if (!place->name.empty()) return place->name;
  }
  return row.destination_name();
}

void describe_location(AppState& state, std::string_view arrived_at) {
  const std::string compass(compass_name(state.walk.heading));
  std::string text;
  if (!arrived_at.empty()) text = "At " + std::string(arrived_at) + ". ";
  if (area_covers(state.area, state.walk.lat, state.walk.lon)) {
    const std::string street =
        current_street_text(state.area, state.walk.lat, state.walk.lon, &map_index(state));
    const std::string_view streets = streets_named(street);
    if (!arrived_at.empty() &&
        ((!streets.empty() && name_says_street(arrived_at, streets)) || arrived_at == street)) {
      // The place's name already says the street, or is its line (a
      // bookmark named by how far the street is).
      text.resize(text.size() - 2);
      text += ", facing " + compass + ".";
    } else {
      text += street + ", facing " + compass + ".";
    }
  } else {
    text += "Map data not yet available here. Heading " + compass + " at " +
            counted(format_fixed(state.walk.heading, 0), "degree", "degrees") + ".";
  }
  if (state.drive.car) {
    const explore::DriveState& drive = *state.drive.car;
    std::string speed;
    if (drive.traffic_speed_cap && *drive.traffic_speed_cap < drive.target_speed_kmh) {
      speed = "held by live traffic to about " + speed_words(*drive.traffic_speed_cap);
    } else {
      speed = std::string(drive.target_is_mapped ? "mapped speed limit " : "estimated road speed ") +
              speed_words(drive.target_speed_kmh);
    }
    text += std::string(" Virtual drive ") + (drive.paused ? "paused" : "moving") + " at " +
            speed_words(drive.speed_kmh) + ", " + speed + ".";
  }
  announce(state, text);
  append_transcript(
      state, std::string(state.speech.muted ? "Speech off" : "Speech on") + " | Step: " +
                 counted(format_int(explore::step_length_m(state.walk.step_index)), "metre", "metres") +
                 " | " + state.area.name + " | Heading " +
                 counted(format_fixed(state.walk.heading, 0), "degree", "degrees") + "; turn " +
                 counted(format_fixed(state.walk.turn_increment, 0), "degree", "degrees") + ". " +
                 (state.routes.active ? next_instruction(*state.routes.active) : std::string()));
}

void request_place_info(AppState& state, bool walk_view) {
  std::optional<Place> place;
  if (walk_view) {
    place = explore::notable_place_nearby(state);
  } else {
    if (const std::optional<ListRow> row = selected_destination_row(state)) {
      place = explore::place_of_row(state.area, map_index(state), *row);
    }
    if (!place && state.lists.screen == Screen::Explore) place = explore::notable_place_nearby(state);
  }
  if (!place) {
    announce(state, "No described place is selected or nearby.");
    return;
  }
  if (state.requests.in_flight) {
    announce(state, kRequestRunningTryAgain);
    return;
  }
  submit_request(state, request::DescribePlace{std::move(*place), false});
}

void face_heading(AppState& state) {
  // The next drive step would turn the car back to its road without a word.
  if (state.drive.car) {
    explore::show_heading(state);
    announce(state, explore::kDriveHeadingFollowsRoad);
    return;
  }
  const std::optional<double> value = explore::read_degrees(state, state.controls.heading_edit, 0.0, 360.0);
  if (!value) return;
  state.walk.heading = explore::normalized_heading(*value);
  state.audio->update_listener(state.walk.lat, state.walk.lon, state.walk.heading,
                               explore::main_window_in_foreground(state));
  announce(state, "Facing " + std::string(compass_name(state.walk.heading)) + " at " +
                      counted(format_fixed(state.walk.heading, 0), "degree", "degrees"));
  state.window->set_focus(state.controls.walk_button);
}

void apply_turn_increment(AppState& state) {
  const std::optional<double> value = explore::read_degrees(state, state.controls.turn_edit, 1.0, 180.0);
  if (!value) return;
  state.walk.turn_increment = *value;
  announce(state,
           "Turn increment " + counted(format_fixed(state.walk.turn_increment, 0), "degree", "degrees"));
  state.window->set_focus(state.controls.walk_button);
}

}  // namespace vl::ui
