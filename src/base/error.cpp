/*
 * Builds and renders chains of error messages kept outermost first. make_error starts a chain of
 * one message, add_context puts a new outermost message in front of an existing chain, outermost
 * reads the front, and render_chain lays the whole vector out as a report. The later functions all
 * depend on that front-first order.
 */
#include "base/error.h"

#include <cassert>
#include <cstdio>
#include <utility>

namespace tolvar::base {

Error make_error(std::string message) { return Error{{std::move(message)}}; }

Error add_context(Error cause, std::string message) {
  // Inserting at the front is what keeps the vector outermost first; the cost grows with the
  // chain's length.
  cause.messages.insert(cause.messages.begin(), std::move(message));
  return cause;
}

const std::string& outermost(const Error& error) {
  // An Error needs at least one message here, as make_error and add_context always give.
  assert(!error.messages.empty());
  return error.messages.front();
}

namespace {

// Writes `text` after `prefix`; every later line is indented to sit under the
// first so that a multi-line cause stays readable.
void append_indented(std::string& out, const std::string& prefix, const std::string& text) {
  out += prefix;
  const std::string indent(prefix.size(), ' ');
  for (char c : text) {
    out += c;
    // Each newline is followed by the indent, so with prefix "    " the text "a\nb" becomes "
    // a\n    b".
    if (c == '\n') out += indent;
  }
}

}  // namespace

std::string render_chain(const Error& error) {
  if (error.messages.empty()) return {};
  std::string out = error.messages.front();
  const std::size_t causes = error.messages.size() - 1;
  if (causes == 0) return out;
  out += "\n\nCaused by:";
  for (std::size_t i = 1; i < error.messages.size(); ++i) {
    out += '\n';
    if (causes == 1) {
      append_indented(out, "    ", error.messages[i]);
    } else {
      char prefix[32];
      // "%5zu: " pads the index to five places, so cause 0 gets "    0: " and its later lines are
      // indented seven spaces. 32 bytes hold any size_t and the ": ".
      std::snprintf(prefix, sizeof prefix, "%5zu: ", i - 1);
      append_indented(out, prefix, error.messages[i]);
    }
  }
  return out;
}

}  // namespace tolvar::base
