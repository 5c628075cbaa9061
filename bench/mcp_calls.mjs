// Drives one `tolvar mcp` process through CALLS tool calls, BATCH at a time,
// rotating through the seven tools and the given project roots, and prints
// the server's resident memory after every tenth of the calls. Plain
// protocol lines; no client library.
//
// Usage: node mcp_calls.mjs <tolvar> <calls> <batch> <root>...
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const [binary, callsText, batchText, ...roots] = process.argv.slice(2);
const calls = Number(callsText);
const batch = Number(batchText);
if (!binary || !(calls > 0) || !(batch > 0) || roots.length === 0) {
  console.error("usage: node mcp_calls.mjs <tolvar> <calls> <batch> <root>...");
  process.exit(2);
}

const tools = [
  "tolvar_scan",
  "tolvar_get_ndjson",
  "tolvar_get_graph",
  "tolvar_get_conventions",
  "tolvar_get_endpoints",
  "tolvar_get_schemas",
  "tolvar_get_file_context",
];

const server = spawn(binary, ["mcp"], { stdio: ["pipe", "pipe", "inherit"] });
const pending = new Map();
createInterface({ input: server.stdout }).on("line", (line) => {
  const reply = JSON.parse(line);
  const settle = pending.get(reply.id);
  pending.delete(reply.id);
  settle(reply);
});
let nextId = 0;
function request(method, params) {
  const id = nextId++;
  return new Promise((resolve) => {
    pending.set(id, resolve);
    server.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n");
  });
}

function rssKib() {
  const status = readFileSync(`/proc/${server.pid}/status`, "utf8");
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]);
}

await request("initialize", { protocolVersion: "2024-11-05", capabilities: {}, clientInfo: { name: "bench", version: "1" } });
server.stdin.write(JSON.stringify({ jsonrpc: "2.0", method: "notifications/initialized" }) + "\n");

const start = process.hrtime.bigint();
const samples = [];
let errors = 0;
let done = 0;
while (done < calls) {
  const round = [];
  for (let i = 0; i < batch && done + i < calls; i++) {
    const n = done + i;
    const name = tools[n % tools.length];
    const root = roots[Math.floor(n / tools.length) % roots.length];
    // a file that is not in the scan still costs the whole scan
    const args = name === "tolvar_get_file_context" ? { root, file: "package.json" } : { root };
    round.push(request("tools/call", { name, arguments: args }));
  }
  for (const reply of await Promise.all(round)) {
    if (reply.error && reply.error.message !== "file `package.json` not found in scan") errors++;
  }
  const before = done;
  done += round.length;
  const step = Math.max(1, Math.floor(calls / 10));
  if (Math.floor(done / step) > Math.floor(before / step)) samples.push([done, rssKib()]);
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
server.stdin.end();
const status = await new Promise((resolve) => server.on("exit", (code) => resolve(code)));

for (const [n, kib] of samples) console.log(`  after ${String(n).padStart(5)} calls: RSS ${(kib / 1024).toFixed(1)} MiB`);
const first = samples[0][1];
const last = samples[samples.length - 1][1];
const peak = Math.max(...samples.map(([, kib]) => kib));
console.log(
  `  ${calls} calls in ${seconds.toFixed(2)} s (${(calls / seconds).toFixed(1)} calls/s), ${errors} unexpected errors; ` +
    `RSS first sample ${(first / 1024).toFixed(1)} MiB, last ${(last / 1024).toFixed(1)} MiB, ` +
    `peak ${(peak / 1024).toFixed(1)} MiB, growth ${((last - first) / 1024).toFixed(1)} MiB; exit status ${status}`,
);
process.exit(errors === 0 && status === 0 ? 0 : 1);
