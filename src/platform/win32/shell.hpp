#pragma once

#include "ui/window.hpp"

namespace vl::win32 {

class Win32Shell : public ui::Shell {
 public:
  bool start_explorer(std::string_view address) override;
};

}  // namespace vl::win32
