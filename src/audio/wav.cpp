/*
 * Turns the bytes of a 16-bit PCM WAV file into a mono float clip and plays such clips as sources
 * for the mixer. decode_wav() finds the format and data chunks, checks them, and mixes the
 * channels down; clip_source() wraps the result in a ClipSource. The clip is shared and read-only,
 * while each source keeps its own position, so several can play one clip at once.
 */
#include "audio/wav.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vl::audio {
namespace {

// Assembled byte by byte, lowest first, so neither the host's byte order nor the pointer's
// alignment matters.
std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
bool tag(const unsigned char* p, std::string_view t) { return std::memcmp(p, t.data(), 4) == 0; }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

class ClipSource final : public Source {
 public:
  ClipSource(std::shared_ptr<const PcmClip> clip, Repeat repeat) : clip_(std::move(clip)), repeat_(repeat) {}
  std::uint32_t sample_rate() const override { return clip_->sample_rate; }
  std::uint32_t channels() const override { return 1; }
  // Copies run by run, wrapping as often as needed: a repeating clip of 3 samples asked for 8
  // gives 3, 3 and 2. An empty clip returns 0 even when repeating, since the loop could otherwise
  // never advance.
  std::size_t fill(float* out, std::size_t frames) override {
    const std::vector<float>& s = clip_->samples;
    std::size_t written = 0;
    while (written < frames && !s.empty()) {
      if (position_ == s.size()) {
        if (repeat_ == Repeat::Once) break;
        position_ = 0;
      }
      const std::size_t n = std::min(frames - written, s.size() - position_);
      std::copy_n(s.data() + position_, n, out + written);
      position_ += n;
      written += n;
    }
    return written;
  }

 private:
  std::shared_ptr<const PcmClip> clip_;
  Repeat repeat_;
  std::size_t position_ = 0;
};

}  // namespace

Result<std::shared_ptr<const PcmClip>> decode_wav(std::span<const unsigned char> bytes) {
  if (bytes.size() < 12 || !tag(bytes.data(), "RIFF") || !tag(bytes.data() + 8, "WAVE")) {
    return make_error("The sound is not a WAV file.");
  }
  const unsigned char* fmt = nullptr;
  std::size_t fmt_size = 0;
  const unsigned char* data = nullptr;
  std::size_t data_size = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size() && (fmt == nullptr || data == nullptr)) {
    const unsigned char* chunk = bytes.data() + at;
    const std::size_t size = u32(chunk + 4);
    const std::size_t room = bytes.size() - at - 8;
    if (tag(chunk, "fmt ")) {
      if (size > room) break;
      fmt = chunk + 8;
      fmt_size = size;
    } else if (tag(chunk, "data")) {
      // Compared with the room left before any sample is read, as the size comes from the file.
      // Other oversized chunks just end the search, and the checks below report what was not
      // found.
      if (size > room) return make_error("The WAV file is cut short.");
      data = chunk + 8;
      data_size = size;
    }
    if (size > room) break;
    // Chunks are padded to an even length that the size field leaves out: a size of 5 moves on by
    // 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (fmt == nullptr || fmt_size < 16) return make_error("The WAV file has no format chunk.");
  if (data == nullptr) return make_error("The WAV file has no sound data.");
  std::uint16_t format = u16(fmt);
  // The extensible form keeps the real format code at the start of its subformat field, at byte
  // 24.
  if (format == kFormatExtensible && fmt_size >= 40) format = u16(fmt + 24);
  const std::uint16_t channels = u16(fmt + 2);
  const std::uint32_t rate = u32(fmt + 4);
  const std::uint16_t bits = u16(fmt + 14);
  if (format != kFormatPcm || bits != 16) return make_error("The WAV file is not 16-bit PCM.");
  if (channels == 0 || rate == 0) return make_error("The WAV file has no channels or no sample rate.");

  auto clip = std::make_shared<PcmClip>();
  clip->sample_rate = rate;
  // Rounds down, so a partial last frame is dropped: 10 bytes of stereo give 2 frames.
  const std::size_t frames = data_size / (2u * channels);
  clip->samples.resize(frames);
  // Averages the channels and scales to -1..1 in one factor: stereo samples 16384 and 0 sum to
  // 16384, and times 1/65536 give 0.25.
  const float scale = 1.0f / (32768.0f * static_cast<float>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    int sum = 0;
    for (std::uint16_t c = 0; c < channels; ++c) {
      // The cast restores the sign: 0xFFFF becomes -1. Even 65535 channels at full scale keep the
      // sum within an int.
      sum += static_cast<std::int16_t>(u16(data + (f * channels + c) * 2));
    }
    clip->samples[f] = static_cast<float>(sum) * scale;
  }
  return std::shared_ptr<const PcmClip>(std::move(clip));
}

std::unique_ptr<Source> clip_source(std::shared_ptr<const PcmClip> clip, Repeat repeat) {
  return std::make_unique<ClipSource>(std::move(clip), repeat);
}

Result<std::unique_ptr<Source>> decode_wav_source(std::span<const unsigned char> bytes, Repeat repeat) {
  Result<std::shared_ptr<const PcmClip>> clip = decode_wav(bytes);
  if (!clip) return make_error(clip.error());
  return clip_source(std::move(*clip), repeat);
}

}  // namespace vl::audio
