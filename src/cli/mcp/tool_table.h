// The seven tools: their names, descriptions and input schemas as clients
// see them, and the handler each call is routed to.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/adapters/json_value.h"
#include "base/result.h"
#include "cli/mcp/json_rpc.h"

namespace tolvar::cli::mcp {

struct TolvarServer;

// A tool's answer: the text of its single content item, or the call's error.
using ToolResult = base::Result<std::string, RpcError>;

// Reads the call's `arguments` (null when absent) and runs the tool's body.
using ToolHandler = ToolResult (*)(const TolvarServer& server, const nlohmann::json& arguments);

struct ToolEntry {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const std::string> input_schema;  // compact JSON text, shared by tools of one record
  ToolHandler handler = nullptr;
};

// The seven entries in registration order.
std::vector<ToolEntry> make_tool_table();

// The input schemas of the two argument records, generated on first use and
// shared for the life of the process.
std::shared_ptr<const std::string> scan_args_schema();
std::shared_ptr<const std::string> file_args_schema();

// The entry named `name` exactly (case matters); null when there is none.
const ToolEntry* find_tool_route(const std::vector<ToolEntry>& tools, std::string_view name);

// The result of tools/list: {"tools": [...]} sorted by name, each with name,
// description and inputSchema.
std::string tools_list_result(const std::vector<ToolEntry>& tools);

// A record's JSON Schema (draft 2020-12) as compact JSON: members in byte
// order, every field a required string, `required` in declaration order.
struct SchemaField {
  std::string_view name;
  std::string_view description;
};
std::string record_schema(std::string_view title, const std::vector<SchemaField>& fields);

}  // namespace tolvar::cli::mcp
