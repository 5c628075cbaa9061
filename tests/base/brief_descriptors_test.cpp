#include "base/brief_descriptors.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

namespace tolvar::base {
namespace {

// An open that finds no descriptor left waits while another brief one is
// held and tries again once it comes back; with none held it fails at once,
// and only the thread that met the shortage counts it, with its error.
TEST(BriefDescriptorsTest, AnOpenShortOfDescriptorsWaitsOnlyWhileOneIsHeld) {
  const std::uint64_t shortages = descriptor_shortages();
  int tries = 0;
  const int alone = open_brief_descriptor([&] {
    ++tries;
    errno = EMFILE;
    return -1;
  });
  EXPECT_EQ(alone, -1);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(descriptor_shortages(), shortages + 1);
  EXPECT_EQ(last_descriptor_shortage(), EMFILE);

  // another reader holds one and gives it back once this one has waited
  const int held = open_brief_descriptor([] { return 100; });
  ASSERT_EQ(held, 100);
  std::atomic<int> reader_tries = 0;
  std::uint64_t reader_shortages = 0;
  std::thread reader([&] {
    const int opened = open_brief_descriptor([&] {
      if (++reader_tries == 1) {
        errno = ENFILE;
        return -1;
      }
      return 101;
    });
    EXPECT_EQ(opened, 101);
    brief_descriptor_closed();
    reader_shortages = descriptor_shortages();
  });
  while (reader_tries == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  brief_descriptor_closed();
  reader.join();
  EXPECT_EQ(reader_tries, 2);
  EXPECT_EQ(reader_shortages, 0u);
  EXPECT_EQ(descriptor_shortages(), shortages + 1);

  // any other error is the open's own
  tries = 0;
  EXPECT_EQ(open_brief_descriptor([&] {
              ++tries;
              errno = EACCES;
              return -1;
            }),
            -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(descriptor_shortages(), shortages + 1);
  EXPECT_EQ(last_descriptor_shortage(), EMFILE);

  // a full system table is told from the process's own limit
  EXPECT_EQ(open_brief_descriptor([] {
              errno = ENFILE;
              return -1;
            }),
            -1);
  EXPECT_EQ(descriptor_shortages(), shortages + 2);
  EXPECT_EQ(last_descriptor_shortage(), ENFILE);
}

}  // namespace
}  // namespace tolvar::base
