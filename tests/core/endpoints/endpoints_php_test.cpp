#include <gtest/gtest.h>

#include "core/endpoints/endpoint_snippets.h"
#include "core/syntax/nodes.h"
#include "core/endpoints/endpoints.h"
#include "core/extract/extract.h"

namespace tolvar::core {

namespace {

// One snippet and the endpoints it should give, in order, as describe prints them.
struct Case {
  const char* code;
  std::vector<std::string> endpoints;
};

// Runs `rule` on every node of `kind` in `<?php` + code.
template <typename Rule>
std::vector<std::string> route_calls(const char* code, const char* kind, Rule rule) {
  const Snippet snippet = parse_snippet(base::Language::Php, std::string("<?php\n") + code);
  std::vector<base::Endpoint> found;
  for (const TSNode node : nodes_of_kind(snippet.root(), kind)) {
    // Nodes that the rule turns down add nothing, so an empty expectation means every node of the
    // kind was rejected.
    if (std::optional<base::Endpoint> endpoint = rule(node, snippet.source, snippet.fields())) found.push_back(*endpoint);
  }
  return describe_all(found);
}

}  // namespace

// Positions count only arguments without a name: 'c' is index 1 although it is the third argument,
// and the spread ...$rest is index 2. Name lookup matches the name exactly, so K does not find k.
// g() has an argument list with nothing in it, and both lookups on it come back empty.
TEST(EndpointsPhpTest, ArgumentsByPositionAndName) {
  const Snippet snippet = parse_snippet(base::Language::Php, "<?php\nf('a', k: 'b', 'c', ...$rest);\ng();\n");
  const std::vector<TSNode> lists = nodes_of_kind(snippet.root(), "arguments");
  const FieldIds fields = snippet.fields();
  ASSERT_EQ(lists.size(), 2u);
  const auto text = [&](std::optional<TSNode> node) {
    return node ? std::optional<std::string>(node_text(*node, snippet.source)) : std::nullopt;
  };
  EXPECT_EQ(text(positional_argument(lists[0], 0, fields)), "'a'");
  EXPECT_EQ(text(positional_argument(lists[0], 1, fields)), "'c'");
  EXPECT_EQ(text(positional_argument(lists[0], 2, fields)), "...$rest");
  EXPECT_EQ(text(positional_argument(lists[0], 3, fields)), std::nullopt);
  EXPECT_EQ(text(named_argument(lists[0], "k", snippet.source, fields)), "'b'");
  EXPECT_EQ(text(named_argument(lists[0], "K", snippet.source, fields)), std::nullopt);
  EXPECT_EQ(text(positional_argument(lists[1], 0, fields)), std::nullopt);
  EXPECT_EQ(text(named_argument(lists[1], "k", snippet.source, fields)), std::nullopt);
}

TEST(EndpointsPhpTest, StaticRouteCalls) {
  const Case cases[] = {
      {"Route::get('users', [UserController::class, 'index']);",
       {"GET /users handler=UserController@index line 2 php-route"}},
      {"Route::get('/u', [\\App\\Http\\Controllers\\UserController::class, 'index']);",
       {"GET /u handler=UserController@index line 2 php-route"}},
      {"Route::post('', 'UserController@store');", {"POST / handler=UserController@store line 2 php-route"}},
      {"Router::any('/x', fn () => 1);", {"ANY /x no-handler line 2 php-route"}},
      {"Route::Post('/y', function () {});", {"POST /y no-handler line 2 php-route"}},
      {"Route::delete('/x', [UserController::class]);", {"DELETE /x handler=UserController line 2 php-route"}},
      {"Route::put('/x', [UserController::class, $method]);", {"PUT /x handler=UserController line 2 php-route"}},
      {"Route::patch('/x', ['UserController', 'index']);", {"PATCH /x no-handler line 2 php-route"}},
      {"Route::head('/x', UserController::class);", {"HEAD /x no-handler line 2 php-route"}},
      {"Route::options('/x', \"Home@show\");", {"OPTIONS /x handler=Home@show line 2 php-route"}},
      {"Route::get('/x');", {"GET /x no-handler line 2 php-route"}},
      {"\n\nRoute::get(\n  '/x');", {"GET /x no-handler line 4 php-route"}},
      {"Route::get(name: 'home', '/x', 'H@i');", {"GET /x handler=H@i line 2 php-route"}},
      {"\\Route::get('/x', 'H@i');", {}},
      {"App\\Route::get('/x', 'H@i');", {}},
      {"route::get('/x', 'H@i');", {}},
      {"Route::match(['get', 'post'], '/x', 'H@i');", {}},
      {"Route::resource('photos', PhotoController::class);", {}},
      {"Route::get(uri: '/x', action: 'H@i');", {}},
      {"Route::get($uri, 'H@i');", {}},
      {"Route::get(/* home */ '/x', 'H@i');", {"GET /x handler=H@i line 2 php-route"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(route_calls(c.code, "scoped_call_expression", php_route_from_scoped_call), c.endpoints);
  }
}

// Any receiver chain is accepted for calls on an object. Unlike the static form, the path must
// already start with a slash: 'x' and '' are turned down rather than made absolute.
TEST(EndpointsPhpTest, MemberRouteCalls) {
  const Case cases[] = {
      {"$router->get('/x', $h);", {"GET /x no-handler line 2 php-route"}},
      {"$this->app->router->DELETE('/d', 'C@d');", {"DELETE /d handler=C@d line 2 php-route"}},
      {"$r->all('/x', [C::class, 'm']);", {"ANY /x handler=C@m line 2 php-route"}},
      {"$router->get('x', $h);", {}},
      {"$router->get('', $h);", {}},
      {"$router->get(path: '/x');", {}},
      {"$router->fetch('/x');", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(route_calls(c.code, "member_call_expression", php_route_from_member_call), c.endpoints);
  }
}

// Each snippet sits inside class C, starting on the third line. A methods list gives one endpoint
// per accepted name, in list order, with lower case accepted and duplicates kept; a string, an
// empty list or only unknown names give ANY. Every Route attribute in every group counts, each
// with its own line, and other attributes are passed over. Anything but a plain string path, or a
// class name other than Route, gives nothing.
TEST(EndpointsPhpTest, AttributeRoutes) {
  const Case cases[] = {
      {"#[Route('/users', methods: ['GET', 'POST'])]\npublic function list() {}",
       {"GET /users handler=list line 3 php-attribute-route", "POST /users handler=list line 3 php-attribute-route"}},
      {"#[Route(path: '/a')] function f() {}", {"ANY /a handler=f line 3 php-attribute-route"}},
      {"#[Route(name: 'n', path: 'p')] function f() {}", {"ANY /p handler=f line 3 php-attribute-route"}},
      {"#[Route('/a', methods: 'GET')] function f() {}", {"ANY /a handler=f line 3 php-attribute-route"}},
      {"#[Route('/a', methods: ['FOO'])] function f() {}", {"ANY /a handler=f line 3 php-attribute-route"}},
      {"#[Route('/a', methods: [])] function f() {}", {"ANY /a handler=f line 3 php-attribute-route"}},
      {"#[Route('/a', methods: ['get', 'FOO', $m, 'GET'])] function f() {}",
       {"GET /a handler=f line 3 php-attribute-route", "GET /a handler=f line 3 php-attribute-route"}},
      {"#[\\Symfony\\Component\\Routing\\Attribute\\Route('')] function f() {}",
       {"ANY / handler=f line 3 php-attribute-route"}},
      {"#[Route('/a'), Route('/b')]\n#[Cache]\n#[Route('/c')] function f() {}",
       {"ANY /a handler=f line 3 php-attribute-route", "ANY /b handler=f line 3 php-attribute-route",
        "ANY /c handler=f line 5 php-attribute-route"}},
      {"#[Route(['en' => '/about', 'fr' => '/a-propos'], path: '/x')] function f() {}", {}},
      {"#[Route(self::PATH)] function f() {}", {}},
      {"#[Route] function f() {}", {}},
      {"#[Route(name: 'only')] function f() {}", {}},
      {"#[MyRoute('/x')] function f() {}", {}},
      {"#[Get('/x')] function f() {}", {}},
      {"#[route('/x')] function f() {}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Snippet snippet =
        parse_snippet(base::Language::Php, std::string("<?php\nclass C {\n") + c.code + "\n}\n");
    base::FileRecord record;
    for (const TSNode method : nodes_of_kind(snippet.root(), "method_declaration")) {
      // The last argument is the length of "name".
      const TSNode name = ts_node_child_by_field_name(method, "name", 4);
      // The method's own name is passed as the handler, which is why every expectation says
      // handler=f or handler=list.
      php_attribute_routes(method, snippet.source, std::string(node_text(name, snippet.source)), snippet.fields(), record);
    }
    EXPECT_EQ(describe_all(record.endpoints), c.endpoints);
  }
}

TEST(EndpointsPhpTest, WholeFileInWalkOrder) {
  const std::string text =
      "<?php\n"
      "use Illuminate\\Support\\Facades\\Route;\n"
      "\n"
      "Route::get('/', [HomeController::class, 'index']);\n"
      "\\Route::get('/skipped', 'X@y');\n"
      "$router->post('/hooks', 'HookController@handle');\n"
      "\n"
      "#[Route('/api')]\n"
      "class UserController {\n"
      "    #[Route('/users', methods: ['GET', 'HEAD'])]\n"
      "    public function list() {\n"
      "        Route::get('inner', 'I@i');\n"
      "    }\n"
      "    public function helper() {}\n"
      "}\n";
  EXPECT_EQ(extracted_endpoints(base::Language::Php, "./routes/web.php", text),
            (std::vector<std::string>{
                "GET / handler=HomeController@index line 4 php-route",
                "POST /hooks handler=HookController@handle line 6 php-route",
                "GET /users handler=list line 10 php-attribute-route",
                "HEAD /users handler=list line 10 php-attribute-route",
                "GET /inner handler=I@i line 12 php-route",
            }));
}

}  // namespace tolvar::core
