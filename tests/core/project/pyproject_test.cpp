/*
 * Tests the pyproject reader. requirement_name is checked on single requirement strings, and
 * parse_pyproject on TOML text covering the [project] table, the Poetry tables and how the two
 * merge. Other cases check refusal of invalid or deeply nested documents, and read_pyproject on
 * real files. As with the JSON manifests, each tag must equal heuristic_tag(label,
 * "pyproject-dependency").
 */
#include "core/project/pyproject.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

namespace {

std::vector<std::string> labels(const std::vector<base::Tag>& tags) {
  std::vector<std::string> result;
  for (const base::Tag& tag : tags) result.push_back(tag.label);
  return result;
}

// Builds the long dotted keys, headers and nested inline tables the depth cases need.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

}  // namespace

// The name is the leading run of letters, digits, dots, hyphens and underscores. The first other
// byte ends it: a bracket, space, parenthesis, comparison sign, semicolon, "@" or "!". A leading
// blank therefore gives "". A byte above 0x7F also ends the name, so "caf\xC3\xA9" gives "caf".
TEST(PyprojectTest, RequirementName) {
  const struct {
    const char* requirement;
    const char* name;
  } cases[] = {
      {"requests", "requests"},
      {"requests[socks]>=2.31", "requests"},
      {"Django (>=4.2)", "Django"},
      {"zope.interface~=6.0", "zope.interface"},
      {"typing_extensions; python_version < '3.11'", "typing_extensions"},
      {"pip @ https://example.org/pip.zip", "pip"},
      {"name@file:///x", "name"},
      {"a!=1,<2", "a"},
      {" leading-blank", ""},
      {"", ""},
      {"caf\xC3\xA9", "caf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requirement);
    EXPECT_EQ(requirement_name(c.requirement), c.name);
  }
}

// In the standard case, dependencies keep array order and lose extras, non-strings and repeats.
// Optional groups are then added in byte order of group name ("Docs" before "all" before "test"),
// a string-valued group is skipped, and this adds mkdocs and pytest. In the Poetry case, keys are
// sorted, lowercase "python" is dropped but "Python" and "" stay, and any value type counts. When
// both tables are present, project comes first, and Poetry fills a name or version only when the
// project key is absent, not when it has the wrong type.
TEST(PyprojectTest, ReadsProjectAndPoetryTables) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::vector<std::string> dependencies;
    std::vector<std::string> scripts;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"empty document", "", std::nullopt, std::nullopt, {}, {}, {}},
      {"build settings only", "[build-system]\nrequires = [\"setuptools\"]\n", std::nullopt, std::nullopt, {}, {}, {}},
      {"standard table",
       "[project]\nname = \"svc\"\nversion = \"0.1.0\"\n"
       "dependencies = [\"fastapi>=0.110\", \"SQLAlchemy[asyncio]\", 3, \"pydantic\", \"fastapi\"]\n"
       "[project.optional-dependencies]\ntest = [\"pytest\", \"pydantic\"]\nDocs = [\"mkdocs\"]\nall = \"everything\"\n"
       "[project.scripts]\nserve = \"svc:main\"\nMigrate = \"svc:migrate\"\n",
       "svc",
       "0.1.0",
       {"fastapi", "SQLAlchemy", "pydantic", "mkdocs", "pytest"},
       {"Migrate", "serve"},
       {"framework-fastapi", "orm-sqlalchemy", "validation-pydantic", "test-pytest"}},
      {"poetry table",
       "[tool.poetry]\nname = \"legacy\"\nversion = \"2.0\"\n"
       "[tool.poetry.dependencies]\npython = \"^3.9\"\nPython = \"*\"\ndjango = \"^4\"\n"
       "celery = { version = \"5\", extras = [\"redis\"] }\nrq = [{ version = \"1\" }, { version = \"2\" }]\n"
       "\"\" = \"1\"\n"
       "[tool.poetry.scripts]\nworker = \"legacy:run\"\n",
       "legacy",
       "2.0",
       {"", "Python", "celery", "django", "rq"},
       {"worker"},
       {"task-queue-celery", "framework-django", "task-queue-rq"}},
      {"both tables: project first, poetry keys after, no repeats",
       "[project]\nname = \"both\"\ndependencies = [\"flask\", \"alembic\"]\nscripts = { run = \"a:b\" }\n"
       "[tool.poetry]\nname = \"other\"\nversion = \"9\"\n"
       "[tool.poetry.dependencies]\nflask = \"*\"\nsanic = \"*\"\n"
       "[tool.poetry.scripts]\nrun = \"x\"\nlint = \"y\"\n",
       "both",
       "9",
       {"flask", "alembic", "sanic"},
       {"run", "lint"},
       {"framework-flask", "orm-alembic-migrations", "framework-sanic"}},
      {"a project name of the wrong kind does not fall back",
       "[project]\nname = 5\n[tool.poetry]\nname = \"p\"\nversion = \"1\"\n", std::nullopt, "1", {}, {}, {}},
      {"project as an array of tables counts as absent",
       "[[project]]\nname = \"a\"\n[tool.poetry]\nname = \"p\"\n[tool.poetry.dependencies]\nflask = \"*\"\n", "p",
       std::nullopt, {"flask"}, {}, {"framework-flask"}},
      {"values of the wrong kind",
       "tool = 1\n[project]\nversion = 2\ndependencies = \"flask\"\noptional-dependencies = [\"x\"]\n"
       "scripts = [\"run\"]\n",
       std::nullopt, std::nullopt, {}, {}, {}},
      {"poetry scripts count when project scripts are not a table",
       "[project]\nscripts = [\"a\"]\n[tool.poetry.scripts]\nb = \"m:b\"\n", std::nullopt, std::nullopt, {}, {"b"},
       {}},
      {"tags only for whole names, letter case folded for the lookup",
       "[project]\ndependencies = [\"Django\", \"djangorestframework\", \"django\", \"flask-login\","
       " \"tortoise_orm\", \"tortoise-orm\", \"peewee\", \"Starlette\", \"litestar\", \"tornado\", \"pyramid\"]\n",
       std::nullopt,
       std::nullopt,
       {"Django", "djangorestframework", "django", "flask-login", "tortoise_orm", "tortoise-orm", "peewee", "Starlette",
        "litestar", "tornado", "pyramid"},
       {},
       {"framework-django", "framework-drf", "orm-tortoise", "orm-peewee", "framework-starlette", "framework-litestar",
        "framework-tornado", "framework-pyramid"}},
      {"dotted keys and inline tables are tables",
       "project.name = \"dotted\"\nproject.dependencies = [\"rq\"]\ntool = { poetry = { version = \"3\" } }\n",
       "dotted", "3", {"rq"}, {}, {"task-queue-rq"}},
      {"byte-order mark is skipped", "\xEF\xBB\xBF[project]\nname = \"bom\"\n", "bom", std::nullopt, {}, {}, {}},
  };
  // Only the path argument is stored; every other field comes from the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<base::Manifest> manifest = parse_pyproject("svc/pyproject.toml", c.text);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->kind, base::ManifestKind::PythonProject);
    EXPECT_EQ(manifest->path, std::filesystem::path("svc/pyproject.toml"));
    EXPECT_EQ(manifest->name, c.name);
    EXPECT_EQ(manifest->version, c.version);
    EXPECT_EQ(manifest->dependencies, c.dependencies);
    EXPECT_EQ(manifest->scripts, c.scripts);
    EXPECT_EQ(labels(manifest->framework_tags), c.labels);
    for (const base::Tag& tag : manifest->framework_tags) EXPECT_EQ(tag, base::heuristic_tag(tag.label, "pyproject-dependency"));
  }
}

// A duplicate key and a table defined twice are TOML errors. The other cases push nesting depth
// through arrays, inline tables, dotted keys and table headers. The combined case refuses a header
// and a key of about 200 segments each, about 400 together.
TEST(PyprojectTest, InvalidDocumentsGiveNothing) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"syntax error", "[project\nname = \"x\"\n"},
      {"key defined twice", "[project]\nname = \"a\"\nname = \"b\"\n"},
      {"table defined twice", "[project]\nname = \"a\"\n[project]\nversion = \"1\"\n"},
      {"nested arrays", "a = " + std::string(100'000, '[') + std::string(100'000, ']') + "\n"},
      {"nested inline tables", "a = " + repeat("{b = ", 100'000) + "1" + std::string(100'000, '}') + "\n"},
      {"long dotted key", "a" + repeat(".b", 100'000) + " = 1\n"},
      {"long table header", "[a" + repeat(".b", 100'000) + "]\n"},
      {"header and dotted key together", "[a" + repeat(".b", 200) + "]\nc" + repeat(".d", 200) + " = 1\n"},
      {"long dotted key inside an inline table", "x = { y" + repeat(".z", 100'000) + " = 1 }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parse_pyproject("pyproject.toml", c.text));
  }
}

// Dots inside a string, a comment, float literals and a multi-line string body are not key
// separators. The document must still parse and version must still be read after them.
TEST(PyprojectTest, DotsOutsideKeysDoNotCountAgainstDepth) {
  const std::string text = "[project]\nname = \"a" + repeat(".", 1000) + "\"\n# " + repeat(".", 1000) +
                           "\nversion = '1.0'\nweights = [" + repeat("1.5, ", 1000) + "2.5]\n" +
                           "desc = \"\"\"\n" + repeat("a.b = 1\n", 1000) + "\"\"\"\n";
  std::optional<base::Manifest> manifest = parse_pyproject("pyproject.toml", text);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, "1.0");
}

// Text containing 0xFF is refused and a missing file gives nothing. A good file keeps the exact
// path it was read from.
TEST(PyprojectTest, UnreadableFilesGiveNothing) {
  testing::TempProject project({{"bad/pyproject.toml", "[project]\nname = \"\xFF\"\n"},
                                {"ok/pyproject.toml", "[project]\nname = \"ok\"\n"}});
  EXPECT_FALSE(read_pyproject(nullptr, project.path("bad/pyproject.toml")));
  EXPECT_FALSE(read_pyproject(nullptr, project.path("missing/pyproject.toml")));
  std::optional<base::Manifest> manifest = read_pyproject(nullptr, project.path("ok/pyproject.toml"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->path, project.path("ok/pyproject.toml"));
  EXPECT_EQ(manifest->name, "ok");
}

}  // namespace tolvar::core
