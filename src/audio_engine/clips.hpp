#pragma once

// The cue clips, complete mono 16-bit PCM WAV files in memory, made at build
// time by clips/make_clips.cpp.

#include <span>

namespace vl::audio {

std::span<const unsigned char> beacon_clip();        // 44,100 Hz, 106,551 frames, loops
std::span<const unsigned char> poi_cue_clip();       // 48,000 Hz, 16,362 frames
std::span<const unsigned char> crossing_cue_clip();  // 48,000 Hz, 14,422 frames
std::span<const unsigned char> resume_cue_clip();    // 48,000 Hz, 28,849 frames

}  // namespace vl::audio
