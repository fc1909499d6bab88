#pragma once

// The name a screen reader gives a control of the memory window as it is
// now: a button's text; an edit's or list box's the text of the nearest
// shown label before it in creation order (the z-order), the search ending
// at a shown tab stop.

#include <cstddef>
#include <string>

#include "app/controls.hpp"
#include "platform/native/memory_window.hpp"

namespace vl::testing {

inline std::string screen_reader_name(const native::MemoryWindow& window, ui::Control control) {
  if (ui::control_spec(control).cls == ui::ControlClass::Button) return window.text(control);
  for (auto i = static_cast<std::size_t>(control); i-- > 0;) {
    const ui::ControlSpec& before = ui::control_table()[i];
    if (!window.at(before.control).visible) continue;
    if (before.cls == ui::ControlClass::Static) return window.text(before.control);
    if ((before.style & ui::kTabStop) != 0) break;
  }
  return "";
}

}  // namespace vl::testing
