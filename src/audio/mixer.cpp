/*
 * Mixes the sources of all players into the device's buffer without a lock between the UI thread
 * and the audio thread. The UI thread appends sources to a player's linked list and sets atomics
 * for volume, pause, stop and drop. On the audio thread render() walks the players, mix() reads
 * those atomics and glides the gain, and produce() pulls the frames. Progress comes back through
 * `finished_through`, `playing` and `faded`, which tell the UI thread what it may free; render()
 * itself deletes nothing.
 */
#include "audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "audio/resampler.hpp"

namespace vl::audio {
namespace detail {

// One sound in a player's queue. `sequence` counts from 1 within the player and 0 belongs to the
// sentinel, so comparing it with `stopped_through` tells whether a stop() covers this sound.
struct SourceNode {
  std::unique_ptr<Source> source;
  std::unique_ptr<StreamResampler> resampler;  // none at the device's rate
  std::uint32_t channels = 0;
  std::uint64_t sequence = 0;
  std::atomic<SourceNode*> next{nullptr};
  // Audio thread only.
  bool started = false;
  bool finished = false;
};

// The emitter position, written by the UI thread and read whole by the audio
// thread: a reader that meets a write in progress keeps the last position.
class EmitterCell {
 public:
  // An odd number marks a write in progress: 4 becomes 5, the coordinates change, then it becomes
  // 6. This relies on a single writing thread.
  void store(const Vec3& v) {
    const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    // With the fence in load(), a reader that met a new coordinate also sees the changed number at
    // its second look.
    std::atomic_thread_fence(std::memory_order_release);
    x_.store(v.x, std::memory_order_relaxed);
    y_.store(v.y, std::memory_order_relaxed);
    z_.store(v.z, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
  }
  // True when a position other than the one last seen was read.
  bool load(Vec3& v, std::uint32_t& seen) const {
    const std::uint32_t s1 = sequence_.load(std::memory_order_acquire);
    if ((s1 & 1u) != 0 || s1 == seen) return false;
    const Vec3 read{x_.load(std::memory_order_relaxed), y_.load(std::memory_order_relaxed),
                    z_.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    // The number moved, so the coordinates may mix two positions. `v` and `seen` stay untouched
    // and a later block tries again.
    if (sequence_.load(std::memory_order_relaxed) != s1) return false;
    v = read;
    seen = s1;
    return true;
  }

 private:
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<float> x_{0.0f}, y_{0.0f}, z_{0.0f};
};

// A player's queue and controls. The list runs from `oldest` to `newest`, with the audio thread's
// `cursor` between them; `playing` publishes that place to the UI thread.
struct PlayerNode {
  // Written by the UI thread, read by the audio thread.
  std::atomic<float> volume{1.0f};
  std::atomic<bool> paused{false};
  // Sounds up to this sequence are stopped: after three appends stop() writes 3, and a fourth
  // sound appended later still plays.
  std::atomic<std::uint64_t> stopped_through{0};
  std::atomic<bool> dropped{false};
  EmitterCell emitter;
  std::atomic<PlayerNode*> next{nullptr};
  // Written by the audio thread.
  std::atomic<std::uint64_t> finished_through{0};
  std::atomic<SourceNode*> playing{nullptr};
  std::atomic<bool> faded{false};  // dropped and silent for good
  // UI thread only.
  PlayerNode* prev = nullptr;
  SourceNode* oldest = nullptr;
  SourceNode* newest = nullptr;
  std::uint64_t appended = 0;
  // Audio thread only.
  SourceNode* cursor = nullptr;
  std::uint32_t bus_channels = 2;
  Glide gain;
  bool sounding = false;  // false while nothing has been heard since the last silence
  // The last block had frames from a source, so one more block goes through the renderer to let
  // out its delays.
  bool ringing = false;
  std::uint32_t emitter_seen = 0;
  std::optional<SpatialRenderer> renderer;

  PlayerNode() {
    // A sentinel that is already finished keeps the list from being empty: `cursor` is not null
    // and append() can always link behind `newest`.
    auto* sentinel = new SourceNode;
    sentinel->finished = true;
    oldest = newest = cursor = sentinel;
    playing.store(sentinel);
  }
  ~PlayerNode() {
    for (SourceNode* s = oldest; s != nullptr;) {
      SourceNode* next = s->next.load();
      delete s;
      s = next;
    }
  }
  PlayerNode(const PlayerNode&) = delete;
  PlayerNode& operator=(const PlayerNode&) = delete;

  // Frees the sources the audio thread has moved past.
  void reclaim() {
    // The node at `playing` stays even when it is finished, because the audio thread still has to
    // follow its `next`.
    SourceNode* keep = playing.load();
    while (oldest != keep) {
      SourceNode* next = oldest->next.load();
      delete oldest;
      oldest = next;
    }
  }
};

}  // namespace detail

namespace {

using detail::PlayerNode;
using detail::SourceNode;

// Sounds finish in queue order, so the published sequence stands for the earlier ones too. A
// repeated call changes nothing.
void finish(PlayerNode& p, SourceNode& s) {
  if (s.finished) return;
  s.finished = true;
  p.finished_through.store(s.sequence, std::memory_order_release);
}

// x - x is 0 for a finite number but NaN for an infinity or NaN, and NaN equals nothing.
float finite_or_zero(float x) { return x - x == 0.0f ? x : 0.0f; }

float full_scale(float x) {
  if (!(x <= 1.0f)) return x > 1.0f ? 1.0f : 0.0f;  // NaN is silence
  return x < -1.0f ? -1.0f : x;
}

// Reads a source into the player's bus channels.
class SourceReader final : public FrameReader {
 public:
  SourceReader(Source& source, std::uint32_t source_channels, std::uint32_t bus_channels, float* scratch)
      : source_(source), in_(source_channels), out_(bus_channels), scratch_(scratch) {}

  // Fills in pieces that fit the scratch buffer. Mono goes to both sides of a stereo bus, stereo
  // is averaged for a mono bus, and channels after the second are ignored.
  std::size_t read(float* out, std::size_t frames) override {
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t want = std::min(frames - done, kMaxFillFrames);
      // A source that reports more than it was asked for is cut to `want`, which keeps the writes
      // to `out` in bounds.
      const std::size_t got = std::min(want, source_.fill(scratch_, want));
      float* o = out + done * out_;
      for (std::size_t f = 0; f < got; ++f) {
        const float* in = scratch_ + f * in_;
        const float left = finite_or_zero(in[0]);
        const float right = in_ > 1 ? finite_or_zero(in[1]) : left;
        if (out_ == 1) {
          o[f] = in_ > 1 ? 0.5f * (left + right) : left;
        } else {
          o[2 * f] = left;
          o[2 * f + 1] = right;
        }
      }
      done += got;
      // A short fill means the source has ended.
      if (got < want) break;
    }
    return done;
  }

 private:
  Source& source_;
  std::uint32_t in_, out_;
  float* scratch_;
};

}  // namespace

Player::Player(std::shared_ptr<Mixer> mixer, detail::PlayerNode* node)
    : mixer_(std::move(mixer)), node_(node) {}

// The moved-from player has no node: its controls then do nothing, append() refuses and empty() is
// true.
Player::Player(Player&& other) noexcept : mixer_(std::move(other.mixer_)), node_(other.node_) {
  other.node_ = nullptr;
}

Player& Player::operator=(Player&& other) noexcept {
  if (this != &other) {
    release();
    mixer_ = std::move(other.mixer_);
    node_ = other.node_;
    other.node_ = nullptr;
  }
  return *this;
}

Player::~Player() { release(); }

// The node is handed back before the mixer is let go, since this may be the last reference to the
// mixer, whose destructor deletes the nodes.
void Player::release() {
  if (node_ != nullptr) mixer_->release(node_);
  node_ = nullptr;
  mixer_.reset();
}

void Player::set_volume(float linear) {
  if (node_ == nullptr) return;
  // Negative, infinite and NaN volumes become 0.
  node_->volume.store(std::isfinite(linear) && linear > 0.0f ? linear : 0.0f, std::memory_order_relaxed);
}

void Player::pause() {
  if (node_ != nullptr) node_->paused.store(true, std::memory_order_relaxed);
}

void Player::resume() {
  if (node_ != nullptr) node_->paused.store(false, std::memory_order_relaxed);
}

void Player::stop() {
  if (node_ != nullptr) node_->stopped_through.store(node_->appended, std::memory_order_release);
}

bool Player::empty() const {
  if (node_ == nullptr) return true;
  // A stop counts at once, even while the sound still fades: with three appended, one finished and
  // stop() called, this is 3 and the player is empty.
  const std::uint64_t done = std::max(node_->finished_through.load(std::memory_order_acquire),
                                      node_->stopped_through.load(std::memory_order_relaxed));
  return done >= node_->appended;
}

// Takes ownership in any case: a source refused for its channels or rate is destroyed on return.
bool Player::append(std::unique_ptr<Source> source) {
  if (node_ == nullptr || source == nullptr) return false;
  const std::uint32_t channels = source->channels(), rate = source->sample_rate();
  if (channels == 0 || channels > kMaxSourceChannels || rate == 0) return false;
  node_->reclaim();
  auto* s = new SourceNode;
  s->channels = channels;
  if (rate != mixer_->sample_rate()) {
    // Made here so that the audio thread need not build it. It works in bus channels, as
    // SourceReader converts the channels before it.
    s->resampler = std::make_unique<StreamResampler>(mixer_->kernel_from(rate), node_->bus_channels,
                                                     Mixer::kBlockFrames);
  }
  s->source = std::move(source);
  s->sequence = ++node_->appended;
  // The node must be complete before this store: it pairs with the acquire in produce(), after
  // which the audio thread may play it.
  node_->newest->next.store(s, std::memory_order_release);
  node_->newest = s;
  return true;
}

void SpatialPlayer::set_emitter(const Vec3& position) {
  if (node() != nullptr && is_finite(position)) node()->emitter.store(position);
}

std::shared_ptr<Mixer> Mixer::create(std::uint32_t sample_rate, std::uint32_t channels) {
  return std::shared_ptr<Mixer>(new Mixer(sample_rate, std::max<std::uint32_t>(1, channels)));
}

Mixer::Mixer(std::uint32_t sample_rate, std::uint32_t channels)
    : rate_(sample_rate),
      channels_(channels),
      fade_(sample_rate),
      bus_(2 * kBlockFrames),
      player_out_(2 * kBlockFrames),
      spatial_out_(2 * kBlockFrames),
      scratch_(kMaxFillFrames * kMaxSourceChannels) {}

// Nodes in `fading_` are still linked from `head_`, so the first loop covers them; deleting them
// from there as well would free them twice.
Mixer::~Mixer() {
  for (PlayerNode* p = head_.load(); p != nullptr;) {
    PlayerNode* next = p->next.load();
    delete p;
    p = next;
  }
  for (const Retired& r : retired_) delete r.node;
}

std::shared_ptr<const ResampleKernel> Mixer::kernel_from(std::uint32_t rate) {
  for (const auto& k : kernels_) {
    if (k->in_rate() == rate) return k;
  }
  kernels_.push_back(ResampleKernel::make(rate, rate_));
  return kernels_.back();
}

Player Mixer::add_player() { return Player(shared_from_this(), attach(new PlayerNode)); }

SpatialPlayer Mixer::add_spatial_player(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear) {
  auto* node = new PlayerNode;
  // The renderer takes one channel and makes the two ears from it.
  node->bus_channels = 1;
  const Vec3 start = is_finite(emitter) ? emitter : Vec3{0.0f, 0.0f, 1.0f};
  node->renderer.emplace(start, left_ear, right_ear, rate_);
  node->emitter.store(start);
  Vec3 seen;
  // Marks the start as seen, so that the first block does not aim the renderer at where it already
  // points.
  node->emitter.load(seen, node->emitter_seen);
  return SpatialPlayer(shared_from_this(), attach(node));
}

// The node's own link is set before `head_` points to it, so a render() under way sees either the
// old list or the whole new one.
PlayerNode* Mixer::attach(PlayerNode* node) {
  reclaim();
  PlayerNode* first = head_.load();
  node->next.store(first);
  if (first != nullptr) first->prev = node;
  head_.store(node);
  ++players_;
  return node;
}

// The node stays linked so that render() can fade it out; a reclaim() after `faded` is set unlinks
// it. Until then it is only marked.
void Mixer::release(PlayerNode* node) {
  node->stopped_through.store(node->appended, std::memory_order_release);
  node->dropped.store(true, std::memory_order_release);
  --players_;
  fading_.push_back(node);
  reclaim();
}

void Mixer::unlink(PlayerNode* node) {
  // The node keeps its own link, so a render() standing on it walks on.
  PlayerNode* next = node->next.load();
  if (node->prev != nullptr) {
    node->prev->next.store(next);
  } else {
    head_.store(next);
  }
  if (next != nullptr) next->prev = node->prev;
  // Read after unlinking: an odd epoch means that a render() is running and may still stand on the
  // node.
  retired_.push_back({node, epoch_.load()});
}

void Mixer::reclaim() {
  std::erase_if(fading_, [this](PlayerNode* node) {
    if (!node->faded.load(std::memory_order_acquire)) return false;
    unlink(node);
    return true;
  });
  const std::uint64_t now = epoch_.load();
  std::erase_if(retired_, [now](const Retired& r) {
    // Retired in epoch 7, a node waits while the epoch is 7; at 8 that render() is over, and later
    // ones start from a list without it. Retired at an even epoch, it goes at once.
    if ((r.epoch & 1u) != 0 && r.epoch == now) return false;
    delete r.node;
    return true;
  });
}

void write_channels(const float* b, std::size_t frames, std::uint32_t channels, float* out) {
  if (channels == 1) {
    for (std::size_t f = 0; f < frames; ++f) out[f] = full_scale(0.5f * (b[2 * f] + b[2 * f + 1]));
  } else if (channels == 2) {
    for (std::size_t f = 0; f < 2 * frames; ++f) out[f] = full_scale(b[f]);
  } else {
    for (std::size_t f = 0; f < frames; ++f) {
      float* o = out + f * channels;
      o[0] = full_scale(b[2 * f]);
      o[1] = full_scale(b[2 * f + 1]);
      std::fill(o + 2, o + channels, 0.0f);
    }
  }
}

void Mixer::render(float* out, std::size_t frames, std::uint32_t channels) {
  channels = std::max<std::uint32_t>(1, channels);
  // Odd from here to the second increment, which reclaim() takes as a render() in progress.
  epoch_.fetch_add(1);
  while (frames > 0) {
    const std::size_t n = std::min(frames, kBlockFrames);
    std::fill_n(bus_.data(), 2 * n, 0.0f);
    for (PlayerNode* p = head_.load(); p != nullptr; p = p->next.load()) mix(*p, n);
    write_channels(bus_.data(), n, channels, out);
    out += n * channels;
    frames -= n;
  }
  epoch_.fetch_add(1);
}

// Fills `out` from the queue and goes on to the next source within the same block, so that sounds
// follow without a gap. `current_only` stays on the current source, for a stopped sound that is
// fading; otherwise stopped sources are passed over unheard.
std::size_t Mixer::produce(PlayerNode& p, float* out, std::size_t frames, std::uint64_t stopped,
                           bool current_only) {
  const std::uint32_t ch = p.bus_channels;
  std::size_t done = 0;
  while (done < frames) {
    SourceNode* cur = p.cursor;
    if (cur->finished || (!current_only && cur->sequence <= stopped)) {
      finish(p, *cur);
      if (current_only) break;
      SourceNode* next = cur->next.load(std::memory_order_acquire);
      if (next == nullptr) break;
      p.cursor = next;
      // From here on the UI thread may delete the nodes before `next`, so `cur` must not be
      // touched again.
      p.playing.store(next);
      continue;
    }
    SourceReader reader(*cur->source, cur->channels, ch, scratch_.data());
    const std::size_t want = frames - done;
    float* o = out + done * ch;
    const std::size_t got = cur->resampler ? cur->resampler->process(reader, o, want) : reader.read(o, want);
    if (got > 0) cur->started = true;
    done += got;
    if (got < want) {
      finish(p, *cur);
      if (current_only) break;
    }
  }
  return done;
}

void Mixer::mix(PlayerNode& p, std::size_t n) {
  // A faded player stays in the list until the UI thread next reclaims, and is skipped here
  // meanwhile.
  if (p.faded.load(std::memory_order_relaxed)) return;
  const bool dropped = p.dropped.load(std::memory_order_acquire);
  const bool paused = p.paused.load(std::memory_order_relaxed);
  const std::uint64_t stopped = p.stopped_through.load(std::memory_order_acquire);
  SourceNode* cur = p.cursor;
  // A sound stopped while heard fades out before it ends; so does all of a
  // dropped player and, until it is held, a paused one.
  const bool cut = !cur->finished && cur->started && cur->sequence <= stopped;
  const bool ending = cut || dropped || paused;
  const float target = ending ? 0.0f : p.volume.load(std::memory_order_relaxed);
  if (!p.sounding) {
    // A sound starts at the volume of its own time, with no glide from a
    // volume it was never heard at.
    if (dropped) {
      p.faded.store(true, std::memory_order_release);
      return;
    }
    p.gain.jump(target);
  }
  p.gain.aim(target, fade_);
  if (ending && p.gain.left() == 0) {
    // Faded out: a dropped player is done, a stopped sound ends, a paused
    // one is held where it is.
    if (dropped) {
      p.faded.store(true, std::memory_order_release);
      return;
    }
    // Reached when the gain is already 0, as when a paused sound is stopped. Without it the sound
    // would stay unfinished and block those behind it.
    if (cut) finish(p, *cur);
    return;
  }
  const std::uint32_t ch = p.bus_channels;
  // An ending sound plays only to the end of its fade, so a paused one
  // resumes from there.
  const std::size_t frames = ending ? std::min(n, p.gain.left()) : n;
  const std::size_t made = produce(p, player_out_.data(), frames, stopped, cut);
  // Silence up to the full block, since the renderer and the mixing loops run over all n frames.
  std::fill(player_out_.data() + made * ch, player_out_.data() + n * ch, 0.0f);
  // The fade ends inside this block: with 100 frames left in a block of 256, `frames` is 100 and
  // the sound is over. With 300 left it goes on.
  if (cut && frames == p.gain.left()) finish(p, *cur);
  if (made == 0 && !p.ringing) {
    p.sounding = false;
    return;
  }
  // What still rings after the sound (the spatial renderer's delays) keeps
  // its level or fades: it never swells.
  if (made == 0) p.gain.no_louder();
  p.sounding = true;
  p.ringing = made > 0;
  const float* signal = player_out_.data();
  if (p.renderer) {
    Vec3 e;
    if (p.emitter.load(e, p.emitter_seen)) p.renderer->aim(e);
    p.renderer->render(player_out_.data(), spatial_out_.data(), n);
    signal = spatial_out_.data();
  }
  float* bus = bus_.data();
  if (p.gain.left() == 0) {
    const float g = p.gain.gain();
    // Left only after producing and rendering, so a player at volume 0 still moves through its
    // sounds in time.
    if (g == 0.0f) return;
    for (std::size_t i = 0; i < 2 * n; ++i) bus[i] += g * signal[i];
    return;
  }
  for (std::size_t f = 0; f < n; ++f) {
    // Once the target is reached next() keeps returning it, so the loop may run past the end of
    // the glide.
    const float g = p.gain.next(fade_);
    bus[2 * f] += g * signal[2 * f];
    bus[2 * f + 1] += g * signal[2 * f + 1];
  }
}

}  // namespace vl::audio
