#pragma once

// The mixer: players of sources, mixed on the audio device's thread into the
// device's rate and channels. Players are made, controlled and dropped on one
// thread (the UI thread); render() runs on the device's thread. The two share
// atomics only: neither ever waits for the other, and render() allocates
// nothing. source.hpp shows how to plug in a source of one's own.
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

#include "audio/source.hpp"
#include "audio/spatial.hpp"

namespace vl::audio {

class Mixer;
class ResampleKernel;
namespace detail {
struct PlayerNode;
}

// A player on a mixer, for the UI thread. Dropping it stops its sound and
// takes it off the mixer.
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
  // Every queued sound ends at once; the player is empty and can be given
  // new sounds.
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
  std::size_t player_count() const { return players_; }

  // The device's thread: `frames` interleaved frames of the device's
  // channels, every sample within -1..1.
  void render(float* out, std::size_t frames);

 private:
  Mixer(std::uint32_t sample_rate, std::uint32_t channels);
  detail::PlayerNode* attach(detail::PlayerNode* node);
  void detach(detail::PlayerNode* node);
  void reclaim();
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
  std::vector<Retired> retired_;                                // UI thread
  std::vector<std::shared_ptr<const ResampleKernel>> kernels_;  // UI thread, one per source rate
  // Audio thread only.
  std::vector<float> bus_, player_out_, spatial_out_, scratch_;
};

}  // namespace vl::audio
