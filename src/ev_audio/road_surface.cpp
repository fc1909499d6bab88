#include "ev_audio/road_surface.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "common/portable_math.hpp"

namespace vl::audio {

namespace {

constexpr std::uint32_t kGolden = 2'654'435'769u;
constexpr std::uint32_t kSeeds[2] = {kTrackASeed, kTrackBSeed};

// lowbias32.
std::uint32_t hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 2'146'121'005u;
  x ^= x >> 15;
  x *= 2'221'713'035u;
  x ^= x >> 16;
  return x;
}

float signed_hash(std::uint32_t x) {
  return static_cast<float>(static_cast<std::int32_t>(hash(x))) * 0x1p-31f;
}

// floor(x) as a signed 64-bit integer, saturating; NaN gives 0.
std::int64_t floor_cell(double x) {
  if (std::fabs(x) < 0x1p62) {
    const auto i = static_cast<std::int64_t>(x);  // toward zero
    return static_cast<double>(i) > x ? i - 1 : i;
  }
  return saturating_cast<std::int64_t>(std::floor(x));
}

// The low 32 bits of a cell index times the golden ratio, wrapping.
std::uint32_t cell_key(std::int64_t c) { return static_cast<std::uint32_t>(c) * kGolden; }

float cell_value(std::int64_t cell, std::uint32_t key) { return signed_hash(cell_key(cell) ^ key); }
float next_cell_value(std::int64_t cell, std::uint32_t key) {
  return signed_hash((cell_key(cell) + kGolden) ^ key);
}

float smoothstep(float t) { return (3.0f - 2.0f * t) * (t * t); }

float lattice(double x, std::uint32_t key) {
  const std::int64_t i = floor_cell(x);
  const float t = static_cast<float>(x - static_cast<double>(i));
  const float s = smoothstep(t);
  return cell_value(i, key) * (1.0f - s) + next_cell_value(i, key) * s;
}

struct Octave {
  double wavelength;
  std::uint32_t key;  // xor'ed with the track's seed unless shared
  float weight;
  bool shared;  // the same under both tracks
};

constexpr Octave kProfile[4] = {{3.2, 305'441'741u, 0.2f, true},
                                {0.9, 294'716'727u, 0.28f, true},
                                {0.24, 1'254'985'490u, 0.30f, false},
                                {0.055, 1'904'289'775u, 0.12f, false}};
constexpr Octave kFine[5] = {{0.073, 2'553'955'617u, 0.22f, false},
                             {0.048, 491'236'402u, 0.2f, false},
                             {0.11, 1'904'289'775u, 0.22f, false},
                             {0.017, 1'708'436'510u, 0.16f, false},
                             {0.029, 522'825'800u, 0.2f, false}};
constexpr Octave kLoudness[3] = {{5.0, 2'458'087'745u, 0.55f, true},
                                 {17.0, 833'325'505u, 0.35f, true},
                                 {53.0, 1'660'002'928u, 0.2f, true}};

std::uint32_t octave_key(const Octave& o, std::uint32_t seed) { return o.shared ? o.key : seed ^ o.key; }

float presence(std::int64_t c, std::uint32_t seed) {
  return (signed_hash(cell_key(c) ^ (seed ^ 1'101'529'501u)) + 1.0f) / 2.0f;
}

// Only the presence of a bump depends on the track: where both tracks have
// one in the same cell it lies at the same place with the same width and
// sign, like a joint across the road.
RoadState::Bump bump_cell(std::int64_t c) {
  const std::uint32_t m = cell_key(c);
  RoadState::Bump b;
  for (int track = 0; track < 2; ++track) b.presence[track] = presence(c, kSeeds[track]);
  // Between 15 and 85 percent of the cell, 18 to 58 cm wide.
  b.centre = 7.0 * (static_cast<double>(c) + 0.15 +
                    0.35 * (static_cast<double>(signed_hash(m ^ 1'595'437'517u)) + 1.0));
  b.width = 0.18 + 0.4 * std::fabs(static_cast<double>(signed_hash(m ^ 420'976'555u)));
  b.up = signed_hash(m ^ 2'023'928'031u) > 0.0f;
  return b;
}

// The cell c0 + dc, wrapping instead of overflowing at the saturated ends.
std::int64_t neighbour(std::int64_t c0, int dc) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(c0) + static_cast<std::uint64_t>(dc));
}

float bump_sum(const RoadState::Bump (&cells)[3], int track, double d, float roughness) {
  const float p = 0.025f + 0.3f * (roughness * roughness);
  const float a = 0.18f + 0.75f * roughness;
  float sum = 0.0f;
  for (const RoadState::Bump& b : cells) {
    if (b.presence[track] > p) continue;
    const double z = (d - b.centre) / b.width;
    // This far from its centre a bump adds less than the smallest float.
    if (z * z > 64.0 && std::fabs(a) < 1e9f) continue;
    const double shape = pmath::exp(-2.0 * (z * z));
    sum += static_cast<float>((b.up ? a : -a) * shape);
  }
  return sum;
}

}  // namespace

float lattice_noise(double x, std::uint32_t key) { return lattice(x, key); }

float road_profile_noise(double d, std::uint32_t seed) {
  float sum = 0.0f;
  for (const Octave& o : kProfile) sum += o.weight * lattice(d / o.wavelength, octave_key(o, seed));
  return sum;
}

float road_bump_noise(double d, std::uint32_t seed, float roughness) {
  const std::int64_t c0 = floor_cell(d / 7.0);
  RoadState::Bump cells[3];
  for (int k = 0; k < 3; ++k) {
    cells[k] = bump_cell(neighbour(c0, k - 1));
    cells[k].presence[0] = presence(neighbour(c0, k - 1), seed);
  }
  return bump_sum(cells, 0, d, roughness);
}

float road_fine_noise(std::uint32_t seed, double d) {
  float sum = 0.0f;
  for (const Octave& o : kFine) sum += o.weight * lattice(d / o.wavelength, octave_key(o, seed));
  return sum;
}

// --- The per-frame path ---------------------------------------------------------
//
// Site layout: wheel position p (0..3) x {shared 3.2 m, shared 0.9 m, A 0.24,
// A 0.055, B 0.24, B 0.055} at 6p + j; fine texture of track T at position f
// (d or d - 0.012) at 24 + 10T + 5f + octave; the loudness lattices at 44..46.

namespace {

constexpr int kFineBase = 24, kLoudnessBase = 44;
constexpr int profile_site(int position, int j) { return 6 * position + j; }
constexpr int fine_site(int track, int position, int octave) {
  return kFineBase + 10 * track + 5 * position + octave;
}

// The five distances of a frame: the wheels at d, d - 0.1, d - 2.8, d - 2.9,
// and the fine texture's second look at d - 0.012.
constexpr int kFineBehind = 4;

// Beyond this the cells no longer fit the packed 32-bit conversion and the
// frame takes the plain functions (about 25,000 km into one drive).
constexpr double kPackedLimit = 2.5e7;

}  // namespace

RoadState::RoadState() {
  auto site = [this](int k, const Octave& o, std::uint32_t key) {
    wavelength_[k] = o.wavelength;
    weight_[k] = o.weight;
    key_[k] = key;
    cell_[k] = 0;
    v0_[k] = cell_value(0, key);
    v1_[k] = next_cell_value(0, key);
  };
  for (int p = 0; p < kWheelPositions; ++p) {
    site(profile_site(p, 0), kProfile[0], kProfile[0].key);
    site(profile_site(p, 1), kProfile[1], kProfile[1].key);
    for (int track = 0; track < 2; ++track) {
      for (int o = 2; o < 4; ++o)
        site(profile_site(p, 2 + 2 * track + (o - 2)), kProfile[o], kSeeds[track] ^ kProfile[o].key);
    }
  }
  for (int track = 0; track < 2; ++track) {
    for (int f = 0; f < 2; ++f) {
      for (int o = 0; o < 5; ++o) site(fine_site(track, f, o), kFine[o], kSeeds[track] ^ kFine[o].key);
    }
  }
  for (int o = 0; o < 3; ++o) site(kLoudnessBase + o, kLoudness[o], kLoudness[o].key);
  site(kSites - 1, Octave{1.0, 0, 0.0f, true}, 0);
}

struct RoadFrame {
  struct Packed;

  // Every weighted lattice value of the frame at once: the divisions and
  // floors two at a time, the interpolations four at a time, each lane the
  // same IEEE operations as lattice().
  static void lattices(RoadState& st, const double (&at)[5], float (&weighted)[RoadState::kSites]) {
    constexpr int n = RoadState::kSites;
    alignas(16) double x_in[n];
    alignas(16) float t_out[n];
    alignas(16) std::int32_t cell_now[n];
    // The layout groups the sites by distance.
    for (int p = 0; p < RoadState::kWheelPositions; ++p) {
      for (int j = 0; j < 6; ++j) x_in[profile_site(p, j)] = at[p];
    }
    for (int track = 0; track < 2; ++track) {
      for (int o = 0; o < 5; ++o) {
        x_in[fine_site(track, 0, o)] = at[0];
        x_in[fine_site(track, 1, o)] = at[kFineBehind];
      }
    }
    for (int k = kLoudnessBase; k < n; ++k) x_in[k] = at[0];
    const __m128d one_d = _mm_set1_pd(1.0);
    for (int k = 0; k < n; k += 2) {
      const __m128d x = _mm_div_pd(_mm_load_pd(x_in + k), _mm_load_pd(st.wavelength_ + k));
      __m128d f = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));          // toward zero
      f = _mm_sub_pd(f, _mm_and_pd(_mm_cmpgt_pd(f, x), one_d));  // floor
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cell_now + k), _mm_cvttpd_epi32(f));
      _mm_storel_pi(reinterpret_cast<__m64*>(t_out + k), _mm_cvtpd_ps(_mm_sub_pd(x, f)));
    }
    for (int k = 0; k < n; k += 4) {
      const __m128i now = _mm_load_si128(reinterpret_cast<const __m128i*>(cell_now + k));
      const __m128i was = _mm_load_si128(reinterpret_cast<const __m128i*>(st.cell_ + k));
      const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, was)));
      if (same == 0xF) continue;
      for (int j = 0; j < 4; ++j) {
        if (same & (1 << j)) continue;
        const int s = k + j;
        st.cell_[s] = cell_now[s];
        st.v0_[s] = cell_value(cell_now[s], st.key_[s]);
        st.v1_[s] = next_cell_value(cell_now[s], st.key_[s]);
      }
    }
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
    for (int k = 0; k < n; k += 4) {
      const __m128 t = _mm_load_ps(t_out + k);
      const __m128 s = _mm_mul_ps(_mm_sub_ps(three, _mm_mul_ps(two, t)), _mm_mul_ps(t, t));
      const __m128 value = _mm_add_ps(_mm_mul_ps(_mm_load_ps(st.v0_ + k), _mm_sub_ps(one, s)),
                                      _mm_mul_ps(_mm_load_ps(st.v1_ + k), s));
      _mm_store_ps(weighted + k, _mm_mul_ps(_mm_load_ps(st.weight_ + k), value));
    }
  }

  static const RoadState::BumpCells& bumps(RoadState& st, int position, double x) {
    RoadState::BumpCells& b = st.bumps_[position];
    const std::int64_t c0 = floor_cell(x / 7.0);
    if (!b.valid || b.first != neighbour(c0, -1)) {
      b.valid = true;
      b.first = neighbour(c0, -1);
      for (int k = 0; k < 3; ++k) b.cells[k] = bump_cell(neighbour(c0, k - 1));
    }
    return b;
  }
};

namespace {

struct Surfaces {
  float surface[2][4];  // track, wheel position
  float fine[2][2];     // track, at d and d - 0.012
  float loudness;
};

constexpr double wheel_distance(double d, int k) {
  return k == 0 ? d : k == 1 ? d - 0.1 : k == 2 ? d - 2.8 : k == 3 ? d - 2.9 : d - 0.012;
}

Surfaces plain_surfaces(double d, float roughness) {
  Surfaces s;
  for (int track = 0; track < 2; ++track) {
    for (int p = 0; p < RoadState::kWheelPositions; ++p) {
      const double x = wheel_distance(d, p);
      s.surface[track][p] =
          road_profile_noise(x, kSeeds[track]) + road_bump_noise(x, kSeeds[track], roughness);
    }
    s.fine[track][0] = road_fine_noise(kSeeds[track], d);
    s.fine[track][1] = road_fine_noise(kSeeds[track], wheel_distance(d, kFineBehind));
  }
  s.loudness = 1.0f;
  for (const Octave& o : kLoudness) s.loudness = s.loudness + o.weight * lattice(d / o.wavelength, o.key);
  return s;
}

RoadSignals mix(RoadState& st, const Surfaces& s, float v, float texture, float precipitation_mm) {
  const float m = std::clamp(s.loudness, 0.4f, 1.8f);
  // Slope under the front wheel and, 2.8 m behind, under the rear wheel.
  RoadSignals out;
  out.input_a = 0.8f * (s.surface[0][0] - s.surface[0][1]) + 0.35f * (s.surface[0][2] - s.surface[0][3]);
  out.input_b = 0.8f * (s.surface[1][0] - s.surface[1][1]) + 0.35f * (s.surface[1][2] - s.surface[1][3]);
  out.body_a =
      0.9f * st.a1.step(out.input_a) + 2.5f * st.a2.step(out.input_a) + 2.0f * st.a3.step(out.input_a);
  out.body_b =
      0.9f * st.b1.step(out.input_b) + 2.5f * st.b2.step(out.input_b) + 2.0f * st.b3.step(out.input_b);
  const float fine_a = st.fine_a.step(s.fine[0][0] - s.fine[0][1]);
  const float fine_b = st.fine_b.step(s.fine[1][0] - s.fine[1][1]);

  const float wet = 0.25f + 0.06f * std::clamp(precipitation_mm / 3.0f, 0.0f, 1.0f);
  const float power =
      st.speed_power(std::max(0.0f, v / 12.0f), 0.9f, [](float x, float e) { return pmath::powf(x, e); });
  const float q = std::min(power, 2.8f) * std::clamp(texture, 0.5f, 1.5f);
  const float fine_gain = wet * std::sqrt(m);
  out.left = q * (0.72f * m * out.body_a + fine_gain * fine_a);
  out.right = q * (0.72f * m * out.body_b + fine_gain * fine_b);
  out.mid = (out.left + out.right) / 2.0f;
  return out;
}

}  // namespace

struct RoadFrame::Packed {
  static Surfaces surfaces(RoadState& st, double d, float roughness) {
    const double at[5] = {wheel_distance(d, 0), wheel_distance(d, 1), wheel_distance(d, 2),
                          wheel_distance(d, 3), wheel_distance(d, kFineBehind)};
    alignas(16) float wl[RoadState::kSites];
    RoadFrame::lattices(st, at, wl);
    Surfaces s;
    for (int p = 0; p < RoadState::kWheelPositions; ++p) {
      float shared = 0.0f;
      shared += wl[profile_site(p, 0)];
      shared += wl[profile_site(p, 1)];
      const RoadState::BumpCells& b = RoadFrame::bumps(st, p, at[p]);
      for (int track = 0; track < 2; ++track) {
        float sum = shared;
        sum += wl[profile_site(p, 2 + 2 * track)];
        sum += wl[profile_site(p, 3 + 2 * track)];
        s.surface[track][p] = sum + bump_sum(b.cells, track, at[p], roughness);
      }
    }
    for (int track = 0; track < 2; ++track) {
      for (int f = 0; f < 2; ++f) {
        float sum = 0.0f;
        for (int o = 0; o < 5; ++o) sum += wl[fine_site(track, f, o)];
        s.fine[track][f] = sum;
      }
    }
    s.loudness = 1.0f + wl[kLoudnessBase] + wl[kLoudnessBase + 1] + wl[kLoudnessBase + 2];
    return s;
  }
};

RoadSignals road_signals(RoadState& st, double d, float v, float roughness, float texture,
                         float precipitation_mm) {
  const Surfaces s = d >= 0.0 && d < kPackedLimit ? RoadFrame::Packed::surfaces(st, d, roughness)
                                                  : plain_surfaces(d, roughness);
  return mix(st, s, v, texture, precipitation_mm);
}

RoadSignals road_signals_reference(RoadState& st, double d, float v, float roughness, float texture,
                                   float precipitation_mm) {
  return mix(st, plain_surfaces(d, roughness), v, texture, precipitation_mm);
}

}  // namespace vl::audio
