// Drives `tolvar mcp` with the protocol's official client over stdio: the
// handshake, the tool list, each of the seven tools on the fixture projects,
// and the errors a client sees. Exits non-zero on the first mismatch.
//
// Usage: node interop.mjs <tests directory> <posix|windows> <command> [<argument>...]
// The server is started as `<command> <argument>... mcp`: the tolvar binary
// itself, or an emulator followed by the Windows binary. The second argument
// names the platform the server runs on, whose path separators its answers
// carry.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [testsDir, platform, command, ...commandArgs] = process.argv.slice(2);
if (!testsDir || !["posix", "windows"].includes(platform) || !command) {
  console.error("usage: node interop.mjs <tests directory> <posix|windows> <command> [<argument>...]");
  process.exit(2);
}
const windows = platform === "windows";
const fixtures = join(testsDir, "fixtures");
// tests/golden/<name>; on Windows its ".windows" form where the paths in it
// differ, as the unit tests' golden comparisons choose it
const golden = (name) => {
  const windowsName = name.replace(/(\.[^./]+)$/, ".windows$1");
  const windowsFile = join(testsDir, "golden", windowsName);
  return readFileSync(windows && existsSync(windowsFile) ? windowsFile : join(testsDir, "golden", name), "utf8");
};

const transport = new StdioClientTransport({
  command,
  args: [...commandArgs, "mcp"],
  // relative roots are taken from the server's working directory, as the
  // golden documents were
  cwd: fixtures,
  // the built-in dictionaries, as the golden documents were tagged with
  env: Object.fromEntries(Object.entries(process.env).filter(([name]) => name !== "TOLVAR_DICT_DIR")),
  stderr: "pipe",
});
let stderr = "";
transport.stderr.on("data", (chunk) => (stderr += chunk));

const client = new Client({ name: "tolvar-interop", version: "1.0.0" });
await client.connect(transport);

assert.deepEqual(client.getServerVersion(), { name: "tolvar", version: "2.1.1" });
assert.deepEqual(client.getServerCapabilities(), { tools: {} });
assert.equal(
  client.getInstructions(),
  "Tolvar MCP server. Use tolvar_scan for a full project map, tolvar_get_endpoints / tolvar_get_schemas for " +
    "targeted data, and tolvar_get_file_context when you already know the file.",
);

const { tools, nextCursor } = await client.listTools();
assert.equal(nextCursor, undefined);
assert.deepEqual(
  tools.map((tool) => tool.name),
  [
    "tolvar_get_conventions",
    "tolvar_get_endpoints",
    "tolvar_get_file_context",
    "tolvar_get_graph",
    "tolvar_get_ndjson",
    "tolvar_get_schemas",
    "tolvar_scan",
  ],
);
for (const tool of tools) assert.deepEqual(Object.keys(tool), ["name", "description", "inputSchema"], tool.name);
assert.deepEqual(tools.find((tool) => tool.name === "tolvar_get_file_context").inputSchema.required, ["root", "file"]);

// The text of a successful call's single item.
async function text(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, name);
  assert.equal(result.content.length, 1, name);
  assert.equal(result.content[0].type, "text", name);
  assert.equal(result.structuredContent, undefined, name);
  return result.content[0].text;
}

// The code and message of a refused call.
async function refusal(params) {
  try {
    await client.callTool(params);
  } catch (error) {
    return [error.code, error.message];
  }
  assert.fail(`${JSON.stringify(params)} was not refused`);
}

// All at once: the answers may come in any order, each under its own id.
const [scan, conventions, endpoints, schemas, fileContext, nativeFileContext, ndjson, graph] = await Promise.all([
  text("tolvar_scan", { root: "express" }),
  text("tolvar_get_conventions", { root: "express" }),
  text("tolvar_get_endpoints", { root: "express" }),
  text("tolvar_get_schemas", { root: "strapi" }),
  text("tolvar_get_file_context", { root: "express", file: "api/src/routes/orders.js" }),
  // as a Windows client may name it: backslashes, and any letter case
  text("tolvar_get_file_context", {
    root: "express",
    file: windows ? "API\\src\\Routes\\orders.JS" : "api/src/routes/orders.js",
  }),
  text("tolvar_get_ndjson", { root: "machine/" }),
  text("tolvar_get_graph", { root: "machine/" }),
]);
assert.equal(scan, golden("express/conventions.md"));
assert.equal(conventions, scan);
assert.equal(endpoints + "\n", golden("mcp/express_endpoints.json"));
assert.equal(schemas + "\n", golden("mcp/strapi_schemas.json"));
assert.match(fileContext, /^# Tolvar context index\n\nRoot: `express` \(1 files scanned\)\.\n/);
assert.match(fileContext, /\*\*`schemas\.md`\*\* - 3 HTTP endpoint\(s\)\./);
assert.equal(nativeFileContext, fileContext);
assert.equal(await text("tolvar_get_endpoints", { root: "django", unknown: [1] }).then((t) => t[0]), "[");
assert.equal(ndjson, golden("machine/context.ndjson"));
assert.equal(graph, golden("machine/triples.txt"));

const deserialize = "failed to deserialize parameters: ";
const refusals = [
  [{ name: "tolvar_nope", arguments: { root: "express" } }, -32602, "tool not found"],
  [{ name: "Tolvar_Scan", arguments: { root: "express" } }, -32602, "tool not found"],
  [{ name: "tolvar_scan" }, -32602, deserialize + "missing field `root`"],
  [{ name: "tolvar_scan", arguments: { root: 5 } }, -32602, deserialize + "invalid type: integer `5`, expected a string"],
  [{ name: "tolvar_get_file_context", arguments: { root: "express" } }, -32602, deserialize + "missing field `file`"],
  [{ name: "tolvar_get_file_context", arguments: { root: "express", file: "README.md" } }, -32602,
   "file `README.md` not found in scan"],
  [{ name: "tolvar_get_graph", arguments: { root: "no-such-project" } }, -32603, "scan failed: walk error: "],
];
for (const [params, code, message] of refusals) {
  const [gotCode, gotMessage] = await refusal(params);
  assert.equal(gotCode, code, JSON.stringify(params));
  assert.ok(gotMessage.startsWith(`MCP error ${code}: ${message}`), `${JSON.stringify(params)}: ${gotMessage}`);
}

await client.ping();
assert.deepEqual((await client.listPrompts()).prompts, []);
assert.deepEqual((await client.listResources()).resources, []);
try {
  await client.getPrompt({ name: "any" });
  assert.fail("prompts/get was answered");
} catch (error) {
  assert.equal(error.code, -32601);
  assert.equal(error.message, "MCP error -32601: prompts/get");
}

await client.close();
// nothing but warnings may reach standard error, and these fixtures give none
assert.equal(stderr, "");
console.log("interop: all checks passed");
