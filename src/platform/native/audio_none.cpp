// The native build has no sound device: tests play through the offline sink.

#include "audio/output.hpp"

namespace vl::audio {

Result<std::unique_ptr<AudioOutput>> open_default_output() {
  return make_error("No audio output device is available.");
}

}  // namespace vl::audio
