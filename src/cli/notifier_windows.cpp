#include "cli/notifier.h"

#include <utility>

namespace tolvar::cli {

// Watching on Windows needs its own form of the notifier (directory change
// reads on the root with the subtree flag); until it is written, `watch`
// says so plainly instead of watching nothing.
struct Notifier::State {};

Notifier::Notifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
Notifier::Notifier(Notifier&&) noexcept = default;
Notifier& Notifier::operator=(Notifier&&) noexcept = default;
Notifier::~Notifier() = default;

core::Result<Notifier> start_notifier(const std::filesystem::path&, NotifierSink) {
  return core::fail(core::make_error("watching for changes is not available on Windows yet"));
}

}  // namespace tolvar::cli
