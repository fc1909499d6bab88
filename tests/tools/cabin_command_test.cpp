/*
 * Runs the render-cabin command and judges it by its exit code and the WAV bytes it puts out. One
 * test reads the header field by field and measures the samples behind it; the other covers
 * silence and refused arguments. Both rely on a 44-byte header with the samples straight after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/tool_run.hpp"

namespace {

using vl::testing::run_tool;
using vl::testing::ToolRun;

// Little-endian, taken from the last byte down: 10 00 00 00 in hex gives 16. The cast keeps bytes
// from 0x80 up from being sign-extended.
std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
std::uint32_t u16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

TEST(RenderCabinCommand, WritesA44100HertzSixteenBitStereoWavOfTheGivenLength) {
  const ToolRun run = run_tool("render-cabin 0.5 50 traffic_density=1 indicator=1 wind_speed=30");
  ASSERT_EQ(run.exit_code, 0);
  const std::string& wav = run.out;
  // Half a second at 44,100 Hz is 22,050 frames of 4 bytes, 88,244 bytes with the header. It is an
  // ASSERT because the checks below read at fixed offsets.
  ASSERT_EQ(wav.size(), 44u + 22'050u * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(wav, 16), 16u);
  EXPECT_EQ(u16(wav, 20), 1u);  // PCM
  EXPECT_EQ(u16(wav, 22), 2u);
  EXPECT_EQ(u32(wav, 24), 44'100u);
  EXPECT_EQ(u32(wav, 28), 176'400u);
  EXPECT_EQ(u16(wav, 32), 4u);
  EXPECT_EQ(u16(wav, 34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32(wav, 40), 22'050u * 4);

  double sum = 0;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    const auto s = static_cast<std::int16_t>(u16(wav, i));
    sum += static_cast<double>(s) * s;
  }
  // The divisor is the sample count, 22,050 frames times two channels, not the rate. The limit is
  // about 164 of 32,768.
  EXPECT_GT(std::sqrt(sum / 44'100) / 32768, 0.005);

  // The same controls give the same bytes; other controls another sound.
  EXPECT_TRUE(run_tool("render-cabin 0.5 50 traffic_density=1 indicator=1 wind_speed=30").out == wav);
  EXPECT_TRUE(run_tool("render-cabin 0.5 50 traffic_density=1 indicator=0 wind_speed=30").out != wav);
}

TEST(RenderCabinCommand, SilentWhenNotAudibleAndRefusesWhatItCannotRender) {
  const ToolRun silent = run_tool("render-cabin 0.2 80 audible=0");
  ASSERT_EQ(silent.exit_code, 0);
  ASSERT_EQ(silent.out.size(), 44u + 8'820u * 4);
  EXPECT_TRUE(silent.out.find_first_not_of('\0', 44) == std::string::npos);

  for (const char* bad : {"", "1", "0 50", "-1 50", "4000 50", "x 50", "1 fast", "1 50 horn=1", "1 50 volume",
                          "1 50 volume=loud", "1 50 indicator=0.5", "1 50 audible=300"}) {
    EXPECT_EQ(run_tool(std::string("render-cabin ") + bad).exit_code, 2) << bad;
  }
}

}  // namespace
