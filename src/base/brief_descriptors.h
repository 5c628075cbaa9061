// Descriptors a process holds only for a moment, to read a file whole. When
// none is left, such an open waits for another to come back instead of
// failing, for as long as one is held, and so does the open of a directory
// that is kept; a shortage that outlasts them is counted on the thread that
// met it, so that work which passes over files it cannot read can tell that
// it ran short from a file that is unreadable.
#pragma once

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tolvar::base {

// True for a process (EMFILE) or a system (ENFILE) out of descriptors.
bool is_out_of_descriptors(int error_number);
// The same for an error of the generic category, as the system calls give.
bool is_out_of_descriptors(const std::error_code& error);

// How many brief descriptors have come back so far, taken just before an
// open: what wait_for_brief_descriptor waits to see grow. An open of a brief
// descriptor takes it through start_brief_open, which also counts that open
// as holding one until brief_open_failed or brief_descriptor_closed.
std::uint64_t brief_descriptors_returned();
std::uint64_t start_brief_open();
void brief_open_failed();
void brief_descriptor_closed();

// After an open failed for want of descriptors (`error_number`, EMFILE or
// ENFILE): waits until a brief descriptor has come back since `seen`, and
// tells whether one did. False at once, the shortage counted, when none is
// held or comes back.
bool wait_for_brief_descriptor(std::uint64_t seen, int error_number);

// The shortages the calling thread has met so far, and the error of the
// latest (0 before the first): a full system table (ENFILE) is mended
// elsewhere than the process's own limit (EMFILE), so it is told as met.
std::uint64_t descriptor_shortages();
int last_descriptor_shortage();

// A descriptor from `open` (which returns one, or -1 with errno set), held
// only while a file is read: where none is left, `open` is called again each
// time another brief descriptor comes back. -1 with errno set when it fails.
// Whoever closes it calls brief_descriptor_closed.
template <typename Open>
int open_brief_descriptor(const Open& open) {
  while (true) {
    const std::uint64_t seen = start_brief_open();
    const int descriptor = open();
    if (descriptor >= 0) return descriptor;
    const int error = errno;
    brief_open_failed();
    if (!is_out_of_descriptors(error) || !wait_for_brief_descriptor(seen, error)) {
      errno = error;
      return -1;
    }
  }
}

// What `open` gives (a result whose error is a std::error_code), where
// none is left called again each time a brief descriptor comes back: for a
// descriptor that is not itself a brief one (a directory kept or listed).
template <typename Open>
auto open_when_descriptors_come_back(const Open& open) {
  while (true) {
    const std::uint64_t seen = brief_descriptors_returned();
    auto opened = open();
    if (opened || !is_out_of_descriptors(opened.error()) || !wait_for_brief_descriptor(seen, opened.error().value())) {
      return opened;
    }
  }
}

}  // namespace tolvar::base
