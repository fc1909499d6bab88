#pragma once

// The default output device through WASAPI, in its own shared format.

#include <memory>

#include "audio/output.hpp"
#include "common/result.hpp"

namespace vl::win32 {

Result<std::unique_ptr<audio::AudioOutput>> open_wasapi_output();

}  // namespace vl::win32
