/*
 * Checks Channel's ordering and closing: items come out in the order sent, a send after close is
 * dropped, and receive returns nullopt once a closed channel is drained. receive_waiting returns
 * at once with whatever is queued, possibly nothing.
 */
#include "cli/watch/channel.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::cli {
namespace {

TEST(ChannelTest, KeepsArrivalOrderAndHandsOutWhatWasSentBeforeClosing) {
  Channel<int> channel;
  channel.send(1);
  channel.send(2);
  channel.close();
  // Sent after close, so receive never returns it.
  channel.send(3);
  EXPECT_EQ(channel.receive(), 1);
  EXPECT_EQ(channel.receive(), 2);
  EXPECT_EQ(channel.receive(), std::nullopt);
}

TEST(ChannelTest, HandsOverEverythingWaitingAtOnceWithoutWaitingForMore) {
  Channel<int> channel;
  // Nothing is queued, so receive_waiting returns an empty vector instead of blocking.
  EXPECT_EQ(channel.receive_waiting(), std::vector<int>{});
  channel.send(1);
  channel.send(2);
  EXPECT_EQ(channel.receive_waiting(), (std::vector<int>{1, 2}));
  channel.send(3);
  EXPECT_EQ(channel.receive(), 3);
}

}  // namespace
}  // namespace tolvar::cli
