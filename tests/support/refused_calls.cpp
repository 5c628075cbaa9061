/*
 * Builds a classic BPF program with one block per refused call and installs it as the calling
 * process's seccomp filter; a block either returns the errno result or falls through to the next,
 * and a final statement allows any call no block refused.
 */
#include "support/refused_calls.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvar::testing {

bool refuse_calls(std::initializer_list<RefusedCall> calls) {
  std::vector<sock_filter> filter;
  for (const RefusedCall& call : calls) {
    const auto refuse = static_cast<unsigned>(SECCOMP_RET_ERRNO | (call.error_number & SECCOMP_RET_DATA));
    // each call's block starts from the call number, as the one before may
    // have loaded its flags
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    if (call.flags_mask == 0) {
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 1));
      filter.push_back(BPF_STMT(BPF_RET | BPF_K, refuse));
      continue;
    }
    // A different call number jumps 3, past the load, the test and the return, to the next block.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 3));
    // the low half of the flags on a little-endian machine
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    // JSET takes the true offset when any mask bit is set: offset 0 lands on the refusal, 1 skips
    // it.
    const std::uint8_t to_refusal = call.when_set ? 0 : 1;
    const std::uint8_t past_it = call.when_set ? 1 : 0;
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.flags_mask, to_refusal, past_it));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, refuse));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace tolvar::testing
