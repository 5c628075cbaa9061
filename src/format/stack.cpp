/*
 * Maps what a scan found to display labels through fixed tables: framework tag labels to one
 * framework per category, dependency names to well-known libraries grouped by category, and
 * endpoint source enumerators to a readable style. Each lookup function walks its table and
 * matches names exactly. Nothing here holds state beyond the tables themselves, and
 * library_categories builds its table once on first use.
 */
#include "format/stack.h"

#include <array>
#include <cstddef>
#include <vector>

#include "base/enum_names.h"

namespace tolvar::format {

namespace {

// One framework tag label, the category it claims and the name shown for it.
struct FrameworkRow {
  std::string_view tag_label;
  std::string_view category;
  std::string_view display;
};

// Later rows override earlier ones within a category.
constexpr std::array<FrameworkRow, 9> framework_rows = {{
    {"framework-nextjs", "Frontend framework", "Next.js"},
    {"framework-strapi", "Backend framework", "Strapi"},
    {"framework-django", "Backend framework", "Django"},
    {"framework-fastapi", "Backend framework", "FastAPI"},
    {"framework-flask", "Backend framework", "Flask"},
    {"framework-express", "Backend framework", "Express"},
    {"framework-nestjs", "Backend framework", "NestJS"},
    {"framework-laravel", "Backend framework", "Laravel"},
    {"framework-symfony", "Backend framework", "Symfony"},
}};

// A dependency name as matched and the label shown for it; several names may share a label, as
// "twig/twig" and "symfony/twig-bundle" both show "Twig".
struct Library {
  std::string_view dependency;
  std::string_view display;
};

struct LibraryCategory {
  std::string_view category;
  std::vector<Library> libraries;
};

// A function-local static, built once on the first call; every later call gets a reference to the
// same table.
const std::vector<LibraryCategory>& library_categories() {
  static const std::vector<LibraryCategory> categories = {
      {"i18n",
       {{"next-intl", "next-intl"},
        {"react-intl", "react-intl"},
        {"i18next", "i18next"},
        {"react-i18next", "react-i18next"},
        {"formatjs", "formatjs"}}},
      {"state management",
       {{"redux", "Redux"},
        {"@reduxjs/toolkit", "Redux Toolkit"},
        {"zustand", "Zustand"},
        {"jotai", "Jotai"},
        {"mobx", "MobX"},
        {"recoil", "Recoil"},
        {"valtio", "Valtio"}}},
      {"styling",
       {{"tailwindcss", "Tailwind CSS"},
        {"styled-components", "styled-components"},
        {"@emotion/react", "Emotion"},
        {"sass", "Sass"},
        {"postcss", "PostCSS"}}},
      {"data fetching",
       {{"swr", "SWR"},
        {"@tanstack/react-query", "TanStack Query"},
        {"react-query", "React Query"},
        {"@apollo/client", "Apollo Client"},
        {"urql", "urql"},
        {"axios", "axios"}}},
      {"forms",
       {{"react-hook-form", "react-hook-form"},
        {"formik", "Formik"},
        {"@hookform/resolvers", "react-hook-form resolvers"}}},
      {"validation",
       {{"zod", "Zod"}, {"yup", "Yup"}, {"joi", "Joi"}, {"valibot", "Valibot"}, {"pydantic", "Pydantic"}}},
      {"testing",
       {{"vitest", "Vitest"},
        {"jest", "Jest"},
        {"mocha", "Mocha"},
        {"pytest", "pytest"},
        {"playwright", "Playwright"},
        {"cypress", "Cypress"},
        {"phpunit/phpunit", "PHPUnit"},
        {"pestphp/pest", "Pest"}}},
      {"ORM / DB",
       {{"prisma", "Prisma"},
        {"@prisma/client", "Prisma client"},
        {"drizzle-orm", "Drizzle"},
        {"typeorm", "TypeORM"},
        {"sequelize", "Sequelize"},
        {"mongoose", "Mongoose"},
        {"sqlalchemy", "SQLAlchemy"},
        {"pg", "node-postgres"},
        {"pymysql", "PyMySQL"},
        {"doctrine/orm", "Doctrine"},
        {"illuminate/database", "Eloquent"}}},
      {"templating", {{"twig/twig", "Twig"}, {"symfony/twig-bundle", "Twig"}}},
      {"HTTP client", {{"guzzlehttp/guzzle", "Guzzle"}}},
      {"monorepo tooling", {{"turbo", "Turborepo"}, {"nx", "Nx"}, {"@nx/workspace", "Nx"}, {"lerna", "Lerna"}}},
      {"PDF / docs",
       {{"jspdf", "jsPDF"},
        {"html2canvas-pro", "html2canvas"},
        {"react-markdown", "react-markdown"},
        {"remark-gfm", "remark-gfm"}}},
      {"email", {{"nodemailer", "nodemailer"}}},
      {"date / time", {{"dayjs", "Day.js"}, {"date-fns", "date-fns"}, {"moment", "Moment.js"}, {"luxon", "Luxon"}}},
  };
  return categories;
}

// Position i labels the EndpointSource whose value is i, in the same order as
// endpoint_source_names; compilation stops if base::names_every_enumerator rejects the table.
constexpr std::array<std::string_view, 6> endpoint_style_labels = {
    "Python decorators (FastAPI/Flask)", "Django urlpatterns",       "JS member-calls (Express/Koa)",
    "Next.js App Router",                "PHP route calls (Laravel/Slim)", "PHP attributes (Symfony)"};
static_assert(base::names_every_enumerator<base::EndpointSource>(endpoint_style_labels));

}  // namespace

// Rows are visited in table order and each match assigns its category, so a later match overwrites
// an earlier one: labels {framework-django, framework-flask} give {"Backend framework": "Flask"}.
// Labels must carry the full "framework-" prefix, and an empty set gives an empty map.
std::map<std::string, std::string> framework_stack(const std::set<std::string>& labels) {
  std::map<std::string, std::string> stack;
  for (const FrameworkRow& row : framework_rows) {
    // The std::string temporary is needed because the set's default comparator does not take a
    // string_view.
    if (labels.contains(std::string(row.tag_label))) stack[std::string(row.category)] = std::string(row.display);
  }
  return stack;
}

// Each matching library adds its display label to a set, so names sharing a label collapse: {"nx",
// "@nx/workspace"} give {"monorepo tooling": {"Nx"}}. The map orders categories by bytes, so "HTTP
// client" and "ORM / DB" come before lowercase ones such as "email".
std::map<std::string, std::set<std::string>> library_choices(const std::set<std::string>& dependencies) {
  std::map<std::string, std::set<std::string>> choices;
  for (const LibraryCategory& category : library_categories()) {
    for (const Library& library : category.libraries) {
      if (dependencies.contains(std::string(library.dependency))) {
        choices[std::string(category.category)].insert(std::string(library.display));
      }
    }
  }
  return choices;
}

std::string_view endpoint_style_label(base::EndpointSource source) {
  // The source must be one of the six enumerators the table names, since its value is used
  // directly as the index.
  return endpoint_style_labels[static_cast<std::size_t>(source)];
}

}  // namespace tolvar::format
