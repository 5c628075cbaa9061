#include "base/brief_descriptors.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tolvar::base {

namespace {

struct BriefDescriptors {
  std::mutex mutex;
  std::condition_variable changed;  // one came back, or an open gave up its claim
  std::size_t held = 0;             // counting opens under way
  std::uint64_t returned = 0;
};

// Made on first use, whichever thread reads first.
BriefDescriptors& brief() {
  static BriefDescriptors state;
  return state;
}

// Counted where they are met, so that each piece of work tells its own from
// those of work running beside it in the process.
thread_local std::uint64_t shortages_met = 0;
thread_local int last_shortage = 0;

}  // namespace

bool is_out_of_descriptors(int error_number) { return error_number == EMFILE || error_number == ENFILE; }

// Told by number and the category's address: a call on the category is one
// a sanitizer build checks through a pipe, and no descriptor may be left for
// one here.
bool is_out_of_descriptors(const std::error_code& error) {
  return &error.category() == &std::generic_category() && is_out_of_descriptors(error.value());
}

std::uint64_t brief_descriptors_returned() {
  BriefDescriptors& state = brief();
  const std::lock_guard lock(state.mutex);
  return state.returned;
}

std::uint64_t start_brief_open() {
  BriefDescriptors& state = brief();
  const std::lock_guard lock(state.mutex);
  // counted before the open: a shortage another thread meets meanwhile then
  // waits for this one instead of giving up
  ++state.held;
  return state.returned;
}

void brief_open_failed() {
  BriefDescriptors& state = brief();
  {
    const std::lock_guard lock(state.mutex);
    --state.held;
  }
  state.changed.notify_all();
}

void brief_descriptor_closed() {
  BriefDescriptors& state = brief();
  {
    const std::lock_guard lock(state.mutex);
    --state.held;
    ++state.returned;
  }
  state.changed.notify_all();
}

bool wait_for_brief_descriptor(std::uint64_t seen, int error_number) {
  BriefDescriptors& state = brief();
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&] { return state.returned != seen || state.held == 0; });
  if (state.returned != seen) return true;
  ++shortages_met;
  last_shortage = error_number;
  return false;
}

std::uint64_t descriptor_shortages() { return shortages_met; }

int last_descriptor_shortage() { return last_shortage; }

}  // namespace tolvar::base
