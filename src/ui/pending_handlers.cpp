// Stand-ins for the handlers whose parts have not landed yet: each does
// nothing (or gives the start-up default) until its part replaces it.

#include "ui/app_state.hpp"
#include "ui/handlers.hpp"

namespace vl::ui {}  // namespace vl::ui
