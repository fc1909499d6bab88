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
  cues.delay_left = static_cast<float>(kMinDelay + (left - nearest) / kSpeedOfSoundMs * rate);
  cues.delay_right = static_cast<float>(kMinDelay + (right - nearest) / kSpeedOfSoundMs * rate);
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
    : left_ear_(left_ear), right_ear_(right_ear), rate_(rate) {
  now_ = target_ = ear_cues(emitter, left_ear, right_ear, rate);
  shelf(2.0 * kSpeedOfSoundMs / kHeadRadiusM, rate, shadow_c0_, shadow_c1_, shadow_a1_);
  shelf(2.0 * kPi * kRearCornerHz, rate, rear_c0_, rear_c1_, rear_a1_);
}

void SpatialRenderer::aim(const Vec3& emitter) {
  if (is_finite(emitter)) target_ = ear_cues(emitter, left_ear_, right_ear_, rate_);
}

void SpatialRenderer::render(const float* mono, float* stereo, std::size_t frames) {
  const bool moving = !(now_ == target_);
  const float step = frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
  EarCues c = now_;
  const auto read = [this](float delay) {
    const float pos = static_cast<float>(write_) + static_cast<float>(kRing) - delay;
    const float whole = std::floor(pos);
    const float f = pos - whole;
    const std::size_t i = static_cast<std::size_t>(whole);
    const float ym1 = ring_[(i - 1) & (kRing - 1)], y0 = ring_[i & (kRing - 1)];
    const float y1 = ring_[(i + 1) & (kRing - 1)], y2 = ring_[(i + 2) & (kRing - 1)];
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
  };
  const auto filter = [this](Ear& ear, float x, float shadow, float rear) {
    const float sb0 = shadow_c0_ + shadow * shadow_c1_, sb1 = shadow_c0_ - shadow * shadow_c1_;
    const float s = sb0 * x + ear.shadow_state;
    ear.shadow_state = sb1 * x - shadow_a1_ * s;
    const float rb0 = rear_c0_ + rear * rear_c1_, rb1 = rear_c0_ - rear * rear_c1_;
    const float y = rb0 * s + ear.rear_state;
    ear.rear_state = rb1 * s - rear_a1_ * y;
    return y;
  };
  for (std::size_t n = 0; n < frames; ++n) {
    if (moving) {
      const float t = static_cast<float>(n + 1) * step;
      c.delay_left = now_.delay_left + (target_.delay_left - now_.delay_left) * t;
      c.delay_right = now_.delay_right + (target_.delay_right - now_.delay_right) * t;
      c.shadow_left = now_.shadow_left + (target_.shadow_left - now_.shadow_left) * t;
      c.shadow_right = now_.shadow_right + (target_.shadow_right - now_.shadow_right) * t;
      c.rear = now_.rear + (target_.rear - now_.rear) * t;
    }
    ring_[write_] = mono[n];
    stereo[2 * n] = filter(left_, read(c.delay_left), c.shadow_left, c.rear);
    stereo[2 * n + 1] = filter(right_, read(c.delay_right), c.shadow_right, c.rear);
    write_ = (write_ + 1) & (kRing - 1);
  }
  now_ = target_;
}

}  // namespace vl::audio
