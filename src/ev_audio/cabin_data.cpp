/*
 * Gives access to the embedded cabin sound data and turns its 16-bit responses into float kernels.
 * The direction table is converted once and then shared, while a reflection kernel is converted on
 * each call.
 */
#include "ev_audio/cabin_data.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/hrtf.hpp"

namespace vl::audio {

static_assert(std::endian::native == std::endian::little, "the embedded data is little-endian");

namespace {

struct Taps {
  float left;
  float right;
};

Taps word_taps(const unsigned char* word) {
  std::int16_t left, right;
  // memcpy reads the halves without asking for alignment; -32768 becomes -1 and 16384 becomes 0.5.
  std::memcpy(&left, word, 2);
  std::memcpy(&right, word + 2, 2);
  return {static_cast<float>(left) / 32768.0f, static_cast<float>(right) / 32768.0f};
}

StereoKernel kernel_at(const unsigned char* words) {
  StereoKernel k;
  for (int n = 0; n < kHrirTaps; ++n) {
    const Taps t = word_taps(words + 4 * n);
    k.left[n] = t.left;
    k.right[n] = t.right;
  }
  return k;
}

const std::array<StereoKernel, kHrirEntries>& hrir_entries() {
  static const std::array<StereoKernel, kHrirEntries> entries = [] {
    std::array<StereoKernel, kHrirEntries> e;
    for (int i = 0; i < kHrirEntries; ++i) e[i] = kernel_at(hrir_table().data() + 4 * kHrirTaps * i);
    return e;
  }();
  return entries;
}

}  // namespace

std::span<const unsigned char> hrir_table() { return measured_hrir_table(); }

std::span<const unsigned char> cabin_kernels() {
  return {vl_cabin_kernels_data, static_cast<std::size_t>(vl_cabin_kernels_data_end - vl_cabin_kernels_data)};
}

std::span<const unsigned char> cabin_texture() {
  return {vl_cabin_texture_data, static_cast<std::size_t>(vl_cabin_texture_data_end - vl_cabin_texture_data)};
}

void load_hrir_table() { hrir_entries(); }

StereoKernel hrir_for_azimuth(float azimuth_deg) {
  const auto& entries = hrir_entries();
  // NaN is taken as straight ahead, because a clamp would let it through to the index. 32 degrees
  // gives x = 6.4, so 0.6 of entry 6 plus 0.4 of entry 7.
  const float a = std::isnan(azimuth_deg) ? 0.0f : std::clamp(azimuth_deg, -180.0f, 180.0f);
  const float x = std::fabs(a) / 5.0f;
  const float fi = std::floor(x);
  const float f = x - fi;
  const int i = static_cast<int>(fi);
  const StereoKernel& e0 = entries[std::min(i, 36)];
  // At 180 degrees i is 36, and both picks land on the last entry instead of running past it.
  const StereoKernel& e1 = entries[std::min(i, 35) + 1];
  StereoKernel k;
  for (int n = 0; n < kHrirTaps; ++n) {
    k.left[n] = (1.0f - f) * e0.left[n] + f * e1.left[n];
    k.right[n] = (1.0f - f) * e0.right[n] + f * e1.right[n];
  }
  if (a < 0.0f) std::swap(k.left, k.right);
  return k;
}

// Each response is 512 bytes, so B starts at byte 512; `which` has to be 0 or 1.
StereoKernel cabin_kernel(int which) { return kernel_at(vl_cabin_kernels_data + 4 * kHrirTaps * which); }

}  // namespace vl::audio
