/*
 * Checks Python extraction. Symbols and doc comments go through expect_descriptions tables;
 * imports, uses and endpoints come from single snippets. string_literal_text is tested directly on
 * the first expression of snippets parsed with parse_snippet.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/extract/extract.h"
#include "core/extract/extract_fixture.h"
#include "core/syntax/nodes.h"
#include "core/endpoints/endpoint_snippets.h"

namespace tolvar::core {

// Any def below a class is a method, even inside another method (helper). A class inside a
// function makes only its own defs methods, so after and last are functions again. Decorated
// definitions sit at def or async, not at the decorator: handler is at 3:1 and Point at 6:1.
TEST(ExtractPythonTest, SymbolsAndTheClassFlag) {
  expect_descriptions(
      base::Language::Python, describe_symbols,
      {
          {"methods and functions inside them", "class Shop:\n    def open(self):\n        def helper(): pass\n",
           "class Shop 1:1\nmethod open 2:5\nmethod helper 3:9\n"},
          {"nested function of a top-level function", "def outer():\n    def inner(): pass\n",
           "function outer 1:1\nfunction inner 2:5\n"},
          {"class inside a function, then back to functions",
           "def make():\n    class Local:\n        def m(self): pass\n    def after(): pass\ndef last(): pass\n",
           "function make 1:1\nclass Local 2:5\nmethod m 3:9\nfunction after 4:5\nfunction last 5:1\n"},
          {"decorated definitions start at def, async included",
           "@app.get('/x')\n@cache\nasync def handler():\n    pass\n@dataclass\nclass Point:\n    x: int\n",
           "function handler 3:1\nclass Point 6:1\n"},
          {"lambdas are not definitions", "square = lambda x: x * x\n", ""},
      });
}

// The comment must be on the line directly above def, so decorators in between cut it off, while
// one between the decorator and def counts. Docstrings are never taken.
TEST(ExtractPythonTest, DocComments) {
  expect_descriptions(
      base::Language::Python, describe_docs,
      {
          {"comment above the decorators does not reach the function",
           "# routes\n@app.get('/x')\ndef handler(): pass\n", "handler: -\n"},
          {"comment between decorator and def does", "@app.get('/x')\n# the handler\ndef handler(): pass\n",
           "handler: # the handler\n"},
          {"a docstring is no comment", "def f():\n    \"\"\"Docs.\"\"\"\n    def g(): pass\n", "f: -\ng: -\n"},
          {"indented comment above a method", "class A:\n    # opens\n    def open(self): pass\n",
           "A: -\nopen: # opens\n"},
      });
}

// One entry per statement: "import os, sys" gives only os, an alias stays in the text ("numpy as
// np"), a from-import gives its module with any leading dots, and an import inside a function
// counts.
TEST(ExtractPythonTest, Imports) {
  const base::FileRecord record = extract_snippet(base::Language::Python,
                                            "import os, sys\n"
                                            "import numpy as np\n"
                                            "import a.b.c\n"
                                            "from django.urls import path\n"
                                            "from ..models import User\n"
                                            "from . import views\n"
                                            "def f():\n    import json\n");
  EXPECT_EQ(describe_imports(record), "os\nnumpy as np\na.b.c\ndjango.urls\n..models\n.\njson\n");
}

TEST(ExtractPythonTest, Uses) {
  const base::FileRecord record = extract_snippet(base::Language::Python,
                                            "urlpatterns = [\n"
                                            "    path('users/', views.users),\n"
                                            "]\n"
                                            "print(len(items))\n"
                                            "os.path.join('a')\n"
                                            "Model()\n"
                                            "factory()()\n");
  EXPECT_EQ(describe_uses(record), "call path 2\ncall print 4\ncall len 4\ncall Model 6\ncall factory 7\n");
}

// A decorator's method name becomes the HTTP method, with the decorated function as handler at the
// decorator's line; the nested one is found too. urlpatterns entries, including those added with
// +=, are ANY with the full handler text. 'c/' gains a leading slash, '^d$' is kept as it is, and
// the empty raw string becomes "/". Unlike JavaScript route calls, path and url stay as uses.
TEST(ExtractPythonTest, RouteDecoratorsAndUrlPatterns) {
  const base::FileRecord record = extract_snippet(base::Language::Python,
                                            "@app.get('/a')\n"
                                            "def a():\n"
                                            "    @router.post('/nested')\n"
                                            "    def b(): pass\n"
                                            "urlpatterns = [path('c/', views.c), url('^d$', views.d)]\n"
                                            "urlpatterns += [url(r'', views.home)]\n");
  EXPECT_EQ(describe_endpoints(record),
            "GET /a a 1 python-decorator\n"
            "POST /nested b 3 python-decorator\n"
            "ANY /c/ views.c 5 python-urlpatterns\n"
            "ANY ^d$ views.d 5 python-urlpatterns\n"
            "ANY / views.home 6 python-urlpatterns\n");
  EXPECT_EQ(describe_uses(record), "call path 5\ncall url 5\ncall url 6\n");
}

// f"{x}" gives "{x}" while f"{x}/a" gives "/a"; an empty triple-quoted string gives "" and invalid
// UTF-8 gives "".
TEST(ExtractPythonTest, StringLiteralText) {
  struct Case {
    const char* source;  // one expression statement
    const char* expected;
  };
  // the prefix belongs to the delimiter, never to the content
  const Case cases[] = {
      {"'plain'", "plain"}, {"''", ""},        {"r''", ""},         {"\"\"\"\"\"\"", ""},
      {"rb\"x\"", "x"},     {"f\"{x}\"", "{x}"}, {"f\"{x}/a\"", "/a"}, {"'\xFF'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Snippet snippet = parse_snippet(base::Language::Python, c.source);
    // root, then its first statement, then that statement's first named child, which is the
    // string.
    const TSNode literal = ts_node_named_child(ts_node_named_child(snippet.root(), 0), 0);
    EXPECT_EQ(string_literal_text(literal, snippet.source), c.expected);
  }
}

}  // namespace tolvar::core
