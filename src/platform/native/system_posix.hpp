#pragma once

// The system services of the native build (POSIX), for the entry point to install.

#include "data/system.hpp"

namespace vl::native {

const SystemServices& posix_system();

}  // namespace vl::native
