#include "audio/spatial.hpp"

#include <algorithm>
#include <cmath>

#include "common/portable_math.hpp"

namespace vl::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct D3 {
  double x, y, z;
};
D3 sub(const Vec3& a, const Vec3& b) { return {double{a.x} - b.x, double{a.y} - b.y, double{a.z} - b.z}; }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const D3& a) { return std::sqrt(dot(a, a)); }

double arc_cos(double c) {
  c = std::clamp(c, -1.0, 1.0);
  return pmath::atan2(std::sqrt(1.0 - c * c), c);
}

// Path from a point at distance r (in head radii a) to an ear at angle theta
// from it, seen from the centre: straight when the ear is in sight, else the
// tangent and then around the sphere.
double path_to_ear(double r, double a, double theta) {
  const double horizon = arc_cos(a / r);
  if (theta <= horizon) return std::sqrt(std::max(0.0, r * r + a * a - 2.0 * a * r * pmath::cos(theta)));
  return std::sqrt(r * r - a * a) + a * (theta - horizon);
}

// Both ears' responses to the same input: y[t] = sum over k of h[k] x[t - k],
// the sum taken in the order of k for every frame, a group of frames at a
// time (so `frames` rounded up to a group are written, and x is read as far).
// Each frame's sum is the same whatever the vectors' width, so the wide
// version gives the same bits as the narrow one.
template <typename V>
__attribute__((always_inline)) inline void filter_frames(const float* x, const float* left,
                                                         const float* right, int taps, std::size_t frames,
                                                         float* out_left, float* out_right) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  constexpr std::size_t n = std::min<std::size_t>(4, SpatialRenderer::kFilterGroup / w);
  for (std::size_t t = 0; t < frames; t += n * w) {
    V l[n] = {}, r[n] = {};
    const float* p = x + t;
    for (int k = 0; k < taps; ++k) {
      const V hl = V{} + left[k], hr = V{} + right[k];
      for (std::size_t j = 0; j < n; ++j) {
        V a;
        __builtin_memcpy(&a, p - k + j * w, sizeof a);
        l[j] += hl * a;
        r[j] += hr * a;
      }
    }
    __builtin_memcpy(out_left + t, l, sizeof l);
    __builtin_memcpy(out_right + t, r, sizeof r);
  }
}

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));

void filter_narrow(const float* x, const float* left, const float* right, int taps, std::size_t frames,
                   float* out_left, float* out_right) {
  filter_frames<V4>(x, left, right, taps, frames, out_left, out_right);
}

__attribute__((target("avx"))) void filter_wide(const float* x, const float* left, const float* right,
                                                int taps, std::size_t frames, float* out_left,
                                                float* out_right) {
  filter_frames<V8>(x, left, right, taps, frames, out_left, out_right);
}

__attribute__((target("avx512f"))) void filter_widest(const float* x, const float* left, const float* right,
                                                      int taps, std::size_t frames, float* out_left,
                                                      float* out_right) {
  filter_frames<V16>(x, left, right, taps, frames, out_left, out_right);
}

// Reads `line` delayed by `delay` frames with cubic (Catmull-Rom)
// interpolation, for frames at offset kHistory onwards.
// The cubic reads two frames ahead of the delayed position: past the
// chunk's last frame, the filter leaves only its leftovers.
static_assert(kMinDelay >= 2.0f);
void read_delayed(const float* __restrict line, float delay_from, float delay_to, std::size_t frames,
                  float* __restrict out) {
  constexpr auto history = static_cast<float>(SpatialRenderer::kHistory);
  if (delay_from == delay_to) {
    const float pos = history - delay_from;
    const float whole = std::floor(pos);
    const float f = pos - whole;
    const float f2 = f * f, f3 = f2 * f;
    const float wm1 = -0.5f * f + f2 - 0.5f * f3;
    const float w0 = 1.0f - 2.5f * f2 + 1.5f * f3;
    const float w1 = 0.5f * f + 2.0f * f2 - 1.5f * f3;
    const float w2 = -0.5f * f2 + 0.5f * f3;
    const float* y = line + static_cast<std::size_t>(whole);
    // Four frames at a time, each lane computed as the single frames are.
    std::size_t n = 0;
    for (; n + 4 <= frames; n += 4) {
      V4 a, b, c, d;
      __builtin_memcpy(&a, y + n - 1, sizeof a);
      __builtin_memcpy(&b, y + n, sizeof b);
      __builtin_memcpy(&c, y + n + 1, sizeof c);
      __builtin_memcpy(&d, y + n + 2, sizeof d);
      const V4 v = wm1 * a + w0 * b + w1 * c + w2 * d;
      __builtin_memcpy(out + n, &v, sizeof v);
    }
    for (; n < frames; ++n) out[n] = wm1 * y[n - 1] + w0 * y[n] + w1 * y[n + 1] + w2 * y[n + 2];
    return;
  }
  const float step = (delay_to - delay_from) / static_cast<float>(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const float delay = delay_from + step * static_cast<float>(n + 1);
    const float pos = history + static_cast<float>(n) - delay;
    const float whole = std::floor(pos);
    const float f = pos - whole;
    const float* y = line + static_cast<std::size_t>(whole);
    const float c1 = 0.5f * (y[1] - y[-1]);
    const float c2 = y[-1] - 2.5f * y[0] + 2.0f * y[1] - 0.5f * y[2];
    const float c3 = 0.5f * (y[2] - y[-1]) + 1.5f * (y[0] - y[1]);
    out[n] = ((c3 * f + c2) * f + c1) * f + y[0];
  }
}

float mix(float a, float b, float w) { return a + (b - a) * w; }

}  // namespace

float longest_delay(std::uint32_t rate) {
  // Around half the head and more, from any distance.
  const double around = (kPi + 2.0) * kHeadRadiusM / kSpeedOfSoundMs * rate;
  return static_cast<float>(
      std::min(static_cast<double>(SpatialRenderer::kHistory) - 3.0, kMinDelay + around));
}

int vector_width() {
  static const int widest = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx") ? 8 : 4;
  return std::min(widest, widest_vectors_allowed);
}

int widest_vectors_allowed = 16;

bool is_finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

EarCues ear_cues(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear, std::uint32_t rate) {
  EarCues cues;
  cues.delay_left = cues.delay_right = kMinDelay;
  const D3 axis = sub(right_ear, left_ear);
  const double ear_distance = length(axis);
  if (!(ear_distance > 1e-9) || !std::isfinite(ear_distance)) return cues;
  const D3 u{axis.x / ear_distance, axis.y / ear_distance, axis.z / ear_distance};
  const Vec3 centre{(left_ear.x + right_ear.x) / 2.0f, (left_ear.y + right_ear.y) / 2.0f,
                    (left_ear.z + right_ear.z) / 2.0f};
  const D3 v = sub(emitter, centre);
  const double a = kHeadRadiusM;
  double r = length(v) * (a / (ear_distance / 2.0));
  if (!(r > 1e-9) || !std::isfinite(r)) return cues;
  const double len = length(v);
  const D3 dir{v.x / len, v.y / len, v.z / len};
  const double cos_right = dot(dir, u);
  const double theta_right = arc_cos(cos_right), theta_left = arc_cos(-cos_right);
  r = std::max(r, a * 1.05);
  const double left = path_to_ear(r, a, theta_left), right = path_to_ear(r, a, theta_right);
  const double nearest = std::min(left, right);
  const double longest = longest_delay(rate);
  cues.delay_left =
      static_cast<float>(std::min(longest, kMinDelay + (left - nearest) / kSpeedOfSoundMs * rate));
  cues.delay_right =
      static_cast<float>(std::min(longest, kMinDelay + (right - nearest) / kSpeedOfSoundMs * rate));
  // Ahead is the ear axis turned left about +y.
  const D3 forward{-u.z, 0.0, u.x};
  cues.azimuth = static_cast<float>(pmath::atan2(cos_right, dot(dir, forward)) * (180.0 / kPi));
  return cues;
}

SpatialRenderer::SpatialRenderer(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear,
                                 std::uint32_t rate)
    : set_(hrtf_set(rate)),
      left_ear_(left_ear),
      right_ear_(right_ear),
      rate_(rate),
      keep_(static_cast<std::size_t>(std::ceil(longest_delay(rate))) + 3),
      taps_(std::min(set_->taps, kMaxTaps)),
      filter_(vector_width() == 16  ? filter_widest
              : vector_width() == 8 ? filter_wide
                                    : filter_narrow) {
  from_ = target_ = ear_cues(emitter, left_ear, right_ear, rate);
  kernels_for(target_.azimuth, left_, right_);
}

void SpatialRenderer::kernels_for(float azimuth, Kernel& left, Kernel& right) const {
  const float a = std::clamp(std::fabs(azimuth), 0.0f, 180.0f);
  const float x = a / 5.0f;
  const float whole = std::floor(x);
  const float f = x - whole;
  const int i = static_cast<int>(whole);
  const int i0 = std::min(i, kHrtfAzimuths - 1), i1 = std::min(i, kHrtfAzimuths - 2) + 1;
  // On the left the ears swap.
  const int near = azimuth < 0.0f ? 0 : 1;
  Kernel& right_side = near == 1 ? right : left;
  Kernel& left_side = near == 1 ? left : right;
  const float *l0 = set_->kernel(i0, 0), *l1 = set_->kernel(i1, 0);
  const float *r0 = set_->kernel(i0, 1), *r1 = set_->kernel(i1, 1);
  for (int k = 0; k < taps_; ++k) {
    left_side[k] = (1.0f - f) * l0[k] + f * l1[k];
    right_side[k] = (1.0f - f) * r0[k] + f * r1[k];
  }
}

void SpatialRenderer::aim(const Vec3& emitter) {
  if (!is_finite(emitter)) return;
  const EarCues next = ear_cues(emitter, left_ear_, right_ear_, rate_);
  if (next == target_) return;
  // A move that is under way starts the next one from where it has got to.
  const float w = static_cast<float>(moved_) / static_cast<float>(kMoveFrames);
  if (moved_ < kMoveFrames) {
    for (int k = 0; k < taps_; ++k) {
      from_left_[k] = mix(from_left_[k], left_[k], w);
      from_right_[k] = mix(from_right_[k], right_[k], w);
    }
    from_.delay_left = mix(from_.delay_left, target_.delay_left, w);
    from_.delay_right = mix(from_.delay_right, target_.delay_right, w);
  } else {
    from_left_ = left_;
    from_right_ = right_;
    from_ = target_;
  }
  target_ = next;
  kernels_for(target_.azimuth, left_, right_);
  moved_ = 0;
}

void SpatialRenderer::render(const float* mono, float* stereo, std::size_t frames) {
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunk);
    render_chunk(mono, stereo, n);
    mono += n;
    stereo += 2 * n;
    frames -= n;
  }
}

void SpatialRenderer::render_chunk(const float* mono, float* stereo, std::size_t frames) {
  if (at_ + frames > kRun) {
    // The lines are full: their last frames become the history at the front.
    std::copy_n(input_.data() + at_, kMaxTaps, input_.data());
    std::copy_n(ear_left_.data() + kHistory + at_ - keep_, keep_, ear_left_.data() + kHistory - keep_);
    std::copy_n(ear_right_.data() + kHistory + at_ - keep_, keep_, ear_right_.data() + kHistory - keep_);
    at_ = 0;
  }
  const std::size_t in = kMaxTaps + at_;  // where the chunk starts in input_
  std::copy_n(mono, frames, input_.data() + in);
  float* el = ear_left_.data() + kHistory + at_;
  float* er = ear_right_.data() + kHistory + at_;
  filter_(input_.data() + in, left_.data(), right_.data(), taps_, frames, el, er);
  float delay_left = target_.delay_left, delay_right = target_.delay_right;
  float from_left = delay_left, from_right = delay_right;
  if (moved_ < kMoveFrames) {
    // The move glides across this chunk, at most kMoveFrames long in all.
    const float w0 = static_cast<float>(moved_) / static_cast<float>(kMoveFrames);
    moved_ = std::min(kMoveFrames, moved_ + frames);
    const float w1 = static_cast<float>(moved_) / static_cast<float>(kMoveFrames);
    filter_(input_.data() + in, from_left_.data(), from_right_.data(), taps_, frames, scratch_left_.data(),
            scratch_right_.data());
    const float step = (w1 - w0) / static_cast<float>(frames);
    for (std::size_t t = 0; t < frames; ++t) {
      const float w = w0 + step * static_cast<float>(t + 1);
      el[t] = mix(scratch_left_[t], el[t], w);
      er[t] = mix(scratch_right_[t], er[t], w);
    }
    from_left = mix(from_.delay_left, target_.delay_left, w0);
    from_right = mix(from_.delay_right, target_.delay_right, w0);
    delay_left = mix(from_.delay_left, target_.delay_left, w1);
    delay_right = mix(from_.delay_right, target_.delay_right, w1);
  }
  read_delayed(ear_left_.data() + at_, from_left, delay_left, frames, out_left_.data());
  read_delayed(ear_right_.data() + at_, from_right, delay_right, frames, out_right_.data());
  for (std::size_t t = 0; t < frames; ++t) {
    stereo[2 * t] = out_left_[t];
    stereo[2 * t + 1] = out_right_[t];
  }
  at_ += frames;
}

}  // namespace vl::audio
