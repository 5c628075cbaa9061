#include "cli/watch/channel.h"

#include <optional>

#include <gtest/gtest.h>

namespace tolvar::cli {
namespace {

TEST(ChannelTest, KeepsArrivalOrderAndHandsOutWhatWasSentBeforeClosing) {
  Channel<int> channel;
  channel.send(1);
  channel.send(2);
  channel.close();
  channel.send(3);
  EXPECT_EQ(channel.receive(), 1);
  EXPECT_EQ(channel.receive(), 2);
  EXPECT_EQ(channel.receive(), std::nullopt);
}

}  // namespace
}  // namespace tolvar::cli
