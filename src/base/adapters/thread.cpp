#include "base/adapters/thread.h"

#include <system_error>
#include <utility>

namespace tolvar::base {

Result<std::thread> start_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return fail(make_error(error.code().message()));
  }
}

}  // namespace tolvar::base
