// The seven tools: their names, descriptions and input schemas as clients
// see them, and the handler each call is routed to.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/adapters/json_value.h"
#include "cli/mcp/scan_step.h"

namespace tolvar::cli::mcp {

// Reads the call's `arguments` (null when absent) and runs the tool's body.
using ToolHandler = ToolResult (*)(const ToolEnvironment& environment, const nlohmann::json& arguments);

struct ToolEntry {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const std::string> input_schema;  // compact JSON text, shared by tools of one record
  ToolHandler handler = nullptr;
};

// The seven entries in registration order. The schemas are generated here,
// once per table: one for the ScanArgs tools, one for FileArgs.
std::vector<ToolEntry> make_tool_table();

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
