/*
 * Builds the registry of the seven tools and the JSON the client sees of them. Each entry pairs a
 * name and a description with a shared compact input schema and a handler. The handler first reads
 * the call's arguments into ScanArgs or FileArgs and only then runs the tool body, so a malformed
 * call never reaches a scan. find_tool_route picks an entry by its exact name, and
 * tools_list_result renders every entry for tools/list.
 */
#include "cli/mcp/tool_table.h"

#include <algorithm>

#include "cli/mcp/file_context.h"
#include "cli/mcp/json_tools.h"
#include "cli/mcp/text_tools.h"
#include "cli/mcp/tool_args.h"
#include "format/json_writer.h"

namespace tolvar::cli::mcp {

namespace {

// Shared by both schemas, so the root field reads the same in ScanArgs and FileArgs.
constexpr std::string_view root_description = "Absolute or relative path to the project root.";
constexpr std::string_view file_description = "File path inside the project, relative to root or absolute.";

// The entry of the six tools that take a ScanArgs.
template <ToolResult (*Body)(const TolvarServer&, const ScanArgs&)>
ToolResult tool_call_adapter(const TolvarServer& server, const nlohmann::json& arguments) {
  // A parse failure is returned as is, with its -32602 code, and Body is never called.
  base::Result<ScanArgs, RpcError> args = parse_scan_args(arguments);
  if (!args) return base::fail(args.error());
  return Body(server, *args);
}

// The entry of the file-context tool.
ToolResult file_tool_call_adapter(const TolvarServer& server, const nlohmann::json& arguments) {
  base::Result<FileArgs, RpcError> args = parse_file_args(arguments);
  if (!args) return base::fail(args.error());
  return tolvar_get_file_context(server, *args);
}

}  // namespace

// The properties are written from a sorted copy, while required keeps the caller's order: for
// FileArgs given root then file, properties lists file before root and required is
// ["root","file"].
std::string record_schema(std::string_view title, const std::vector<SchemaField>& fields) {
  std::vector<SchemaField> by_name = fields;
  std::sort(by_name.begin(), by_name.end(), [](const SchemaField& a, const SchemaField& b) { return a.name < b.name; });
  format::JsonWriter out(format::JsonLayout::Compact);
  out.begin_object();
  // The top-level keys are written by hand in byte order ($schema, properties, required, title,
  // type), the same order the sorted properties follow.
  out.key("$schema");
  out.string("https://json-schema.org/draft/2020-12/schema");
  out.key("properties");
  out.begin_object();
  for (const SchemaField& field : by_name) {
    out.key(field.name);
    out.begin_object();
    out.key("description");
    out.string(field.description);
    out.key("type");
    out.string("string");
    out.end_object();
  }
  out.end_object();
  out.key("required");
  out.begin_array();
  for (const SchemaField& field : fields) {
    out.element();
    out.string(field.name);
  }
  out.end_array();
  out.key("title");
  out.string(title);
  out.key("type");
  out.string("object");
  out.end_object();
  return out.take();
}

// The function-local static is built on the first call, by whichever thread gets there first, and
// every later call returns a copy of the same pointer.
std::shared_ptr<const std::string> scan_args_schema() {
  // built once, then only read: safe to share between threads
  static const std::shared_ptr<const std::string> schema =
      std::make_shared<const std::string>(record_schema("ScanArgs", {{"root", root_description}}));
  return schema;
}

std::shared_ptr<const std::string> file_args_schema() {
  static const std::shared_ptr<const std::string> schema = std::make_shared<const std::string>(
      record_schema("FileArgs", {{"root", root_description}, {"file", file_description}}));
  return schema;
}

std::vector<ToolEntry> make_tool_table() {
  // Fetched once here, so the six ScanArgs tools hold one schema text between them rather than one
  // each.
  const std::shared_ptr<const std::string> scan_schema = scan_args_schema();
  const std::shared_ptr<const std::string> file_schema = file_args_schema();
  return {
      {"tolvar_scan",
       "Scan a project and return the most useful summary: detected stack, library choices, repository layout, and "
       "API surface. Same content as `.tolvar/conventions.md`. Use tolvar_get_ndjson or tolvar_get_graph when you "
       "need the full structured graph.",
       scan_schema, tool_call_adapter<tolvar_scan>},
      {"tolvar_get_ndjson",
       "Return the full project context as newline-delimited JSON. Each line is a fact (project, file, symbol, "
       "reference, endpoint, schema, manifest). Most compact format for LLM consumption.",
       scan_schema, tool_call_adapter<tolvar_get_ndjson>},
      {"tolvar_get_graph",
       "Return the project context as RDF-style triples (subject predicate object, one per line). Graph form for "
       "traversal queries.",
       scan_schema, tool_call_adapter<tolvar_get_graph>},
      {"tolvar_get_conventions",
       "Return detected architectural conventions: stack, library choices, repository layout, API surface. Use this "
       "to answer 'which library does this project use for X' without scanning the codebase.",
       scan_schema, tool_call_adapter<tolvar_get_conventions>},
      {"tolvar_get_endpoints",
       "Return the list of HTTP endpoints detected in a project as JSON. Covers FastAPI/Flask decorators, Django "
       "urlpatterns, Express member-calls, and Next.js App Router.",
       scan_schema, tool_call_adapter<tolvar_get_endpoints>},
      {"tolvar_get_schemas",
       "Return the list of data schemas detected in a project as JSON. Currently covers Strapi content types (kind, "
       "names, attributes, relations).",
       scan_schema, tool_call_adapter<tolvar_get_schemas>},
      {"tolvar_get_file_context",
       "Return structural context for a single file as markdown. Cheaper than a full project scan when the agent "
       "already knows which file it cares about.",
       file_schema, file_tool_call_adapter},
  };
}

// A linear search comparing bytes; with duplicate names the first entry wins. The pointer stays
// valid only while `tools` is neither changed nor destroyed.
const ToolEntry* find_tool_route(const std::vector<ToolEntry>& tools, std::string_view name) {
  const auto found =
      std::find_if(tools.begin(), tools.end(), [&](const ToolEntry& entry) { return entry.name == name; });
  return found == tools.end() ? nullptr : &*found;
}

std::string tools_list_result(const std::vector<ToolEntry>& tools) {
  std::vector<const ToolEntry*> sorted;
  for (const ToolEntry& entry : tools) sorted.push_back(&entry);
  // Sorting pointers leaves `tools` in registration order; with the seven tools the list starts at
  // tolvar_get_conventions and ends at tolvar_scan.
  std::sort(sorted.begin(), sorted.end(), [](const ToolEntry* a, const ToolEntry* b) { return a->name < b->name; });
  format::JsonWriter out(format::JsonLayout::Compact);
  out.begin_object();
  out.key("tools");
  out.begin_array();
  for (const ToolEntry* entry : sorted) {
    out.element();
    out.begin_object();
    out.key("name");
    out.string(entry->name);
    out.key("description");
    out.string(entry->description);
    out.key("inputSchema");
    // The schema is already compact JSON text, so it is spliced in raw rather than quoted as a
    // string.
    out.raw(*entry->input_schema);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return out.take();
}

}  // namespace tolvar::cli::mcp
