/*
 * Checks PHP extraction through the fixture. Symbols use a case table via expect_descriptions; doc
 * comments, imports, uses and endpoints each come from a single snippet compared with its expected
 * description.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/extract/extract.h"
#include "core/extract/extract_fixture.h"

namespace tolvar::core {

// Functions in interfaces, traits, enums and classes are methods, as is one nested inside a trait
// method (inner). A position is the declaration's start, modifiers included: "interface Shape { "
// is 18 characters, so area is at 2:19, and Circle starts at final. In HTML, "<?php " is 6
// characters, putting page at 2:7. Closures and arrow functions give no symbol.
TEST(ExtractPhpTest, Symbols) {
  expect_descriptions(
      base::Language::Php, describe_symbols,
      {
          {"class, interface, trait and enum",
           "<?php\n"
           "interface Shape { public function area(): float; }\n"
           "trait Greets { function hello() { function inner() {} } }\n"
           "enum Suit: string { case A = 'a'; public function label() {} }\n"
           "final class Circle implements Shape { public function area(): float { return 1; } }\n"
           "function helper() {}\n",
           "interface Shape 2:1\nmethod area 2:19\ntrait Greets 3:1\nmethod hello 3:16\nmethod inner 3:35\n"
           "enum Suit 4:1\nmethod label 4:35\nclass Circle 5:1\nmethod area 5:39\nfunction helper 6:1\n"},
          {"PHP inside HTML", "<html>\n<?php function page() {} ?>\n</html>\n", "function page 2:7\n"},
          {"closures are not definitions", "<?php\n$f = function () {};\n$g = fn() => 1;\n", ""},
      });
}

TEST(ExtractPhpTest, DocComments) {
  const base::FileRecord record = extract_snippet(base::Language::Php,
                                            "<?php\n"
                                            "class A {\n"
                                            "    /** Lists. */\n"
                                            "    public function index() {}\n"
                                            "    # hash\n"
                                            "    public function show() {}\n"
                                            "}\n");
  EXPECT_EQ(describe_docs(record), "A: -\nindex: /** Lists. */\nshow: # hash\n");
}

// Each clause of a comma list is recorded separately with its alias dropped (C\D as E gives C\D),
// use function gives the function's name, and the grouped form gives nothing.
TEST(ExtractPhpTest, Imports) {
  const base::FileRecord record = extract_snippet(base::Language::Php,
                                            "<?php\n"
                                            "use App\\Models\\User;\n"
                                            "use A\\B, C\\D as E;\n"
                                            "use Single;\n"
                                            "use function App\\helper;\n"
                                            "use App\\{Grouped, Other};\n");
  EXPECT_EQ(describe_imports(record), "App\\Models\\User\nA\\B\nC\\D\nSingle\nApp\\helper\n");
}

// Only plain function calls and new with a class name count; the namespaced call, method call and
// static call give none, and new $class() gives none. A constructed class is named by its last
// segment (User), new Store counts without parentheses, and the line is that of new (9), not of $v
// or View.
TEST(ExtractPhpTest, Uses) {
  const base::FileRecord record = extract_snippet(base::Language::Php,
                                            "<?php\n"
                                            "helper();\n"
                                            "\\App\\helper();\n"
                                            "$x->run();\n"
                                            "Str::of('a');\n"
                                            "$u = new \\App\\Models\\User();\n"
                                            "$s = new Store;\n"
                                            "$v =\n  new\n    View();\n"
                                            "$d = new $class();\n");
  EXPECT_EQ(describe_uses(record), "call helper 2\nconstruct User 6\nconstruct Store 7\nconstruct View 9\n");
}

TEST(ExtractPhpTest, RouteCallsAndAttributes) {
  const base::FileRecord record = extract_snippet(base::Language::Php,
                                            "<?php\n"
                                            "Route::get('/a', [UserController::class, 'index']);\n"
                                            "$router->post('/b', $h);\n"
                                            "class C {\n"
                                            "    #[Route('/c', methods: ['GET', 'PUT'])]\n"
                                            "    public function show() {}\n"
                                            "}\n");
  EXPECT_EQ(describe_endpoints(record),
            "GET /a UserController@index 2 php-route\n"
            "POST /b - 3 php-route\n"
            "GET /c show 5 php-attribute-route\n"
            "PUT /c show 5 php-attribute-route\n");
}

}  // namespace tolvar::core
