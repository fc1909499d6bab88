#pragma once

// The mixer: players of sources, mixed on the audio device's thread into the
// device's rate and channels. Players are made, controlled and dropped on one
// thread (the UI thread); render() runs on the device's thread. The two share
// atomics only: neither ever waits for the other, and render() allocates
// nothing. source.hpp shows how to plug in a source of one's own.
//
// No sound ever starts or ends with a jump: every change of volume, a pause,
// a stop and a dropped player glide over a few milliseconds (fade.hpp) on
// the device's thread. A dropped player stays on the mixer until its fade
// has been mixed; the UI thread frees it after that.
//
// Every source is converted to the device rate by a band-limited resampler
// (none when the rates are equal). A plain player plays a source's first two
// channels as left and right (a mono source on both); a spatial player mixes
// its source down to mono and places it by its emitter and two ears.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/fade.hpp"
#include "audio/source.hpp"
#include "audio/spatial.hpp"

namespace vl::audio {

class Mixer;
class ResampleKernel;
namespace detail {
struct PlayerNode;
}

// A player on a mixer, for the UI thread. Dropping it fades its sound out;
// the mixer frees it once the fade is over.
class Player {
 public:
  Player() = default;
  Player(Player&& other) noexcept;
  Player& operator=(Player&& other) noexcept;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player();

  explicit operator bool() const { return node_ != nullptr; }

  // A linear factor; a negative or non-finite one counts as 0. Changes glide
  // over a few milliseconds, as do pause and resume.
  void set_volume(float linear);
  void pause();
  void resume();
  // Every queued sound ends at once (the one playing fades out over a few
  // milliseconds); the player is empty and can be given new sounds.
  void stop();
  // Whether every sound appended so far has finished or was stopped.
  bool empty() const;
  // Queues `source` after the sounds already there. False (and the source
  // dropped) when it has no channels, more than kMaxSourceChannels, or no
  // frame rate.
  bool append(std::unique_ptr<Source> source);

 protected:
  Player(std::shared_ptr<Mixer> mixer, detail::PlayerNode* node);
  detail::PlayerNode* node() const { return node_; }

 private:
  void release();

  std::shared_ptr<Mixer> mixer_;
  detail::PlayerNode* node_ = nullptr;
  friend class Mixer;
};

class SpatialPlayer : public Player {
 public:
  SpatialPlayer() = default;
  // Moves the emitter and keeps the ears; a position holding a NaN or an
  // infinity is ignored, so the sound stays where it was.
  void set_emitter(const Vec3& position);

 private:
  SpatialPlayer(std::shared_ptr<Mixer> mixer, detail::PlayerNode* node) : Player(std::move(mixer), node) {}
  friend class Mixer;
};

class Mixer : public std::enable_shared_from_this<Mixer> {
 public:
  // Frames of at most this many are mixed at once; a render() of more is
  // mixed in pieces.
  static constexpr std::size_t kBlockFrames = 256;

  static std::shared_ptr<Mixer> create(std::uint32_t sample_rate, std::uint32_t channels);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::uint32_t sample_rate() const { return rate_; }
  std::uint32_t channels() const { return channels_; }

  // UI thread.
  Player add_player();
  SpatialPlayer add_spatial_player(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear);
  // The players not dropped.
  std::size_t player_count() const { return players_; }
  // Frees the dropped players whose fade is over. Making and dropping
  // players does it too; an owner that may go on without either calls it
  // now and then.
  void reclaim();

  // The device's thread: `frames` interleaved frames of the device's
  // channels, every sample within -1..1.
  void render(float* out, std::size_t frames) { render(out, frames, channels_); }
  // The same for a device of `channels` channels.
  void render(float* out, std::size_t frames, std::uint32_t channels);

 private:
  Mixer(std::uint32_t sample_rate, std::uint32_t channels);
  detail::PlayerNode* attach(detail::PlayerNode* node);
  void release(detail::PlayerNode* node);
  void unlink(detail::PlayerNode* node);
  std::shared_ptr<const ResampleKernel> kernel_from(std::uint32_t rate);
  void mix(detail::PlayerNode& player, std::size_t frames);
  std::size_t produce(detail::PlayerNode& player, float* out, std::size_t frames, std::uint64_t stopped,
                      bool current_only);
  friend class Player;

  std::uint32_t rate_, channels_;
  // Odd while render() runs: a detached player is freed once it has moved on.
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<detail::PlayerNode*> head_{nullptr};
  std::size_t players_ = 0;
  struct Retired {
    detail::PlayerNode* node;
    std::uint64_t epoch;
  };
  // UI thread: dropped players still fading, then those off the list.
  std::vector<detail::PlayerNode*> fading_;
  std::vector<Retired> retired_;
  std::vector<std::shared_ptr<const ResampleKernel>> kernels_;  // UI thread, one per source rate
  FadeShape fade_;
  // Audio thread only.
  std::vector<float> bus_, player_out_, spatial_out_, scratch_;
};

// Writes stereo frames onto `channels` device channels: a single channel
// gets their average, channels past the second silence; every sample is
// clamped to -1..1.
void write_channels(const float* stereo, std::size_t frames, std::uint32_t channels, float* out);

}  // namespace vl::audio
