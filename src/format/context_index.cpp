/*
 * Builds the context index as Markdown: it sums the endpoints of all files and counts the Strapi
 * schemas, writes the root and the file count, then fixed bullets for the chat documents and the
 * tool-only artifacts.
 */
#include "format/context_index.h"

#include <cstddef>

#include "base/path_text.h"
#include "format/one_line.h"

namespace tolvar::format {

std::string render_context_index(const base::ScanResult& scan) {
  std::size_t endpoint_count = 0;
  for (const base::FileRecord& file : scan.files) endpoint_count += file.endpoints.size();
  const std::size_t schema_count = scan.strapi_schemas.size();

  std::string text = "# Tolvar context index\n";
  // no singular form: one file reads "1 files scanned" as well
  text += '\n';
  // path_display gives the root as text; the count is every file record of the scan, whether or
  // not it holds symbols or endpoints.
  append_line(text, "Root: `" + base::path_display(scan.root) + "` (" + std::to_string(scan.files.size()) +
                        " files scanned).");
  text += '\n';
  text += "## When asking an AI a question about this project\n";
  text += "\nAttach one or both of these files to your chat:\n\n";
  text +=
      "- **`conventions.md`** - stack, library choices, repository layout. Use this for any \"how is X "
      "organised\" or \"what does this project use for Y\" question.\n";
  // Decided by the counts alone: whether schemas.md was written is not known here.
  if (endpoint_count > 0 || schema_count > 0) {
    // For example 3 endpoints and 2 schemas give "3 HTTP endpoint(s) and 2 content schema(s)";
    // with schemas alone the line still begins "0 HTTP endpoint(s)".
    text += "- **`schemas.md`** - " + std::to_string(endpoint_count) + " HTTP endpoint(s)";
    if (schema_count > 0) text += " and " + std::to_string(schema_count) + " content schema(s)";
    text += ". Attach this for backend, data model, or API questions.\n";
  }
  // Everything from here on is fixed text, the same for every scan.
  text += "\n## Tool-only artifacts\n";
  text +=
      "\nGenerated only with `tolvar scan --full`. Designed for MCP servers and scripts that parse Tolvar "
      "data programmatically, not for chat attachment:\n\n";
  text +=
      "- `context.txt` - compact columnar facts (AI-primary): one `@type` header per record kind, then "
      "TAB-delimited rows. Densest format; lowest token cost.\n";
  text +=
      "- `context.ndjson` - the same facts as JSON, one per line (project, file, symbol, reference, "
      "endpoint, schema, container).\n";
  return text;
}

}  // namespace tolvar::format
