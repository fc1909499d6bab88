/*
 * Checks ordering and shutdown of a channel with many senders and one receiver. Messages keep
 * their order per sender, receiving ends once the queue is empty and the last sender is gone, and
 * a send without a receiver returns its message.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/channel.hpp"

namespace {

TEST(Channel, MessagesFromSeveralSendersArriveInEachSendersOrder) {
  auto [tx, rx] = vl::make_channel<std::pair<int, int>>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, tx = tx] {
      for (int i = 0; i < 250; ++i) EXPECT_FALSE(tx.send({t, i}));
    });
  }
  { auto drop = std::move(tx); }
  std::vector<int> next(4, 0);
  int count = 0;
  // Each thread holds its own copy of tx, so the original had to be dropped first: while it lived,
  // receive would wait forever after message 1000.
  while (auto m = rx.receive()) {
    // Senders may interleave, so order is tracked per sender.
    EXPECT_EQ(m->second, next[m->first]++);
    ++count;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, 1000);
}

TEST(Channel, ReceiveEndsOnlyOnceEverySenderAndClonesAreGone) {
  auto [tx, rx] = vl::make_channel<int>();
  auto clone = tx;
  EXPECT_FALSE(tx.send(1));
  { auto drop = std::move(tx); }
  EXPECT_EQ(rx.try_receive(), 1);
  // Empty but not closed: the clone still lives, so a later message can arrive.
  EXPECT_EQ(rx.try_receive(), std::nullopt);
  std::thread late([c = std::move(clone)]() mutable {
    EXPECT_FALSE(c.send(2));
    auto drop = std::move(c);
  });
  EXPECT_EQ(rx.receive(), 2);
  late.join();
  EXPECT_EQ(rx.receive(), std::nullopt);
}

TEST(Channel, ASendAfterTheReceiverIsGoneHandsTheMessageBack) {
  auto [tx, rx] = vl::make_channel<std::string>();
  { auto drop = std::move(rx); }
  auto failed = tx.send("kept");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "kept");
}

}  // namespace
