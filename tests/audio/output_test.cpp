#include "audio/output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/signals.hpp"
#include "audio_engine/audio_engine.hpp"

namespace vl::audio {
namespace {

// What the fake device has been given, seen from the test.
struct Shared {
  std::mutex mutex;
  std::vector<float> heard;
  int lose_after = -1;  // writable() calls until the device goes away
  bool destroyed = false;
};

class FakeEndpoint final : public RenderEndpoint {
 public:
  explicit FakeEndpoint(std::shared_ptr<Shared> shared) : shared_(std::move(shared)), memory_(4 * 2 * 480) {}
  ~FakeEndpoint() override {
    const std::lock_guard lock(shared_->mutex);
    shared_->destroyed = true;
  }
  DeviceFormat format() const override { return {48000, 2, SampleType::Float32}; }
  std::uint32_t buffer_frames() const override { return 480; }
  Status start() override { return Status::Ok; }
  void wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
  void wake() override {}
  Status writable(std::uint32_t& frames) override {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->lose_after == 0) return Status::Lost;
    if (shared_->lose_after > 0) --shared_->lose_after;
    frames = 240;
    return Status::Ok;
  }
  Status buffer(std::uint32_t, unsigned char*& data) override {
    data = memory_.data();
    return Status::Ok;
  }
  Status commit(std::uint32_t frames) override {
    const std::lock_guard lock(shared_->mutex);
    const std::size_t n = shared_->heard.size();
    shared_->heard.resize(n + 2 * frames);
    std::memcpy(shared_->heard.data() + n, memory_.data(), 2 * frames * sizeof(float));
    return Status::Ok;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::vector<unsigned char> memory_;
};

EndpointOpener fake(const std::shared_ptr<Shared>& shared) {
  return [shared]() -> Result<std::unique_ptr<RenderEndpoint>> {
    return std::unique_ptr<RenderEndpoint>(std::make_unique<FakeEndpoint>(shared));
  };
}

template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(StreamingOutput, FeedsTheDeviceFromTheMixerOnItsOwnThread) {
  auto shared = std::make_shared<Shared>();
  Result<std::unique_ptr<AudioOutput>> output = start_streaming_output(fake(shared));
  ASSERT_TRUE(output);
  EXPECT_EQ((*output)->mixer().sample_rate(), 48000u);
  Player player = (*output)->mixer().add_player();
  player.append(std::make_unique<testing::ConstantSource>(48000, std::vector<float>{0.25f, -0.5f}, 1u << 30));
  EXPECT_TRUE(eventually([&] {
    const std::lock_guard lock(shared->mutex);
    return shared->heard.size() >= 2 && shared->heard.back() == -0.5f &&
           shared->heard[shared->heard.size() - 2] == 0.25f;
  }));
  player = Player();
  output->reset();
  const std::lock_guard lock(shared->mutex);
  EXPECT_TRUE(shared->destroyed);  // closed on the output's own thread before it ended
}

// The device going away ends the stream; the engine then drops the output
// and every player, and plays nothing more.
TEST(StreamingOutput, MarksTheOutputLostWhenTheDeviceGoesAway) {
  auto shared = std::make_shared<Shared>();
  shared->lose_after = 5;
  Result<std::unique_ptr<AudioOutput>> output = start_streaming_output(fake(shared));
  ASSERT_TRUE(output);
  DeviceAudioEngine engine(std::move(*output));
  // The output may already be lost here, and the engine then frees it: the
  // test holds no pointer into it.
  engine.toggle_beacon({47.6, -122.32}, {47.6, -122.33}, 0.0);
  ASSERT_TRUE(eventually([&engine] {
    engine.update_listener(47.6, -122.33, 0.0, true);
    return !engine.has_output();
  }));
  EXPECT_FALSE(engine.beacon_position());
  EXPECT_FALSE(engine.toggle_beacon({47.6, -122.32}, {47.6, -122.33}, 0.0));
}

TEST(StreamingOutput, ReportsADeviceThatDoesNotOpen) {
  Result<std::unique_ptr<AudioOutput>> output =
      start_streaming_output([]() -> Result<std::unique_ptr<RenderEndpoint>> {
        return make_error("There is no default audio output device.");
      });
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), "There is no default audio output device.");
}

}  // namespace
}  // namespace vl::audio
