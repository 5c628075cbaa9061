// Error: a failure message with the chain of context that led to it.
#pragma once

#include <string>
#include <vector>

namespace tolvar::base {

struct Error {
  std::vector<std::string> messages;  // outermost first
  bool operator==(const Error&) const = default;
};

Error make_error(std::string message);

// Wraps `cause` so that `message` becomes its outermost message.
Error add_context(Error cause, std::string message);

// The outermost message: what skip lines and MCP error messages show.
const std::string& outermost(const Error& error);

// The long form: the outermost message, then an empty line, "Caused by:" and
// one line per cause (indented by four spaces when there is one cause, else
// numbered from 0 in a field of five). Later lines of a cause stay indented.
std::string render_chain(const Error& error);

}  // namespace tolvar::base
