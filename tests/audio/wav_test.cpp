#include "audio/wav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "audio_engine/clips.hpp"

namespace vl::audio {
namespace {

std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A WAV file: format tag, channels, rate, bits, then the data bytes.
std::vector<unsigned char> wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t bits, const std::vector<std::int16_t>& samples) {
  std::vector<unsigned char> b;
  const auto put = [&b](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  const auto tag = [&b](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
  };
  const auto data = static_cast<std::uint32_t>(2 * samples.size());
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(format, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * bits / 8, 4);
  put(channels * bits / 8u, 2);
  put(bits, 2);
  tag("data");
  put(data, 4);
  for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
  return b;
}

// Each clip is a complete mono 16-bit PCM WAV file of exactly its size,
// rate and length, with the fmt chunk and then the data chunk to the end.
TEST(CueClips, AreCompleteMonoPcmFilesOfTheirSizes) {
  struct Case {
    std::span<const unsigned char> bytes;
    std::size_t size;
    std::uint32_t rate;
    std::size_t frames;
  };
  for (const Case& c :
       {Case{beacon_clip(), 213146, 44100, 106551}, Case{poi_cue_clip(), 32768, 48000, 16362},
        Case{crossing_cue_clip(), 28888, 48000, 14422}, Case{resume_cue_clip(), 57742, 48000, 28849}}) {
    const unsigned char* b = c.bytes.data();
    ASSERT_EQ(c.bytes.size(), c.size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "RIFF");
    EXPECT_EQ(u32(b + 4), c.size - 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 8), 8), "WAVEfmt ");
    EXPECT_EQ(u32(b + 16), 16u);
    EXPECT_EQ(u16(b + 20), 1u);  // PCM
    EXPECT_EQ(u16(b + 22), 1u);  // mono
    EXPECT_EQ(u32(b + 24), c.rate);
    EXPECT_EQ(u32(b + 28), 2 * c.rate);
    EXPECT_EQ(u16(b + 32), 2u);
    EXPECT_EQ(u16(b + 34), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 36), 4), "data");
    EXPECT_EQ(u32(b + 40), 2 * c.frames);
    Result<std::shared_ptr<const PcmClip>> clip = decode_wav(c.bytes);
    ASSERT_TRUE(clip);
    EXPECT_EQ((*clip)->sample_rate, c.rate);
    EXPECT_EQ((*clip)->samples.size(), c.frames);
    // Audible, not clipped, starting and ending on silence.
    float peak = 0.0f;
    for (float v : (*clip)->samples) peak = std::fmax(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 0.9f);
    EXPECT_EQ((*clip)->samples.front(), 0.0f);
    EXPECT_EQ((*clip)->samples.back(), 0.0f);
  }
}

TEST(Wav, RefusesWhatIsNotSixteenBitPcm) {
  std::vector<unsigned char> cut = wav(1, 1, 8000, 16, {1, 2, 3, 4});
  cut.resize(cut.size() - 2);
  std::vector<unsigned char> no_data = wav(1, 1, 8000, 16, {});
  no_data.resize(36);
  const std::vector<unsigned char> cases[] = {
      {},                                // empty
      {'R', 'I', 'F', 'F', 0, 0, 0, 0},  // no WAVE
      wav(3, 1, 8000, 16, {1, 2}),       // float tag
      wav(1, 1, 8000, 8, {1, 2}),        // 8-bit
      wav(1, 0, 8000, 16, {1, 2}),       // no channels
      wav(1, 1, 0, 16, {1, 2}),          // no rate
      cut,                               // data cut short
      no_data,                           // no data chunk
  };
  for (const auto& bytes : cases) EXPECT_FALSE(decode_wav(bytes)) << bytes.size();
}

TEST(Wav, MixesChannelsDownToMono) {
  Result<std::shared_ptr<const PcmClip>> clip =
      decode_wav(wav(1, 2, 22050, 16, {16384, -16384, 16384, 16384}));
  ASSERT_TRUE(clip);
  EXPECT_EQ((*clip)->sample_rate, 22050u);
  EXPECT_EQ((*clip)->samples, (std::vector<float>{0.0f, 0.5f}));
}

// Looped, the clip restarts at once, whatever the sizes asked for; once, it
// ends after its last sample.
TEST(Wav, LoopsWithoutAGapAndEndsWhenPlayedOnce) {
  const std::vector<unsigned char> bytes = wav(1, 1, 8000, 16, {100, 200, 300, 400, 500});
  Result<std::unique_ptr<Source>> looped = decode_wav_source(bytes, Repeat::Loop);
  ASSERT_TRUE(looped);
  std::vector<float> heard;
  for (std::size_t ask : {3u, 4u, 1u, 7u, 2u}) {
    std::vector<float> out(ask);
    ASSERT_EQ((*looped)->fill(out.data(), ask), ask);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i], static_cast<float>(100 * (i % 5 + 1)) / 32768.0f) << i;
  }
  Result<std::unique_ptr<Source>> once = decode_wav_source(bytes, Repeat::Once);
  ASSERT_TRUE(once);
  std::vector<float> out(8);
  EXPECT_EQ((*once)->fill(out.data(), 3), 3u);
  EXPECT_EQ((*once)->fill(out.data(), 8), 2u);
  EXPECT_EQ((*once)->fill(out.data(), 8), 0u);
  // An empty clip never spins as a loop.
  Result<std::unique_ptr<Source>> empty = decode_wav_source(wav(1, 1, 8000, 16, {}), Repeat::Loop);
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)->fill(out.data(), 8), 0u);
}

}  // namespace
}  // namespace vl::audio
