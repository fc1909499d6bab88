#include "audio/spatial.hpp"

#include <algorithm>
#include <cmath>

#include "common/portable_math.hpp"

namespace vl::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The head shadow's gain at the far side (150 degrees from the ear's axis).
constexpr double kShadowMin = 0.1;
constexpr double kShadowMinAngle = 150.0 * kPi / 180.0;
// Directly behind, high frequencies are this much quieter.
constexpr double kRearGain = 0.45;
constexpr double kRearCornerHz = 3000.0;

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

double shadow_gain(double theta) {
  return (1.0 + kShadowMin / 2.0) + (1.0 - kShadowMin / 2.0) * pmath::cos(theta / kShadowMinAngle * kPi);
}

// First-order shelf (w + g s) / (w + s) through the bilinear transform.
void shelf(double w, double rate, float& c0, float& c1, float& a1) {
  const double k = 2.0 * rate, d = w + k;
  c0 = static_cast<float>(w / d);
  c1 = static_cast<float>(k / d);
  a1 = static_cast<float>((w - k) / d);
}

}  // namespace

float longest_delay(std::uint32_t rate) {
  // Around half the head and more, from any distance.
  const double around = (kPi + 2.0) * kHeadRadiusM / kSpeedOfSoundMs * rate;
  return static_cast<float>(
      std::min(static_cast<double>(SpatialRenderer::kHistory) - 3.0, kMinDelay + around));
}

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
  cues.shadow_left = static_cast<float>(shadow_gain(theta_left));
  cues.shadow_right = static_cast<float>(shadow_gain(theta_right));
  // Ahead is the ear axis turned left about +y.
  const D3 forward{-u.z, 0.0, u.x};
  const double ahead = dot(dir, forward);
  cues.rear = static_cast<float>(1.0 - (1.0 - kRearGain) * std::max(0.0, -ahead));
  return cues;
}

SpatialRenderer::SpatialRenderer(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear,
                                 std::uint32_t rate)
    : left_ear_(left_ear),
      right_ear_(right_ear),
      rate_(rate),
      keep_(static_cast<std::size_t>(std::ceil(longest_delay(rate))) + 3) {
  now_ = target_ = ear_cues(emitter, left_ear, right_ear, rate);
  shelf(2.0 * kSpeedOfSoundMs / kHeadRadiusM, rate, shadow_c0_, shadow_c1_, shadow_a1_);
  shelf(2.0 * kPi * kRearCornerHz, rate, rear_c0_, rear_c1_, rear_a1_);
}

void SpatialRenderer::aim(const Vec3& emitter) {
  if (is_finite(emitter)) target_ = ear_cues(emitter, left_ear_, right_ear_, rate_);
}

namespace {

using Pair = float __attribute__((vector_size(8)));  // left, right

// Reads `line` delayed by `delay` frames with cubic (Catmull-Rom)
// interpolation, for frames at offset kHistory onwards.
void read_delayed(const float* line, float delay_from, float delay_to, std::size_t frames, float* out) {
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
    for (std::size_t n = 0; n < frames; ++n)
      out[n] = wm1 * y[n - 1] + w0 * y[n] + w1 * y[n + 1] + w2 * y[n + 2];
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

Pair pair(float l, float r) { return Pair{l, r}; }
Pair load(const float* p) { return Pair{p[0], p[1]}; }  // NOLINT: two floats
void store(float* p, Pair v) {
  p[0] = v[0];
  p[1] = v[1];
}

}  // namespace

void SpatialRenderer::render(const float* mono, float* stereo, std::size_t frames) {
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunk);
    // A move glides over the whole call, chunk by chunk.
    const float t = static_cast<float>(n) / static_cast<float>(frames);
    EarCues to = target_;
    if (n < frames) {
      to.delay_left = now_.delay_left + (target_.delay_left - now_.delay_left) * t;
      to.delay_right = now_.delay_right + (target_.delay_right - now_.delay_right) * t;
      to.shadow_left = now_.shadow_left + (target_.shadow_left - now_.shadow_left) * t;
      to.shadow_right = now_.shadow_right + (target_.shadow_right - now_.shadow_right) * t;
      to.rear = now_.rear + (target_.rear - now_.rear) * t;
    }
    render_chunk(mono, stereo, n, now_, to);
    now_ = to;
    mono += n;
    stereo += 2 * n;
    frames -= n;
  }
  now_ = target_;
}

void SpatialRenderer::render_chunk(const float* mono, float* stereo, std::size_t frames, const EarCues& from,
                                   const EarCues& to) {
  std::copy_n(mono, frames, line_.data() + kHistory);
  read_delayed(line_.data(), from.delay_left, to.delay_left, frames, left_.data());
  read_delayed(line_.data(), from.delay_right, to.delay_right, frames, right_.data());
  std::copy_n(line_.data() + kHistory + frames - keep_, keep_, line_.data() + kHistory - keep_);

  // Both ears at once.
  const Pair c0 = pair(shadow_c0_, shadow_c0_), c1 = pair(shadow_c1_, shadow_c1_);
  const Pair a = pair(shadow_a1_, shadow_a1_);
  const Pair rc0 = pair(rear_c0_, rear_c0_), rc1 = pair(rear_c1_, rear_c1_), ra = pair(rear_a1_, rear_a1_);
  Pair x1 = load(shadow_x_.data()), y1 = load(shadow_y_.data());
  Pair rx1 = load(rear_x_.data()), ry1 = load(rear_y_.data());
  const bool rear = from.rear != 1.0f || to.rear != 1.0f;
  if (from == to) {
    const Pair g = pair(to.shadow_left, to.shadow_right);
    const Pair b0 = c0 + g * c1, b1 = c0 - g * c1;
    const Pair rb0 = rc0 + to.rear * rc1, rb1 = rc0 - to.rear * rc1;
    if (rear) {
      for (std::size_t n = 0; n < frames; ++n) {
        const Pair x = pair(left_[n], right_[n]);
        const Pair y = b0 * x + b1 * x1 - a * y1;
        const Pair z = rb0 * y + rb1 * rx1 - ra * ry1;
        x1 = x;
        y1 = y;
        rx1 = y;
        ry1 = z;
        store(stereo + 2 * n, z);
      }
    } else {
      for (std::size_t n = 0; n < frames; ++n) {
        const Pair x = pair(left_[n], right_[n]);
        const Pair y = b0 * x + b1 * x1 - a * y1;
        x1 = x;
        y1 = y;
        store(stereo + 2 * n, y);
      }
      // A flat shelf passes its input: its state is the last sample, twice.
      rx1 = ry1 = y1;
    }
  } else {
    const float step = 1.0f / static_cast<float>(frames);
    const Pair g0 = pair(from.shadow_left, from.shadow_right);
    const Pair dg = (pair(to.shadow_left, to.shadow_right) - g0) * step;
    const float dr = (to.rear - from.rear) * step;
    for (std::size_t n = 0; n < frames; ++n) {
      const float k = static_cast<float>(n + 1);
      const Pair g = g0 + dg * k;
      const float r = from.rear + dr * k;
      const Pair x = pair(left_[n], right_[n]);
      const Pair y = (c0 + g * c1) * x + (c0 - g * c1) * x1 - a * y1;
      const Pair z = (rc0 + r * rc1) * y + (rc0 - r * rc1) * rx1 - ra * ry1;
      x1 = x;
      y1 = y;
      rx1 = y;
      ry1 = z;
      store(stereo + 2 * n, z);
    }
  }
  store(shadow_x_.data(), x1);
  store(shadow_y_.data(), y1);
  store(rear_x_.data(), rx1);
  store(rear_y_.data(), ry1);
}

}  // namespace vl::audio
