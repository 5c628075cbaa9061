// The MCP server's handling of input lines: each line of the input goes
// through the handshake from its start, and again straight to the request
// handler as a server past its handshake would see it. Tool calls scan a
// small project made in a fresh directory that the run works in. Each line
// is also read whole and read for the few members picked, which must agree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/adapters/json_value.h"
#include "cli/mcp/handshake.h"
#include "cli/mcp/json_rpc.h"
#include "cli/mcp/requests.h"
#include "cli/mcp/tolvar_server.h"
#include "fuzz/fuzz_text.h"

namespace {

namespace fs = std::filesystem;

// A project of one file of each kind the tools report on, in a directory of
// its own that becomes the working directory.
void enter_small_project() {
  const fs::path root = fs::temp_directory_path() / ("tolvar-mcp-fuzz-" + std::to_string(::getpid()));
  const std::pair<const char*, const char*> files[] = {
      {"package.json", "{\"name\": \"shop\", \"dependencies\": {\"express\": \"^4\"}}\n"},
      {"server.js", "const app = require('express')();\nfunction list(req, res) {}\napp.get('/orders', list);\n"},
      {"src/api/order/content-types/order/schema.json",
       "{\"kind\": \"collectionType\", \"info\": {\"singularName\": \"order\"}, \"attributes\": {}}\n"},
      {"Dockerfile", "FROM node:20\nEXPOSE 3000\n"},
  };
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path, std::ios::binary) << text;
  }
  fs::current_path(root);
  static const fs::path made = root;
  std::atexit([] {
    std::error_code error;
    fs::remove_all(made, error);
  });
}

// A root or file argument that leaves the small project (an absolute path, a
// parent directory, or an escape that could spell either) would scan
// whatever the machine holds; such lines are not tried.
bool stays_in_project(std::string_view line) {
  return line.find('/') == std::string_view::npos && line.find('\\') == std::string_view::npos &&
         line.find("..") == std::string_view::npos && line.find('~') == std::string_view::npos;
}

// A member picked at each depth, one that holds more picks and one passed
// over by the messages' own picks, so that every kind of value lands in each.
constexpr tolvar::base::JsonPick inner_picks[] = {{"root"}, {"id"}};
constexpr tolvar::base::JsonPick middle_picks[] = {{"arguments", inner_picks}, {"name"}};
constexpr tolvar::base::JsonPick outer_picks[] = {{"id"}, {"params", middle_picks}, {"method"}};

// What a whole reading holds, cut down to the picked members.
nlohmann::json cut_down(const nlohmann::json& whole, std::span<const tolvar::base::JsonPick> picks) {
  if (whole.is_array()) return nlohmann::json::array();
  if (!whole.is_object()) return whole;
  nlohmann::json kept = nlohmann::json::object();
  for (const tolvar::base::JsonPick& pick : picks) {
    if (const auto found = whole.find(pick.key); found != whole.end()) {
      kept[std::string(pick.key)] = cut_down(*found, pick.members);
    }
  }
  return kept;
}

// A reading that builds only what it picks accepts what a whole reading
// does, and builds the same values.
void check_picked_reading(std::string_view line) {
  using namespace tolvar;
  const std::optional<nlohmann::json> whole = base::parse_json_strict(line);
  const std::optional<nlohmann::json> picked = base::parse_json_strict_picked(line, outer_picks);
  if (whole.has_value() != picked.has_value()) std::abort();
  if (whole && base::dump_json_compact(cut_down(*whole, outer_picks)) != base::dump_json_compact(*picked)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_small_project();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  static const cli::mcp::TolvarServer server = cli::mcp::make_server(std::nullopt);
  std::string_view input = fuzz::bytes_of(data, size);
  if (!stays_in_project(input)) {
    check_picked_reading(input);
    return 0;
  }
  cli::mcp::Phase phase = cli::mcp::Phase::AwaitInitialize;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    check_picked_reading(line);
    if (phase != cli::mcp::Phase::Serving) {
      const cli::mcp::HandshakeStep step = cli::mcp::advance_handshake(phase, cli::mcp::parse_message(line));
      if (step.failure) phase = cli::mcp::Phase::AwaitInitialize;
      else phase = step.next;
    }
    (void)cli::mcp::handle_line(line, server);
  }
  return 0;
}
