/*
 * Checks the language-neutral endpoint helpers and the JavaScript and Next.js rules: HTTP method
 * names, route path normalization, route calls on member expressions, Next.js app directory
 * segments and route handler exports, and endpoints from whole files and from a real scan.
 * nextjs_route_handlers works from the record's path, taken relative to the project root, and from
 * the symbols already on the record, so its table builds FileRecord values by hand. The file-level
 * tests show that handler endpoints follow those found in the syntax walk.
 */
#include "core/endpoints/endpoints.h"

#include <gtest/gtest.h>

#include "core/endpoints/endpoint_snippets.h"
#include "core/scanner/scanner.h"
#include "base/path_text.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::core {

// Names match whole, with ASCII case folding only. del, all and any are aliases, while prefixes
// such as opt and names with spaces are rejected.
TEST(EndpointsTest, MethodFromName) {
  struct Case {
    const char* name;
    std::optional<base::HttpMethod> method;
  };
  const Case cases[] = {
      {"get", base::HttpMethod::Get},       {"GET", base::HttpMethod::Get},         {"gEt", base::HttpMethod::Get},
      {"post", base::HttpMethod::Post},     {"Put", base::HttpMethod::Put},         {"delete", base::HttpMethod::Delete},
      {"del", base::HttpMethod::Delete},    {"DEL", base::HttpMethod::Delete},      {"patch", base::HttpMethod::Patch},
      {"OPTIONS", base::HttpMethod::Options}, {"head", base::HttpMethod::Head},     {"all", base::HttpMethod::Any},
      {"any", base::HttpMethod::Any},       {"ANY", base::HttpMethod::Any},         {"", std::nullopt},
      {"route", std::nullopt},        {"use", std::nullopt},            {"match", std::nullopt},
      {"resource", std::nullopt},     {"gets", std::nullopt},           {" get", std::nullopt},
      {"opt", std::nullopt},
      // only ASCII letters fold: a dotted capital I is not "i"
      {"\xC4\xB0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(http_method_from_name(c.name), c.method);
  }
}

// Only a missing leading slash is added: the empty path becomes /, and doubled or trailing slashes
// stay as they are.
TEST(EndpointsTest, NormalizesRoutePaths) {
  struct Case {
    const char* path;
    const char* normalized;
  };
  const Case cases[] = {{"", "/"},         {"/", "/"},       {"users", "/users"}, {"users/", "/users/"},
                        {"//a//", "//a//"}, {"/a/", "/a/"},  {"{id}", "/{id}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize_route_path(c.path), c.normalized);
  }
}

TEST(EndpointsTest, JsMethodCalls) {
  struct Case {
    const char* code;
    std::vector<std::string> endpoints;
    // Typescript is used only where the code needs its syntax, such as type arguments.
    base::Language language = base::Language::Javascript;
  };
  const Case cases[] = {
      {"app.get('/x', show);", {"GET /x handler=show line 1 js-method-call"}},
      {"router.post(\"/x\", create)", {"POST /x handler=create line 1 js-method-call"}},
      {"app.GET('/x', h)", {"GET /x handler=h line 1 js-method-call"}},
      {"app.del('/x', h)", {"DELETE /x handler=h line 1 js-method-call"}},
      {"app.all('/x', h)", {"ANY /x handler=h line 1 js-method-call"}},
      {"this.http.get('/api/users')", {"GET /api/users no-handler line 1 js-method-call"}},
      {"app.get(':id', show)", {"GET :id handler=show line 1 js-method-call"}},
      {"app.get('/x', (req, res) => {})", {"GET /x no-handler line 1 js-method-call"}},
      {"app.get('/x', auth, show)", {"GET /x handler=auth line 1 js-method-call"}},
      {"app.get('/x', users.show)", {"GET /x no-handler line 1 js-method-call"}},
      {"app.get(`/x/${id}`, h)", {"GET /x/${id} handler=h line 1 js-method-call"}},
      // an escape splits the literal: only its first run of characters counts
      {"app.get('/a\\u0062c', h)", {"GET /a handler=h line 1 js-method-call"}},
      {"\n\napp\n  .get('/x', h)", {"GET /x handler=h line 3 js-method-call"}},
      {"app.get<Req>('/typed', h)", {"GET /typed handler=h line 1 js-method-call"}, base::Language::Typescript},
      {"app.get(/* the root */ '/x', h)", {}},
      {"app.get('users', h)", {}},
      {"app.get('', h)", {}},
      {"app.use('/x', h)", {}},
      {"app.get(path, h)", {}},
      {"app.get()", {}},
      {"axios.get('https://example.test/x')", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Snippet snippet = parse_snippet(c.language, c.code);
    std::vector<base::Endpoint> found;
    for (const TSNode call : nodes_of_kind(snippet.root(), "call_expression")) {
      // 8 is the length of "function". Only calls whose callee is a member expression are handed
      // to the rule.
      const TSNode callee = ts_node_child_by_field_name(call, "function", 8);
      if (std::string_view("member_expression") != ts_node_type(callee)) continue;
      if (std::optional<base::Endpoint> endpoint = js_route_from_call(call, callee, snippet.source, snippet.fields())) {
        found.push_back(*endpoint);
      }
    }
    EXPECT_EQ(describe_all(found), c.endpoints);
  }
}

// Groups in parentheses and empty names drop out. [x] becomes :x and [...x] becomes *x, even with
// an empty name. [..] and [[...slug]] fall to the first form with their inside kept, giving :..
// and :[...slug]. Other names, a lone bracket or parenthesis among them, pass unchanged.
TEST(EndpointsTest, NextjsRouteSegments) {
  struct Case {
    const char* name;
    std::optional<std::string> segment;
  };
  const Case cases[] = {
      {"", std::nullopt},      {"(shop)", std::nullopt},   {"()", std::nullopt},
      {"(", "("},              {")", ")"},                 {"[", "["},
      {"[id]", ":id"},         {"[]", ":"},                {"[...slug]", "*slug"},
      {"[...]", "*"},          {"[..]", ":.."},            {"[[...slug]]", ":[...slug]"},
      {"api", "api"},          {"@modal", "@modal"},       {"_private", "_private"},
      {"[id", "[id"},          {"id]", "id]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nextjs_route_segment(c.name), c.segment);
  }
}

TEST(EndpointsTest, NextjsRouteHandlers) {
  struct Case {
    std::filesystem::path root;
    std::filesystem::path path;
    std::vector<std::string> symbols;  // names; the n-th is on line 10 * (n + 1)
    std::vector<std::string> endpoints;
  };
  // Only an app directory inside the root counts; an app in the root's own path, such as /srv/app,
  // does not. Below it, each directory becomes a segment, and the route file may end in .ts, .tsx,
  // .js, .jsx or .mjs. Route.ts, .cjs, pages/api and a directory named route.ts give nothing. In
  // src/app/app/x the route starts after the inner app.
  const Case cases[] = {
      {".",
       "./app/api/users/[id]/route.ts",
       {"GET", "helper", "DELETE"},
       {"GET /api/users/:id handler=GET line 10 nextjs-route-handler",
        "DELETE /api/users/:id handler=DELETE line 30 nextjs-route-handler"}},
      {".", "./app/route.ts", {"GET"}, {"GET / handler=GET line 10 nextjs-route-handler"}},
      {".", "./app/(shop)/route.js", {"POST"}, {"POST / handler=POST line 10 nextjs-route-handler"}},
      {".", "./src/app/app/x/route.ts", {"PUT"}, {"PUT /x handler=PUT line 10 nextjs-route-handler"}},
      {".", "./app/blog/[...slug]/route.mjs", {"GET"}, {"GET /blog/*slug handler=GET line 10 nextjs-route-handler"}},
      {".", "./app/[[...slug]]/@modal/route.jsx", {"HEAD"},
       {"HEAD /:[...slug]/@modal handler=HEAD line 10 nextjs-route-handler"}},
      {".",
       "./app/x/route.tsx",
       {"DEL", "ALL", "ANY", "OPTIONS", "PATCH"},
       {"DELETE /x handler=DEL line 10 nextjs-route-handler", "ANY /x handler=ALL line 20 nextjs-route-handler",
        "ANY /x handler=ANY line 30 nextjs-route-handler", "OPTIONS /x handler=OPTIONS line 40 nextjs-route-handler",
        "PATCH /x handler=PATCH line 50 nextjs-route-handler"}},
      // handlers are exported in capitals only
      {".", "./app/x/route.ts", {"Get", "get", "GET_", "GETS", ""}, {}},
      {".", "./app/x/Route.ts", {"GET"}, {}},
      {".", "./app/x/route.cjs", {"GET"}, {}},
      {".", "./pages/api/route.ts", {"GET"}, {}},
      {".", "./app/x/route.ts/index.ts", {"GET"}, {}},
      {".", testing::path_with_non_unicode("./app/", "/route.ts"), {"GET"},
       {"GET /\xEF\xBF\xBD handler=GET line 10 nextjs-route-handler"}},
      // a checkout below a directory named app: only the project's own app counts
      {"/srv/app/site", "/srv/app/site/api/users/route.ts", {"GET"}, {}},
      {"/srv/app/site", "/srv/app/site/app/api/route.ts", {"GET"},
       {"GET /api handler=GET line 10 nextjs-route-handler"}},
      {"/srv/app", "/srv/app/route.ts", {"GET"}, {}},
      {"./x", "./x/app/y/route.ts", {"GET"}, {"GET /y handler=GET line 10 nextjs-route-handler"}},
      {"site/", "site/app/y/route.ts", {"GET"}, {"GET /y handler=GET line 10 nextjs-route-handler"}},
      {"app", "app/route.ts", {"GET"}, {}},
      {"./app", "./app/app/route.ts", {"GET"}, {"GET / handler=GET line 10 nextjs-route-handler"}},
      {"/", "/app/v/route.ts", {"GET"}, {"GET /v handler=GET line 10 nextjs-route-handler"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::path_display(c.root) + " | " + base::path_display(c.path));
    base::FileRecord record;
    // Only the path and the symbols are filled in, which is all the rule reads here.
    record.path = c.path;
    for (std::size_t i = 0; i < c.symbols.size(); ++i) {
      base::Symbol symbol;
      symbol.name = c.symbols[i];
      symbol.line = 10 * (i + 1);
      record.symbols.push_back(symbol);
    }
    // The root is given apart from the path, so the same path can fall inside or outside an app
    // directory depending on it.
    nextjs_route_handlers(c.root, record);
    EXPECT_EQ(describe_all(record.endpoints), c.endpoints);
  }
}

TEST(EndpointsTest, RouteFileHandlersFollowTheWalk) {
  const std::string text =
      "import { NextResponse } from 'next/server';\n"
      "export async function GET(req: Request) {\n"
      "  return NextResponse.json(await api.get('/users', 1));\n"
      "}\n"
      "export const POST = async () => {\n"
      "  router.post('/hooks', handle);\n"
      "};\n"
      "function Get() {}\n"
      "export function DELETE() {}\n";
  EXPECT_EQ(extracted_endpoints(base::Language::Typescript, "./app/api/users/[id]/route.ts", text),
            (std::vector<std::string>{
                "GET /users no-handler line 3 js-method-call",
                "POST /hooks handler=handle line 6 js-method-call",
                "GET /api/users/:id handler=GET line 2 nextjs-route-handler",
                "POST /api/users/:id handler=POST line 5 nextjs-route-handler",
                "DELETE /api/users/:id handler=DELETE line 9 nextjs-route-handler",
            }));
  // the same handlers in a file that is no route file are plain functions
  EXPECT_EQ(extracted_endpoints(base::Language::Typescript, "./app/api/users/[id]/handlers.ts", text),
            (std::vector<std::string>{
                "GET /users no-handler line 3 js-method-call",
                "POST /hooks handler=handle line 6 js-method-call",
            }));
}

TEST(EndpointsTest, ExpressFileInWalkOrder) {
  const std::string text =
      "const app = express();\n"
      "app.get('/', index);\n"
      "app.use(logger);\n"
      "router.route('/x').get(show);\n"
      "app.post('/users', validate(schema), create);\n"
      "app.get('/a', () => app.get('/b', inner));\n";
  EXPECT_EQ(extracted_endpoints(base::Language::Javascript, "./server.js", text),
            (std::vector<std::string>{
                "GET / handler=index line 2 js-method-call",
                "POST /users no-handler line 5 js-method-call",
                "GET /a no-handler line 6 js-method-call",
                "GET /b handler=inner line 6 js-method-call",
            }));
}

// An app directory above the scan root is not the project's: only app/site/app/api/route.ts gives
// an endpoint, and the record's path is the root joined with the file's path below it.
TEST(EndpointsTest, ScanBelowADirectoryNamedApp) {
  const testing::TempProject project({
      {"app/site/app/api/route.ts", "export function GET() {}\n"},
      {"app/site/lib/route.ts", "export function GET() {}\n"},
  });
  Scanner scanner;
  const std::filesystem::path root = project.path("app/site");
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, root);
  ASSERT_TRUE(result);
  std::vector<std::string> found;
  for (const base::FileRecord& file : result->files) {
    for (const std::string& line : describe_all(file.endpoints)) {
      found.push_back(file.path.generic_string() + " " + line);
    }
  }
  EXPECT_EQ(found, (std::vector<std::string>{(root / "app/api/route.ts").generic_string() +
                                             " GET /api handler=GET line 1 nextjs-route-handler"}));
}

}  // namespace tolvar::core
