/*
 * Runs the real binary on a small project with routes written in several styles and checks the
 * endpoints in its JSON snapshot against a fixed list. snapshot_endpoints turns each endpoint into
 * one comparable line. The project sits below a directory that is itself named app, and the scan
 * is started from inside the project with no path argument. Only the project's own app directory
 * may be read as a route tree, not the outer one.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

// Every endpoint of a JSON snapshot as "file: METHOD path handler line source".
std::vector<std::string> snapshot_endpoints(const fs::path& snapshot_path) {
  // The file is opened in binary mode so the JSON bytes reach the parser unchanged.
  std::ifstream in(snapshot_path, std::ios::binary);
  // The third argument turns parse exceptions off, so invalid JSON gives a discarded value instead
  // of throwing out of the test.
  const nlohmann::json snapshot = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> lines;
  // A discarded snapshot records a failure and yields an empty list, so the comparison that
  // follows also fails and shows what was missing.
  if (snapshot.is_discarded()) {
    ADD_FAILURE() << "the snapshot is not JSON";
    return lines;
  }
  // at() throws if a key is absent, so a snapshot without files or endpoints fails the test
  // instead of looking empty. A null handler is shown as "-".
  for (const nlohmann::json& file : snapshot.at("files")) {
    for (const nlohmann::json& endpoint : file.at("endpoints")) {
      const nlohmann::json& handler = endpoint.at("handler");
      // stored paths shown with "/", so that one expectation serves every platform
      lines.push_back(slash_separators(file.at("path").get<std::string>()) + ": " + endpoint.at("method").get<std::string>() + " " +
                      endpoint.at("path").get<std::string>() + " " +
                      (handler.is_null() ? std::string("-") : handler.get<std::string>()) + " " +
                      std::to_string(endpoint.at("line").get<std::uint64_t>()) + " " +
                      endpoint.at("source").get<std::string>());
    }
  }
  return lines;
}

// The project is checked out below a directory named app and scanned from
// inside with the default root: only its own app directory holds routes.
TEST(EndpointsCliTest, EveryStyleFromTheDefaultRoot) {
  // lib/route.ts exports GET but lies outside app, so it must not become an endpoint. The
  // checkout's outer app directory must not make everything below it a route tree either.
  const TempProject checkout({
      {"app/site/app/api/users/[id]/route.ts",
       "export async function GET() {}\n"
       "export const DELETE = async () => {};\n"},
      {"app/site/lib/route.ts", "export function GET() {}\n"},
      {"app/site/server.js", "app.get('/health', health);\n"},
      {"app/site/api/main.py", "@app.post('/items')\ndef create_item(): pass\n"},
      {"app/site/shop/urls.py", "urlpatterns = [path('cart/', views.cart)]\n"},
      {"app/site/routes/web.php",
       "<?php\n"
       "Route::get('users', [UserController::class, 'index']);\n"
       "class A {\n"
       "  #[Route('/a', methods: ['PUT'])]\n"
       "  public function update() {}\n"
       "}\n"},
  });
  const fs::path out = checkout.path("snapshot.json");
  // With no path argument, the default root is the working directory app/site, which is why the
  // stored paths begin with "./".
  const RunResult run = run_tolvar({"scan", "--format", "json", "--out", out.string()}, checkout.path("app/site"));
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected list is in file path order, with the endpoints inside a file in line order. It
  // shows [id] rewritten as :id and a urlpatterns entry reported with method ANY.
  EXPECT_EQ(snapshot_endpoints(out),
            (std::vector<std::string>{
                "./api/main.py: POST /items create_item 1 python-decorator",
                "./app/api/users/[id]/route.ts: GET /api/users/:id GET 1 nextjs-route-handler",
                "./app/api/users/[id]/route.ts: DELETE /api/users/:id DELETE 2 nextjs-route-handler",
                "./routes/web.php: GET /users UserController@index 2 php-route",
                "./routes/web.php: PUT /a update 4 php-attribute-route",
                "./server.js: GET /health health 1 js-method-call",
                "./shop/urls.py: ANY /cart/ views.cart 1 python-urlpatterns",
            }));
}

}  // namespace
}  // namespace tolvar::testing
