#include "support/descriptor_shortage.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/os.h"

namespace tolvar::testing {

std::string run_while_held_descriptors_come_back(const std::vector<std::filesystem::path>& held,
                                                 const std::function<std::string()>& body) {
  std::vector<std::FILE*> files;
  for (const std::filesystem::path& path : held) {
    std::FILE* file = base::open_regular_file(path);
    if (file == nullptr) {
      for (std::FILE* opened : files) base::close_regular_file(opened);
      return "not opened: " + path.string();
    }
    files.push_back(file);
  }
  // the thread starts and ends with room to spare, as its start and end
  // are calls a sanitizer build checks
  std::atomic<bool> started = false;
  std::atomic<bool> room_again = false;
  std::thread returner([&files, &started, &room_again] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (std::FILE* file : files) base::close_regular_file(file);
    while (!room_again) std::this_thread::yield();
  });
  while (!started) std::this_thread::yield();
  // no descriptor left but those held
  std::string text = run_with_no_descriptor_left(body);
  room_again = true;
  returner.join();
  return text;
}

std::string run_with_no_descriptor_left(const std::function<std::string()>& body) {
  // the lowest free number as the limit
  int lowest_free = 0;
  while (::fcntl(lowest_free, F_GETFD) != -1) ++lowest_free;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t room = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(lowest_free);
  const bool limited = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
  std::string text = limited ? body() : "no limit";
  limit.rlim_cur = room;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  return text;
}

}  // namespace tolvar::testing
