/*
 * Tests the stack summary helpers. framework_stack keeps one framework per category from a set of
 * tag labels. library_choices maps exact dependency names to display labels grouped by category,
 * and endpoint_style_label names each endpoint source. Results are std::map and std::set, so
 * expected values compare in byte order.
 */
#include "format/stack.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace tolvar::format {
namespace {

using Stack = std::map<std::string, std::string>;
using Choices = std::map<std::string, std::set<std::string>>;

// Within a category the stronger framework wins: NestJS over Express, Symfony over Laravel and
// Strapi, Flask over FastAPI. Backend and frontend frameworks fill separate categories.
// framework-react alone yields nothing, labels match case-sensitively, and an empty set gives an
// empty map.
TEST(StackTest, TheStrongestFrameworkOfACategoryWins) {
  struct Case {
    std::set<std::string> labels;
    Stack stack;
  };
  const Case cases[] = {
      {{"framework-express", "framework-nestjs"}, {{"Backend framework", "NestJS"}}},
      {{"framework-nextjs", "framework-django"},
       {{"Backend framework", "Django"}, {"Frontend framework", "Next.js"}}},
      {{"framework-strapi", "framework-symfony", "framework-laravel"}, {{"Backend framework", "Symfony"}}},
      {{"framework-fastapi", "framework-flask"}, {{"Backend framework", "Flask"}}},
      {{"framework-react"}, {}},
      {{"Framework-Nextjs"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.labels));
    EXPECT_EQ(framework_stack(c.labels), c.stack);
  }
}

// Matching is whole and exact, so "Zod" (case), "zod@3" (version), "@scope/zod" (scope) and
// "zodiac" (prefix) all miss. Two matches in one category share its set, as Prisma and Prisma
// client do. Names with no entry, such as react, add nothing.
TEST(StackTest, LibrariesMatchByWholeExactName) {
  struct Case {
    std::set<std::string> dependencies;
    Choices choices;
  };
  const Case cases[] = {
      {{"prisma", "@prisma/client"}, {{"ORM / DB", {"Prisma", "Prisma client"}}}},
      {{"twig/twig", "symfony/twig-bundle"}, {{"templating", {"Twig"}}}},
      {{"Zod", "zod@3", "@scope/zod", "zodiac"}, {}},
      {{"vitest", "pytest", "zod", "guzzlehttp/guzzle", "react"},
       {{"HTTP client", {"Guzzle"}}, {"testing", {"Vitest", "pytest"}}, {"validation", {"Zod"}}}},
      {{"nx", "@nx/workspace", "dayjs", "luxon"}, {{"date / time", {"Day.js", "Luxon"}}, {"monorepo tooling", {"Nx"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.dependencies));
    EXPECT_EQ(library_choices(c.dependencies), c.choices);
  }
}

// Category keys sort by bytes, so the capitalised "HTTP client", "ORM / DB" and "PDF / docs" come
// before every lowercase category.
TEST(StackTest, CategoriesComeOutInByteOrder) {
  const Choices choices = library_choices({"axios", "pg", "jspdf", "guzzlehttp/guzzle", "turbo", "zustand"});
  std::string order;
  for (const auto& [category, labels] : choices) order += category + ";";
  EXPECT_EQ(order, "HTTP client;ORM / DB;PDF / docs;data fetching;monorepo tooling;state management;");
}

TEST(StackTest, EndpointStyleLabels) {
  EXPECT_EQ(endpoint_style_label(base::EndpointSource::PythonDecorator), "Python decorators (FastAPI/Flask)");
  EXPECT_EQ(endpoint_style_label(base::EndpointSource::PythonUrlpatterns), "Django urlpatterns");
  EXPECT_EQ(endpoint_style_label(base::EndpointSource::JsMethodCall), "JS member-calls (Express/Koa)");
  EXPECT_EQ(endpoint_style_label(base::EndpointSource::NextjsRouteHandler), "Next.js App Router");
  EXPECT_EQ(endpoint_style_label(base::EndpointSource::PhpRoute), "PHP route calls (Laravel/Slim)");
  EXPECT_EQ(endpoint_style_label(base::EndpointSource::PhpAttributeRoute), "PHP attributes (Symfony)");
}

}  // namespace
}  // namespace tolvar::format
