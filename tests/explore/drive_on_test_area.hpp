#pragma once

// The ground of the drive tests: the test area, whose one road has no class,
// so that the road speed is the suburban fallback, 50 km/h.

#include "drive_fixture.hpp"

namespace vl::explore::testing {

inline const Point kCentre{47.6, -122.33};
inline const Point kStart = offset(kCentre, -500.0, 0.0);

struct Drive : DriveFixture {
  Drive() { place(test_area(kCentre, 3000.0), kStart); }
};

}  // namespace vl::explore::testing
