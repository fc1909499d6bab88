#pragma once

// The system services of the Windows program, for the entry point to install.

#include "data/system.hpp"

namespace vl::win32 {

const SystemServices& win32_system();

}  // namespace vl::win32
