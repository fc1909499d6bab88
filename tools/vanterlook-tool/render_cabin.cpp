// render-cabin SECONDS SPEED_KMH [key=value ...] > out.wav: the cabin sound of
// the virtual drive rendered offline with fixed controls, as a 44,100 Hz
// 16-bit stereo WAV on standard output. Any field of the cabin parameters can
// be set by name; the controls are clamped as the drive's would be.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command.hpp"
#include "ev_audio/cabin_controls.hpp"
#include "ev_audio/ev_source.hpp"
#include "map/overpass.hpp"

namespace {

using vl::audio::CabinAudioParams;

// Bounds the render, which is built whole in memory: an hour is 158,760,000 frames or 635,040,000
// data bytes, so the 32-bit sizes in the WAV header and the sample counter cannot overflow.
constexpr double kMaxSeconds = 3600.0;

// A drive in the foreground at the default cabin volume, on an ordinary road.
CabinAudioParams default_params(float speed_kmh) {
  CabinAudioParams p;
  p.speed_kmh = speed_kmh;
  p.texture_level = 1.0f;
  p.road_roughness = 0.3f;
  p.volume = 0.7f;
  p.traffic_density = 0.3f;
  p.audible = 1;
  return p;
}

// Returns false, leaving p untouched, for an unknown key and also for a value an integer field
// cannot hold. Keys are applied in turn, so a later one wins, and speed_kmh=50 overrides the
// positional speed.
bool set_field(CabinAudioParams& p, const std::string& key, double value) {
  struct FloatField {
    const char* name;
    float CabinAudioParams::*field;
  };
  static const FloatField fields[] = {{"speed_kmh", &CabinAudioParams::speed_kmh},
                                      {"acceleration", &CabinAudioParams::acceleration},
                                      {"texture_level", &CabinAudioParams::texture_level},
                                      {"road_roughness", &CabinAudioParams::road_roughness},
                                      {"volume", &CabinAudioParams::volume},
                                      {"wind_speed", &CabinAudioParams::wind_speed},
                                      {"wind_direction", &CabinAudioParams::wind_direction},
                                      {"traffic_density", &CabinAudioParams::traffic_density},
                                      {"precipitation_mm", &CabinAudioParams::precipitation_mm}};
  for (const FloatField& f : fields) {
    if (key == f.name) {
      p.*f.field = static_cast<float>(value);
      return true;
    }
  }
  // The integer fields are checked before the cast, since converting an out-of-range double is
  // undefined. audible=1.5 is refused, not truncated, and NaN fails the equality.
  const bool whole = value == std::floor(value);
  if (key == "indicator" && whole && value >= -128 && value <= 127) {
    p.indicator = static_cast<std::int8_t>(value);
    return true;
  }
  if (key == "audible" && whole && value >= 0 && value <= 255) {
    p.audible = static_cast<std::uint8_t>(value);
    return true;
  }
  return false;
}

// Low byte first, as WAV requires on any host: 44100 (0xAC44) is stored as 44 AC.
void put_u16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  put_u16(out, v & 0xffff);
  put_u16(out, v >> 16);
}
// Copies exactly four characters, so the tag must have at least that many; the terminating zero is
// left out.
void put_tag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<unsigned char> wav_header(std::uint32_t frames) {
  // A frame is two channels of two bytes, so one second gives 176,400 data bytes.
  const std::uint32_t data_bytes = frames * 4;
  std::vector<unsigned char> h;
  put_tag(h, "RIFF");
  // The RIFF size leaves out its own eight-byte header: 4 for WAVE, 24 for the format chunk and 8
  // for the data chunk's header make 36.
  put_u32(h, 36 + data_bytes);
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  put_u32(h, 16);
  put_u16(h, 1);  // PCM
  put_u16(h, 2);
  put_u32(h, 44100);
  put_u32(h, 44100 * 4);
  put_u16(h, 4);
  put_u16(h, 16);
  put_tag(h, "data");
  put_u32(h, data_bytes);
  return h;
}

// Clamping comes before the cast so the result fits 16 bits: 0.5 becomes 16384, and -3.0 becomes
// -32767.
std::uint16_t to_pcm(float x) {
  const float scaled = std::round(std::fmax(-1.0f, std::fmin(1.0f, x)) * 32767.0f);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
}

int run_render_cabin(const vl::tool::Args& args) {
  if (args.size() < 2) return vl::tool::usage_error("render-cabin");
  const auto seconds = vl::parse_decimal(args[0]);
  const auto speed = vl::parse_decimal(args[1]);
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!seconds || !(*seconds > 0.0 && *seconds <= kMaxSeconds) || !speed) {
    return vl::tool::usage_error("render-cabin");
  }
  CabinAudioParams params = default_params(static_cast<float>(*speed));
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::size_t eq = args[i].find('=');
    const auto value = eq == std::string::npos ? std::nullopt : vl::parse_decimal(args[i].substr(eq + 1));
    if (!value || !set_field(params, args[i].substr(0, eq), *value)) {
      std::cerr << "render-cabin: not a cabin parameter: " << args[i] << '\n';
      return vl::tool::usage_error("render-cabin");
    }
  }

  auto controls = std::make_shared<vl::audio::CabinAudioControls>();
  vl::audio::publish_cabin_params(*controls, params);
  auto source = std::make_unique<vl::audio::EvSource>(controls);
  // Rounds to the nearest frame, so a tiny length such as 0.00001 s gives 0 frames and a bare
  // header.
  const auto frames = static_cast<std::uint32_t>(std::llround(*seconds * 44100.0));
  std::vector<unsigned char> out = wav_header(frames);
  out.reserve(out.size() + static_cast<std::size_t>(frames) * 4);
  // Two samples are drawn per frame, one for each interleaved channel.
  for (std::uint32_t i = 0; i < 2 * frames; ++i) put_u16(out, to_pcm(source->next_sample()));
  // Flushing here matters because a buffered write may fail only when it reaches the device, for
  // example on a full disk.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::cerr << "render-cabin: could not write the sound to standard output\n";
    return 1;
  }
  return 0;
}

// The defaults quoted in this help text repeat default_params, so change both together.
const vl::tool::Registration reg{
    "render-cabin", "SECONDS SPEED_KMH [key=value ...] > out.wav",
    "renders the cabin sound with fixed controls to a 44,100 Hz 16-bit stereo WAV (keys: any cabin "
    "parameter; "
    "defaults texture_level=1 road_roughness=0.3 volume=0.7 traffic_density=0.3 audible=1, the rest 0)",
    run_render_cabin};

}  // namespace
