/*
 * Tests the JSON manifest readers and the way the project scan collects manifests.
 * parse_package_json and parse_composer_json are given literal text, and each result is compared
 * field by field with an ExpectedManifest, including which framework tags appear and in what
 * order. One shared table of malformed inputs checks that both JSON parsers refuse anything that
 * is not exactly one JSON value. The other tests build throwaway trees with TempProject and run
 * scan_project through the local scan helper. They compare the root-relative manifest and schema
 * paths the scan returns, covering exact file names, globs, large files, symbolic links, ignore
 * files, and (on POSIX) a link or FIFO standing where a reader expects a regular file.
 */
#include "core/project/manifest.h"

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/project/compose.h"
#include "core/project/docker.h"
#include "core/project/pyproject.h"
#include "core/project/strapi.h"
#include "core/scanner/scanner.h"
#include "support/platform.h"
#include "support/temp_project.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

// Holds the fields a parsed Manifest is checked against. A case written as {} means no name, no
// version and empty lists. labels keeps only tag labels, because expect_manifest rebuilds each
// full Tag from its label.
struct ExpectedManifest {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::vector<std::string> dependencies;
  std::vector<std::string> scripts;
  std::vector<std::string> labels;
};

// Reduces tags to their labels so that tag order can be compared as a plain list of strings.
std::vector<std::string> labels(const std::vector<base::Tag>& tags) {
  std::vector<std::string> result;
  for (const base::Tag& tag : tags) result.push_back(tag.label);
  return result;
}

// Compares the plain fields and the label order, then requires every tag to equal
// heuristic_tag(label, rule). A case therefore names only labels, while the rest of each Tag must
// match what heuristic_tag builds for the caller's rule, such as "package-json-dependency".
void expect_manifest(const base::Manifest& actual, const ExpectedManifest& expected, std::string_view rule) {
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.version, expected.version);
  EXPECT_EQ(actual.dependencies, expected.dependencies);
  EXPECT_EQ(actual.scripts, expected.scripts);
  EXPECT_EQ(labels(actual.framework_tags), expected.labels);
  for (const base::Tag& tag : actual.framework_tags) {
    EXPECT_EQ(tag, base::heuristic_tag(tag.label, std::string(rule)));
  }
}

// what is passed to SCOPED_TRACE, so a failure report names the case that failed.
struct ManifestCase {
  const char* what;
  const char* text;
  ExpectedManifest expected;
};

// lexically_relative works on the path text alone and never touches the disk. generic_string uses
// forward slashes, so the expected strings hold on Windows too.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> result;
  for (const fs::path& path : paths) result.push_back(path.lexically_relative(root).generic_string());
  return result;
}

// Gives manifest paths relative to the scan root, in the order the scan stored them.
std::vector<std::string> manifest_paths(const base::ScanResult& result) {
  std::vector<fs::path> paths;
  for (const base::Manifest& manifest : result.manifests) paths.push_back(manifest.path);
  return relative(paths, result.root);
}

// Does the same for Strapi schema paths, which the scan keeps in a separate list.
std::vector<std::string> schema_paths(const base::ScanResult& result) {
  std::vector<fs::path> paths;
  for (const base::StrapiSchema& schema : result.strapi_schemas) paths.push_back(schema.path);
  return relative(paths, result.root);
}

// EXPECT_TRUE records a failed scan but lets the test go on. The empty ScanResult returned in that
// case makes the later path checks fail, rather than dereferencing an empty result.
base::ScanResult scan(const fs::path& root, ScanOptions options = {}) {
  Scanner scanner(std::move(options));
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, root);
  EXPECT_TRUE(result);
  return result ? std::move(*result) : base::ScanResult{};
}

}  // namespace

// The first case traces the ordering rules. Sections are read in the order dependencies,
// devDependencies, peerDependencies, and each is sorted by key in byte order. This gives axios,
// react, then @types/node, vite, then zod, and the later copies of react are dropped. Scripts sort
// the same way, so "Dev" comes before "build". The name " web " is kept untrimmed. Later cases
// show that only lowercase "react" is tagged, and that a label appears once, at the first
// dependency that gives it. "@angular/" matches a slash prefix, but "@vue", "expressive", "nextra"
// and "@prisma/engines" get no tag.
TEST(ManifestTest, ReadsPackageJson) {
  const ManifestCase cases[] = {
      {"fields, sections in order, duplicates at their first place",
       R"({"version": "1.0.0", "name": " web ",
           "peerDependencies": {"react": "*", "zod": "*"},
           "devDependencies": {"vite": "5", "react": "18", "@types/node": "20"},
           "dependencies": {"react": "18", "axios": "1"},
           "scripts": {"test": "vitest", "build": "vite build", "Dev": "vite"}})",
       {" web ", "1.0.0", {"axios", "react", "@types/node", "vite", "zod"}, {"Dev", "build", "test"},
        {"framework-react"}}},
      {"empty object", "{}", {}},
      {"array at the top", R"([{"name": "x", "dependencies": {"react": "1"}}])", {}},
      {"number at the top", "42", {}},
      {"string at the top", R"("package")", {}},
      {"values of the wrong kind", R"({"name": 7, "version": {"major": 1}, "scripts": ["build"],
           "dependencies": ["react"], "devDependencies": {"vue": "3"}})",
       {std::nullopt, std::nullopt, {"vue"}, {}, {"framework-vue"}}},
      {"repeated key keeps the later object",
       R"({"dependencies": {"express": "4"}, "dependencies": {"fastify": "4"}})",
       {std::nullopt, std::nullopt, {"fastify"}, {}, {"framework-fastify"}}},
      {"empty strings", R"({"name": "", "version": "", "dependencies": {"": "1"}})", {"", "", {""}, {}, {}}},
      {"letter case is significant", R"({"dependencies": {"React": "1", "react": "1", "Next": "1"}})",
       {std::nullopt, std::nullopt, {"Next", "React", "react"}, {}, {"framework-react"}}},
      {"one label per framework, in dependency order",
       R"({"dependencies": {"react-dom": "1", "next-intl": "1", "next": "1", "@nestjs/core": "1",
           "@nestjs/common": "1", "i18next": "1"}})",
       {std::nullopt,
        std::nullopt,
        {"@nestjs/common", "@nestjs/core", "i18next", "next", "next-intl", "react-dom"},
        {},
        {"framework-nestjs", "i18n", "framework-nextjs", "framework-react"}}},
      {"prefixes keep their slash, exact names stay exact",
       R"({"dependencies": {"@vue": "1", "@angular/": "1", "expressive": "1", "@prisma/engines": "1",
           "nextra": "1", "@remix-run/node": "1", "@strapi/plugin-i18n": "1", "prisma": "1",
           "@sveltejs/kit": "1", "astro": "1", "tailwindcss": "1", "typeorm": "1", "drizzle-orm": "1",
           "mongoose": "1"}})",
       {std::nullopt,
        std::nullopt,
        {"@angular/", "@prisma/engines", "@remix-run/node", "@strapi/plugin-i18n", "@sveltejs/kit", "@vue", "astro",
         "drizzle-orm", "expressive", "mongoose", "nextra", "prisma", "tailwindcss", "typeorm"},
        {},
        {"framework-angular", "framework-remix", "framework-strapi", "framework-svelte", "framework-astro",
         "orm-drizzle", "orm-mongoose", "orm-prisma", "styling-tailwind", "orm-typeorm"}}},
  };
  // Every case here, including JSON whose top level is not an object, must yield a manifest. A
  // non-object top or a field of the wrong type just leaves fields empty. Only text that is not
  // valid JSON gives nothing.
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<base::Manifest> manifest = parse_package_json("app/package.json", c.text);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->kind, base::ManifestKind::NodePackage);
    // The path passed in is stored as given; the parser never reads it.
    EXPECT_EQ(manifest->path, fs::path("app/package.json"));
    expect_manifest(*manifest, c.expected, "package-json-dependency");
  }
}

// The platform entries "php" and "ext-json" are dropped, but "PHP" and "Ext-mbstring" are kept, so
// that filter matches letter case exactly, while the tag lookup ignores case. require comes before
// require-dev whatever their order in the text, and each section is sorted. Tags follow dependency
// order, one per label: "Symfony/Yaml" and "symfony/console" give a single framework-symfony.
// "laravel/tinker" and "phpstan/phpstan" give no tag.
TEST(ManifestTest, ReadsComposerJson) {
  const ManifestCase cases[] = {
      {"platform requirements dropped, tags in dependency order",
       R"({"name": "acme/shop", "version": "2.0",
           "require": {"php": ">=8.1", "ext-json": "*", "laravel/framework": "^10", "illuminate/database": "^10"},
           "scripts": {"test": "phpunit"}})",
       {"acme/shop", "2.0", {"illuminate/database", "laravel/framework"}, {"test"},
        {"orm-eloquent", "framework-laravel"}}},
      {"require-dev follows require, duplicates dropped",
       R"({"require-dev": {"phpunit/phpunit": "10", "twig/twig": "3"}, "require": {"twig/twig": "3"}})",
       {std::nullopt, std::nullopt, {"twig/twig", "phpunit/phpunit"}, {}, {"templating-twig", "test-phpunit"}}},
      {"lookup ignores case, the list keeps it",
       R"({"require": {"Laravel/Framework": "*", "PHP": "*", "Ext-mbstring": "*", "phpstan/phpstan": "*",
           "doctrine/orm": "*"}})",
       {std::nullopt,
        std::nullopt,
        {"Ext-mbstring", "Laravel/Framework", "PHP", "doctrine/orm", "phpstan/phpstan"},
        {},
        {"framework-laravel", "orm-doctrine"}}},
      {"vendor prefixes",
       R"({"require": {"symfony/console": "*", "yiisoft/yii2": "*", "drupal/core": "*", "laravel/tinker": "*",
           "Symfony/Yaml": "*", "slim/slim": "*", "laminas/laminas-mvc": "*", "cakephp/cakephp": "*",
           "guzzlehttp/guzzle": "*", "pestphp/pest": "*"}})",
       {std::nullopt,
        std::nullopt,
        {"Symfony/Yaml", "cakephp/cakephp", "drupal/core", "guzzlehttp/guzzle", "laminas/laminas-mvc",
         "laravel/tinker", "pestphp/pest", "slim/slim", "symfony/console", "yiisoft/yii2"},
        {},
        {"framework-symfony", "framework-cakephp", "framework-drupal", "http-guzzle", "framework-laminas",
         "test-pest", "framework-slim", "framework-yii"}}},
      {"top level not an object", "[]", {}},
  };
  // Same checks as for package.json, under the "composer-dependency" rule.
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<base::Manifest> manifest = parse_composer_json("composer.json", c.text);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->kind, base::ManifestKind::PhpComposer);
    expect_manifest(*manifest, c.expected, "composer-dependency");
  }
}

// Runs both JSON parsers over one table, so they must agree on what counts as a single JSON value.
// A byte-order mark, comments, trailing bytes and a number beyond double range are all refused.
// Surrounding whitespace and brackets inside strings are accepted.
TEST(ManifestTest, RefusesTextThatIsNotOneJsonValue) {
  // 100 nested levels must parse and 100,000 must be refused. The exact depth limit lies between
  // them and is not pinned here.
  const std::string deep_but_fine = std::string(100, '[') + std::string(100, ']');
  const std::string too_deep = std::string(100'000, '[') + std::string(100'000, ']');
  // text is a std::string so that cases can hold embedded NUL bytes, built with an explicit
  // length, and the generated deep strings. A char pointer would end at the first NUL.
  const struct {
    const char* what;
    std::string text;
    bool parses;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"line comment", "// app\n{}", false},
      {"block comment", "{/* app */}", false},
      {"second value", "{} {}", false},
      {"trailing text", "{}\nx", false},
      {"trailing text after a NUL byte", std::string("{}\0{}", 5), false},
      {"NUL byte after the value", std::string("{}\n\0", 4), false},
      {"empty text", "", false},
      {"syntax error", R"({"name": "x",})", false},
      {"number out of range", "1e999", false},
      {"hostile nesting", too_deep, false},
      {"nested but sane", deep_but_fine, true},
      {"blanks, tabs and line ends around the value", "\r\n\t {\"name\": \"x\"} \r\n", true},
      {"brackets inside strings do not count", R"({"name": ")" + std::string(1000, '[') + R"("})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_package_json("package.json", c.text).has_value(), c.parses);
    EXPECT_EQ(parse_composer_json("composer.json", c.text).has_value(), c.parses);
  }
}

// A null directory means the file is read by its path. Text containing the byte 0xFF, which never
// occurs in UTF-8, a missing file, and a directory given as the file all give nothing.
TEST(ManifestTest, UnreadableFilesGiveNothing) {
  testing::TempProject project({{"bad/package.json", "{\"name\": \"\xFF\"}"}});
  EXPECT_FALSE(read_package_json(nullptr, project.path("bad/package.json")));
  EXPECT_FALSE(read_package_json(nullptr, project.path("missing/package.json")));
  EXPECT_FALSE(read_composer_json(nullptr, project.path("bad")));
}

// Only the exact names package.json, composer.json and pyproject.toml, found as regular files,
// become manifests. Package.json, package.json.bak and a directory named package.json are passed
// over, while web-admin and node_modules are still scanned. The broken files fail to parse and
// drop out quietly, and the scan itself still succeeds. tools/schema.json is not a content type,
// so only the cms schema is kept.
TEST(ManifestTest, ScanCollectsManifestsAndSchemasByExactName) {
  testing::TempProject project({
      {"package.json", R"({"name": "root", "workspaces": ["web"]})"},
      {"web/package.json", R"({"name": "web", "dependencies": {"next": "14"}})"},
      {"web-admin/package.json", R"({"name": "admin"})"},
      {"api/composer.json", R"({"require": {"laravel/framework": "^10"}})"},
      {"api/package.json", R"({"name": "api-assets"})"},
      {"svc/pyproject.toml", "[project]\nname = \"svc\"\ndependencies = [\"fastapi>=0.100\"]\n"},
      {"legacy/pyproject.toml", "[tool.poetry]\nname = \"legacy\"\n[tool.poetry.dependencies]\npython = \"^3.9\"\n"},
      {"cms/src/api/article/content-types/article/schema.json",
       R"({"kind": "collectionType", "info": {"singularName": "article"}})"},
      {"tools/schema.json", R"({"$schema": "https://json-schema.org/draft/2020-12/schema", "type": "object"})"},
      {"node_modules/left-pad/package.json", R"({"name": "left-pad"})"},
      {"broken/package.json", "\xEF\xBB\xBF{\"name\": \"broken\"}"},
      {"broken/composer.json", "{ // note\n}"},
      {"broken/pyproject.toml", "[project]\nname = \"a\"\nname = \"b\"\n"},
      {"case/Package.json", "{}"},
      {"case/package.json.bak", "{}"},
      {"folder/package.json/index.js", "module.exports = {}\n"},
  });
  const base::ScanResult result = scan(project.root());
  EXPECT_EQ(manifest_paths(result),
            (std::vector<std::string>{"api/composer.json", "api/package.json", "legacy/pyproject.toml",
                                      "node_modules/left-pad/package.json", "package.json", "svc/pyproject.toml",
                                      "web/package.json", "web-admin/package.json"}));
  EXPECT_EQ(schema_paths(result),
            (std::vector<std::string>{"cms/src/api/article/content-types/article/schema.json"}));
  ASSERT_EQ(result.manifests.size(), 8u);
  // Stored manifest paths are the scan root joined with the relative path, not the relative path
  // alone.
  EXPECT_EQ(result.manifests[4].path, project.root() / "package.json");
  EXPECT_EQ(result.manifests[0].kind, base::ManifestKind::PhpComposer);
  EXPECT_EQ(labels(result.manifests[0].framework_tags), (std::vector<std::string>{"framework-laravel"}));
  EXPECT_EQ(result.manifests[2].kind, base::ManifestKind::PythonProject);
  EXPECT_EQ(result.manifests[2].name, "legacy");
  EXPECT_EQ(labels(result.manifests[5].framework_tags), (std::vector<std::string>{"framework-fastapi"}));
  EXPECT_EQ(labels(result.manifests[6].framework_tags), (std::vector<std::string>{"framework-nextjs"}));
}

// The include and exclude globs would leave out every manifest here, and big/package.json is over
// 2,100,000 bytes, yet all of them are still read. src/app.ts matches the include but is not a
// manifest.
TEST(ManifestTest, GlobsAndTheSizeLimitDoNotApplyToManifests) {
  testing::TempProject project({
      {"src/app.ts", "export const a = 1\n"},
      {"web/package.json", R"({"name": "web"})"},
      {"big/package.json", R"({"name": "big", "description": ")" + std::string(2'100'000, 'x') + R"("})"},
      {"cms/schema.json", R"({"kind": "singleType"})"},
  });
  ScanOptions options;
  options.includes = {"src/**"};
  options.excludes = {"web/**", "cms/**", "big/**"};
  const base::ScanResult result = scan(project.root(), options);
  EXPECT_EQ(manifest_paths(result), (std::vector<std::string>{"big/package.json", "web/package.json"}));
  EXPECT_EQ(schema_paths(result), (std::vector<std::string>{"cms/schema.json"}));
}

// linked/package.json is a link to a file whose own name is not a manifest name, and dirlink
// points at the real directory. Only real/package.json may appear: it must not come through the
// file link, nor a second time through the directory link.
TEST(ManifestTest, LinksNamedLikeManifestsAreNotRead) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"real/manifest.json", R"({"name": "real"})"}});
  std::error_code error;
  fs::create_directories(project.path("linked"), error);
  fs::create_symlink(project.path("real/manifest.json"), project.path("linked/package.json"), error);
  ASSERT_FALSE(error) << error.message();
  fs::create_directory_symlink(project.path("real"), project.path("dirlink"), error);
  ASSERT_FALSE(error) << error.message();
  // Written after the links exist, so dirlink also leads to a package.json that must not be
  // collected.
  project.write("real/package.json", R"({"name": "real"})");
  const base::ScanResult result = scan(project.root());
  EXPECT_EQ(manifest_paths(result), (std::vector<std::string>{"real/package.json"}));
}

#ifndef _WIN32

// The walk saw a regular file; by the read a link or a FIFO stands there. Each
// reader passes it over at once, as it would a file that vanished.
TEST(ManifestTest, ReadersPassOverALinkOrAFifoSwappedIn) {
  // Holds a valid file for every reader. The check at the start of each loop pass proves that a
  // later refusal comes from the link or the FIFO, not from the file content.
  testing::TempProject outside({
      {"package.json", R"({"name": "secret"})"},
      {"composer.json", R"({"require": {"laravel/framework": "^10"}})"},
      {"pyproject.toml", "[project]\nname = \"secret\"\n"},
      {"schema.json", R"({"kind": "collectionType", "info": {"singularName": "secret"}})"},
      {"Dockerfile", "FROM node:20\n"},
      {"compose.yaml", "services:\n  web:\n    image: nginx\n"},
  });
  // Wraps each reader so that it returns only whether it produced a value, letting all six share
  // one loop.
  struct Reader {
    const char* name;
    std::function<bool(const base::Directory*, const fs::path&)> reads;
  };
  using Dir = const base::Directory*;
  const Reader readers[] = {
      {"package.json", [](Dir dir, const fs::path& path) { return read_package_json(dir, path).has_value(); }},
      {"composer.json", [](Dir dir, const fs::path& path) { return read_composer_json(dir, path).has_value(); }},
      {"pyproject.toml", [](Dir dir, const fs::path& path) { return read_pyproject(dir, path).has_value(); }},
      {"schema.json", [](Dir dir, const fs::path& path) { return read_strapi_schema(dir, path).has_value(); }},
      {"Dockerfile", [](Dir dir, const fs::path& path) { return read_dockerfile(dir, path).has_value(); }},
      {"compose.yaml", [](Dir dir, const fs::path& path) { return read_compose_file(dir, path).has_value(); }},
  };
  for (const Reader& reader : readers) {
    ASSERT_TRUE(reader.reads(nullptr, outside.path(reader.name)));
    testing::TempProject project;
    fs::create_directories(project.path("link"));
    fs::create_symlink(outside.path(reader.name), project.path("link/" + std::string(reader.name)));
    fs::create_directories(project.path("fifo"));
    const fs::path fifo = project.path("fifo/" + std::string(reader.name));
    // A FIFO has no writer yet, so any reader that opens it for reading without O_NONBLOCK would
    // block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // by the path, and through the directory the walk holds open
    for (const bool through : {false, true}) {
      SCOPED_TRACE(std::string(reader.name) + (through ? " through its directory" : " by its path"));
      // Both directories are opened fresh on each pass, and through decides whether the reader
      // gets the open handle or nullptr, meaning a read by path.
      base::Result<base::Directory, std::error_code> link_dir = base::Directory::open(project.path("link"));
      base::Result<base::Directory, std::error_code> fifo_dir = base::Directory::open(project.path("fifo"));
      ASSERT_TRUE(link_dir && fifo_dir);
      EXPECT_FALSE(reader.reads(through ? &*link_dir : nullptr, project.path("link/" + std::string(reader.name))));
      // a reader that waited on the FIFO would never come back: run it aside
      // and feed the FIFO an end when it has not answered in time
      auto answer = std::async(std::launch::async, [&] { return reader.reads(through ? &*fifo_dir : nullptr, fifo); });
      bool waited = false;
      // Every 10 seconds, opening the write end non-blocking and closing it gives a blocked reader
      // an end of file so it returns. The open fails while no reader has the FIFO open, so the
      // loop simply tries again. waited turns a hang into a failure message.
      while (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        waited = true;
      }
      EXPECT_FALSE(answer.get());
      EXPECT_FALSE(waited) << "the read waited on a FIFO";
    }
  }
}

#endif

// By default, a dot-named directory and a directory listed in .ignore are both skipped. With
// respect_ignore off, both come back, and the paths sort in byte order with ".config" first.
TEST(ManifestTest, HiddenAndIgnoredManifestsFollowRespectIgnore) {
  testing::TempProject project({
      {".ignore", "vendor/\n"},
      {"vendor/lib/package.json", R"({"name": "vendored"})"},
      {".config/package.json", R"({"name": "hidden"})"},
      {"app/package.json", R"({"name": "app"})"},
  });
  EXPECT_EQ(manifest_paths(scan(project.root())), (std::vector<std::string>{"app/package.json"}));
  ScanOptions everything;
  everything.respect_ignore = false;
  EXPECT_EQ(manifest_paths(scan(project.root(), everything)),
            (std::vector<std::string>{".config/package.json", "app/package.json", "vendor/lib/package.json"}));
}

}  // namespace tolvar::core
