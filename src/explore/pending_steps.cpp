// Stand-ins for the steps of route following and the virtual drive; each
// goes when its part lands.

#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "explore/tick.hpp"

namespace vl::explore {}  // namespace vl::explore
