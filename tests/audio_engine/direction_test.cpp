// What a listener can tell from the renders of the four clips through the
// engine: how much louder the near ear hears a sound at the side, and how
// differently the same sound is coloured ahead and behind, in the bands
// where the clip has something to colour.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "audio/generator.hpp"
#include "audio/signals.hpp"
#include "audio_engine/audio_engine.hpp"
#include "map/demo.hpp"

namespace vl::audio {
namespace {

using testing::channel;

constexpr std::uint32_t kRate = 48000;
constexpr double kLat = kDemoCenterLat, kLon = kDemoCenterLon;
// About 500 m north of the listener: the heading alone sets the angle.
const Point kNorth{kLat + 0.0045, kLon};

const char* name_of(Clip clip) {
  switch (clip) {
    case Clip::ResumeCue:
      return "resume cue";
    case Clip::PoiCue:
      return "place cue";
    case Clip::CrossingCue:
      return "crossing cue";
    case Clip::Beacon:
      return "beacon";
  }
  return "";
}

struct Ears {
  std::vector<float> left, right;
};

// The clip heard at `angle` degrees clockwise from ahead, played by the
// engine as the program plays it: a cue once, the beacon over one loop.
Ears render(Clip clip, double angle) {
  auto out = std::make_unique<OfflineOutput>(kRate, 2);
  OfflineOutput* device = out.get();
  DeviceAudioEngine engine(std::move(out));
  std::size_t frames = kRate;
  if (clip == Clip::Beacon) {
    EXPECT_TRUE(engine.toggle_beacon(kNorth, {kLat, kLon}, -angle));
    frames = 106551 * kRate / 44100;
  } else {
    engine.play_cue_at_angle(clip, angle);
  }
  const std::vector<float> mix = device->render(frames);
  return {channel(mix, 2, 0), channel(mix, 2, 1)};
}

// Power per frequency bin, the signal zero-padded to a power of two.
struct Spectrum {
  std::vector<double> power;
  double hz_per_bin;

  explicit Spectrum(const std::vector<float>& s) {
    std::size_t n = 1;
    while (n < s.size()) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    generator::fft(a, false);
    power.resize(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(a[k]);
    hz_per_bin = static_cast<double>(kRate) / static_cast<double>(n);
  }

  double band(double lo, double hi) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      const double f = static_cast<double>(k) * hz_per_bin;
      if (f >= lo && f < hi) sum += power[k];
    }
    return sum;
  }
  double total() const { return band(0.0, 1e9); }
};

double db(double ratio) { return 10.0 * std::log10(ratio); }

constexpr Clip kClips[] = {Clip::ResumeCue, Clip::PoiCue, Clip::CrossingCue, Clip::Beacon};

// At the side the near ear hears 1 to 8 kHz at least 10 dB louder than the
// far ear: the head's shadow over the band where it is strongest.
TEST(Direction, TheNearEarHearsEveryClipAtTheSideAtLeast10DbLouder) {
  for (Clip clip : kClips) {
    const Ears side = render(clip, 90.0);
    const double ild = db(Spectrum(side.right).band(1000, 8000) / Spectrum(side.left).band(1000, 8000));
    std::printf("%-13s level difference at 90 degrees, 1-8 kHz: %.1f dB\n", name_of(clip), ild);
    EXPECT_GE(ild, 10.0) << name_of(clip);
  }
}

// Directly behind, a clip sounds at least 6 dB different from directly
// ahead in some third-octave band from 2 to 10 kHz that holds at least 5 %
// of its energy: a colour the ear can hear, not one in an empty band.
TEST(Direction, EveryClipSoundsDifferentBehindThanAhead) {
  for (Clip clip : kClips) {
    const Ears ahead = render(clip, 0.0), behind = render(clip, 180.0);
    const Spectrum front_l(ahead.left), front_r(ahead.right), back_l(behind.left), back_r(behind.right);
    const double total = front_l.total() + front_r.total() + back_l.total() + back_r.total();
    double best = 0.0, best_hz = 0.0, best_share = 0.0;
    for (int k = 0; k <= 7; ++k) {
      const double centre = 2000.0 * std::pow(2.0, k / 3.0);
      const double lo = centre / std::pow(2.0, 1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
      const double front = front_l.band(lo, hi) + front_r.band(lo, hi);
      const double back = back_l.band(lo, hi) + back_r.band(lo, hi);
      const double share = (front + back) / total;
      if (share >= 0.05 && std::fabs(db(front / back)) > best) {
        best = std::fabs(db(front / back));
        best_hz = centre;
        best_share = share;
      }
    }
    std::printf("%-13s ahead against behind: %.1f dB at %.0f Hz (%.0f %% of its energy)\n", name_of(clip),
                best, best_hz, 100.0 * best_share);
    EXPECT_GE(best, 6.0) << name_of(clip);
  }
}

// A clip on the left is the mirror image of the same clip on the right, to
// the bit: the ears swap and nothing else changes.
TEST(Direction, LeftAndRightMirrorEachOther) {
  for (Clip clip : {Clip::PoiCue, Clip::Beacon}) {
    for (double angle : {30.0, 90.0, 135.0}) {
      const Ears right = render(clip, angle), left = render(clip, -angle);
      EXPECT_EQ(right.left, left.right) << name_of(clip) << " at " << angle;
      EXPECT_EQ(right.right, left.left) << name_of(clip) << " at " << angle;
    }
  }
}

}  // namespace
}  // namespace vl::audio
