#pragma once

#include "screens/pc_location.hpp"

namespace vl::win32 {

// The Windows location service through Windows.Devices.Geolocation.Geolocator.
class Win32PcLocationService : public ui::PcLocationService {
 public:
  Result<std::unique_ptr<ui::PendingPcLocation>> request_access() override;
};

}  // namespace vl::win32
