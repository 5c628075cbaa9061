// The records a tool's `arguments` object is read into, and that reading.
#pragma once

#include <string>

#include "base/adapters/json_value.h"
#include "base/result.h"
#include "cli/mcp/json_rpc.h"

namespace tolvar::cli::mcp {

struct ScanArgs {
  std::string root;  // the project root, absolute or relative
  bool operator==(const ScanArgs&) const = default;
};

struct FileArgs {
  std::string root;  // the project root, absolute or relative
  std::string file;  // relative to root, or absolute
  bool operator==(const FileArgs&) const = default;
};

// Reads the record from `arguments` (null when the call had none; otherwise
// an object; a request's reading keeps of it only the members named in these
// records, see parse_message). Members are visited in key order and unknown ones passed over.
// Fails with -32602 "failed to deserialize parameters: " and the first
// problem: "invalid type: <found>, expected a string" for a field that is not
// a string, "<field> must not contain a NUL character" for a field whose text
// holds one, else "missing field `root`" (then `file`).
base::Result<ScanArgs, RpcError> parse_scan_args(const nlohmann::json& arguments);
base::Result<FileArgs, RpcError> parse_file_args(const nlohmann::json& arguments);

// How a JSON value is named in a type error: "null", "boolean `true`",
// "integer `-5`", "floating point `1.5`", "sequence", "map", "string \"x\"".
std::string describe_json_type(const nlohmann::json& value);

}  // namespace tolvar::cli::mcp
