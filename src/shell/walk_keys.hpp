#pragma once

// The keyboard of the walk view: the command a key press stands for, by
// the walk view's rows of the key table, and running it through the
// features that own the commands. Keys are Windows virtual-key codes; only
// their low 16 bits count, and a key without a command does nothing at all.

#include <string_view>

#include "app/walk_state.hpp"
#include "shell/key_table.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;
using ui::WalkCommand;

WalkCommand walk_command(int key, bool shift);
std::string_view walk_command_name(WalkCommand command);

void handle_walk_key(AppState& state, int key, bool shift, Instant now);

}  // namespace vl::explore

namespace vl::ui {

// The same at the state's clock: what the message loop calls.
void handle_walk_key(AppState& state, int key, bool shift);

}  // namespace vl::ui
