// A process out of descriptors while other reads hold some, which they hand
// back: what a read that waits for a brief descriptor is tested under.
// POSIX only; call it in a child process (support/child_process.h), since
// the limit it lowers is the whole process's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvar::testing {

// Opens `held` as brief descriptors, leaves the process no other descriptor
// to open, and runs `body`, while another thread hands the held ones back
// 200 ms into it; then gives the room back. What `body` returned, or what
// went wrong before it ran. A sanitizer build checks a call of a new kind
// through a pipe, which it cannot make here: `body` should have done its
// work once with room to spare.
std::string run_while_held_descriptors_come_back(const std::vector<std::filesystem::path>& held,
                                                 const std::function<std::string()>& body);

// Runs `body` with no descriptor left for the process to open (the limit
// lowered to the lowest free one), then gives the room back. What `body`
// returned, or "no limit" when the limit could not be lowered.
std::string run_with_no_descriptor_left(const std::function<std::string()>& body);

}  // namespace tolvar::testing
