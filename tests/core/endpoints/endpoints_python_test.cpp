/*
 * Checks the Python endpoint rules: route decorators, Django-style path, re_path and url calls,
 * and a whole FastAPI and Django file run through parse_and_extract. The decorator rule is applied
 * to each decorated_definition node, and the call rule to the first call node of a snippet.
 * Results are compared in describe's one-line form.
 */
#include <gtest/gtest.h>

#include "core/endpoints/endpoint_snippets.h"
#include "core/endpoints/endpoints.h"

namespace tolvar::core {

namespace {

// A snippet and the endpoints it should give, in order.
struct Case {
  const char* code;
  std::vector<std::string> endpoints;
};

}  // namespace

TEST(EndpointsPythonTest, DecoratorRoutes) {
  const Case cases[] = {
      {"@app.get('/x')\ndef show(): pass\n", {"GET /x handler=show line 1 python-decorator"}},
      {"@router.post(\"/x\")\nasync def create(): pass\n", {"POST /x handler=create line 1 python-decorator"}},
      {"@get('/x')\ndef f(): pass\n", {"GET /x handler=f line 1 python-decorator"}},
      {"@api.admin.DEL('/x/{id}')\ndef f(): pass\n", {"DELETE /x/{id} handler=f line 1 python-decorator"}},
      {"@app.api_route('/x')\n@app.any('/y')\ndef f(): pass\n", {"ANY /y handler=f line 2 python-decorator"}},
      {"\n\n@app.get('/a')\n@login_required\n@app.post('/b', status_code=201)\ndef f(): pass\n",
       {"GET /a handler=f line 3 python-decorator", "POST /b handler=f line 5 python-decorator"}},
      {"@app.get('/x')\nclass Resource: pass\n", {"GET /x no-handler line 1 python-decorator"}},
      {"@app.get('/a\\n')\ndef f(): pass\n", {"GET /a\\n handler=f line 1 python-decorator"}},
      {"@app.route('/x', methods=['GET'])\ndef f(): pass\n", {}},
      {"@app.get('')\ndef f(): pass\n", {}},
      {"@app.get('x')\ndef f(): pass\n", {}},
      {"@app.get(path='/x')\ndef f(): pass\n", {}},
      {"@app.get(PREFIX + '/x')\ndef f(): pass\n", {}},
      {"@app.get(  # the root\n    '/x')\ndef f(): pass\n", {}},
      {"@app.get\ndef f(): pass\n", {}},
      {"@routes[0]('/x')\ndef f(): pass\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Snippet snippet = parse_snippet(base::Language::Python, c.code);
    base::FileRecord record;
    for (const TSNode node : nodes_of_kind(snippet.root(), "decorated_definition")) {
      // Every decorator of the one decorated definition goes into the same record, in source
      // order.
      python_decorator_routes(node, snippet.source, snippet.fields(), record);
    }
    EXPECT_EQ(describe_all(record.endpoints), c.endpoints);
  }
}

// path adds a leading slash when there is none, and '' becomes /. re_path and url keep the pattern
// as written, without the r prefix or the quotes. The second argument is the handler text exactly
// as written. A call whose first argument is not a string literal gives nothing.
TEST(EndpointsPythonTest, DjangoUrlPatterns) {
  const Case cases[] = {
      {"path('users/', views.users)", {"ANY /users/ handler=views.users line 1 python-urlpatterns"}},
      {"path('users', v)", {"ANY /users handler=v line 1 python-urlpatterns"}},
      {"path('', views.home)", {"ANY / handler=views.home line 1 python-urlpatterns"}},
      {"path('/abs/', v)", {"ANY /abs/ handler=v line 1 python-urlpatterns"}},
      {"re_path(r'^users/(?P<id>\\d+)$', views.user)",
       {"ANY ^users/(?P<id>\\d+)$ handler=views.user line 1 python-urlpatterns"}},
      {"re_path(r'items/\\d+/', v)", {"ANY items/\\d+/ handler=v line 1 python-urlpatterns"}},
      {"re_path(r'tags/\\w+/', v)", {"ANY tags/\\w+/ handler=v line 1 python-urlpatterns"}},
      {"re_path(r'x/(?P<slug>[-a-z]+)/', v)", {"ANY x/(?P<slug>[-a-z]+)/ handler=v line 1 python-urlpatterns"}},
      {"url(r'^$', views.Home.as_view())", {"ANY ^$ handler=views.Home.as_view() line 1 python-urlpatterns"}},
      {"path('shop/', include('shop.urls'))",
       {"ANY /shop/ handler=include('shop.urls') line 1 python-urlpatterns"}},
      // the second argument is kept as written, whatever it is
      {"path('x/', view=views.x)", {"ANY /x/ handler=view=views.x line 1 python-urlpatterns"}},
      {"path('x/')", {"ANY /x/ no-handler line 1 python-urlpatterns"}},
      {"\npath(\n  'x/',\n  v)", {"ANY /x/ handler=v line 2 python-urlpatterns"}},
      {"path(route, v)", {}},
      {"path(name='x')", {}},
      {"path()", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Snippet snippet = parse_snippet(base::Language::Python, c.code);
    const std::vector<TSNode> calls = nodes_of_kind(snippet.root(), "call");
    ASSERT_FALSE(calls.empty());
    std::vector<base::Endpoint> found;
    // calls is in pre-order, so front() is the outer call: for path('shop/', include(...)) it is
    // path that is tested, not include.
    if (std::optional<base::Endpoint> endpoint = python_route_from_call(calls.front(), snippet.source, snippet.fields())) {
      found.push_back(*endpoint);
    }
    EXPECT_EQ(describe_all(found), c.endpoints);
  }
}

// In walk order, both the decorator nested in read_item's body and the path call in its return
// statement count, so a path call gives an endpoint wherever it stands, not only inside
// urlpatterns. The qualified django.urls.path call is skipped.
TEST(EndpointsPythonTest, WholeFileInWalkOrder) {
  const std::string text =
      "from fastapi import FastAPI\n"
      "app = FastAPI()\n"
      "\n"
      "@app.get('/items/{item_id}')\n"
      "async def read_item(item_id: int):\n"
      "    @app.post('/nested')\n"
      "    def inner(): pass\n"
      "    return path('inner/', inner)\n"
      "\n"
      "urlpatterns = [\n"
      "    path('users/', views.users),\n"
      "    django.urls.path('ignored/', views.x),\n"
      "    re_path(r'^old/$', views.old),\n"
      "    url(r'^legacy/', include('legacy.urls')),\n"
      "]\n";
  EXPECT_EQ(extracted_endpoints(base::Language::Python, "./api/main.py", text),
            (std::vector<std::string>{
                "GET /items/{item_id} handler=read_item line 4 python-decorator",
                "POST /nested handler=inner line 6 python-decorator",
                "ANY /inner/ handler=inner line 8 python-urlpatterns",
                "ANY /users/ handler=views.users line 11 python-urlpatterns",
                "ANY ^old/$ handler=views.old line 13 python-urlpatterns",
                "ANY ^legacy/ handler=include('legacy.urls') line 14 python-urlpatterns",
            }));
}

}  // namespace tolvar::core
