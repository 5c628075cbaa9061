/*
 * Tests Dockerfile and compose name rules and Dockerfile parsing into stages, tags and instruction
 * fields. It also tests the exec/shell text helper and image base names. Last, it tests how a scan
 * collects container files: hidden ones are skipped unless ignore rules are off, and include and
 * exclude patterns are not applied. The dockerfile helper marks the test failed when no record
 * comes back, yet returns an empty record so later checks still run.
 */
#include "core/project/docker.h"

#include <gtest/gtest.h>

#include "core/project/compose.h"
#include "core/scanner/scanner.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace {

base::ContainerFile dockerfile(std::string_view text) {
  std::optional<base::ContainerFile> record = parse_dockerfile("Dockerfile", text);
  EXPECT_TRUE(record) << text;
  return record.value_or(base::ContainerFile{});
}

std::vector<std::string> labels(const std::vector<base::Tag>& tags) {
  std::vector<std::string> out;
  for (const base::Tag& tag : tags) out.push_back(tag.label);
  return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(DockerTest, NameRules) {
  struct Case {
    const char* name;
    bool dockerfile;
    bool compose;
  };
  // Dockerfile names match in any case, alone, with a dotted suffix or with a dotted prefix;
  // Dockerfile.md, dockerfile.txt, Containerfile.dev and mydockerfile do not match, while
  // dockerfile.yml does. Compose names need docker-compose or compose and a .yml or .yaml ending.
  // No name is both.
  const Case cases[] = {
      {"Dockerfile", true, false},           {"dockerfile", true, false},
      {"Containerfile", true, false},        {"Dockerfile.dev", true, false},
      {"dockerfile.prod.arm64", true, false}, {"api.Dockerfile", true, false},
      {"Dockerfile.md", false, false},       {"dockerfile.txt", false, false},
      {"notes.Dockerfile.markdown", false, false}, {"Containerfile.dev", false, false},
      {"mydockerfile", false, false},        {"dockerfile.yml", true, false},
      {"docker-compose.yml", false, true},   {"docker-compose.prod.yaml", false, true},
      {"compose.yaml", false, true},         {"COMPOSE.YML", false, true},
      {"compose.json", false, false},        {"my-compose.yml", false, false},
      {"docker-compose", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_dockerfile_name(c.name), c.dockerfile);
    EXPECT_EQ(is_compose_file_name(c.name), c.compose);
  }
}

TEST(DockerTest, LogicalLines) {
  struct Case {
    const char* text;
    Strings lines;
  };
  // A trailing backslash joins the next physical line with its indentation kept, so "RUN a " + "
  // b " + "  c" leaves five spaces before b and three before c. A blank or space-only line ends
  // the joined line. A # line inside a continuation is kept as text, and other # lines are
  // dropped.
  const Case cases[] = {
      {"FROM a\r\nRUN b\r\n", {"FROM a", "RUN b"}},
      {"RUN a \\\n    b \\\n  c\n", {"RUN a     b   c"}},
      {"# comment\n  # indented comment\nFROM x\n", {"FROM x"}},
      {"RUN a \\\n# not a comment here\nFROM x\n", {"RUN a # not a comment here", "FROM x"}},
      {"RUN a \\\n\nFROM x\n", {"RUN a ", "FROM x"}},
      {"RUN a \\\n   \n", {"RUN a "}},
      {"FROM x", {"FROM x"}},
      {"RUN a \\", {"RUN a "}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dockerfile_logical_lines(c.text), c.lines);
  }
}

TEST(DockerTest, StagesAndTags) {
  struct Case {
    const char* text;
    std::vector<base::DockerStage> stages;
    Strings tags;
  };
  // AS may be in any case but must be the third word with a name after it, and --platform is
  // skipped. A second FROM adds docker-multi-stage. Base tags appear once per name and only for
  // some images: the capitalized Distroless path, "-" and ${BASE} give none.
  const Case cases[] = {
      {"FROM node:20 as build\nFROM build\n",
       {{"node:20", "build"}, {"build", std::nullopt}},
       {"base-node", "docker-multi-stage"}},
      {"FROM --platform=linux/amd64 nginx:1.27-alpine AS web\n", {{"nginx:1.27-alpine", "web"}}, {"base-nginx"}},
      {"FROM gcr.io/distroless/python3\n", {{"gcr.io/distroless/python3", std::nullopt}}, {"base-distroless"}},
      {"FROM gcr.io/Distroless/python3\n", {{"gcr.io/Distroless/python3", std::nullopt}}, {}},
      {"FROM node\nFROM node:18\n", {{"node", std::nullopt}, {"node:18", std::nullopt}},
       {"base-node", "docker-multi-stage"}},
      {"FROM node AS\n", {{"node", std::nullopt}}, {"base-node"}},
      {"FROM node x AS y\n", {{"node", std::nullopt}}, {"base-node"}},
      {"from python:3.12\n", {{"python:3.12", std::nullopt}}, {"base-python"}},
      {"FROM \\\n    mcr.microsoft.com/dotnet/sdk:8.0\n", {{"mcr.microsoft.com/dotnet/sdk:8.0", std::nullopt}},
       {"base-dotnet"}},
      {"FROM - AS x\n", {{"-", "x"}}, {}},
      {"FROM ${BASE}\n", {{"${BASE}", std::nullopt}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const base::ContainerFile record = dockerfile(c.text);
    EXPECT_EQ(record.stages, c.stages);
    EXPECT_EQ(labels(record.tags), c.tags);
  }
}

TEST(DockerTest, FilesWithoutStageGiveNoRecord) {
  for (const char* text : {"", "# only\n\nARG A=1\nENV B=2\n", "FROM --platform=x\n", "FROM\n",
                           "\xEF\xBB\xBF" "FROM node\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_dockerfile("Dockerfile", text));
  }
}

TEST(DockerTest, Instructions) {
  const base::ContainerFile record = dockerfile(
      "ARG NODE_VERSION=20\n"
      "FROM node:${NODE_VERSION}\n"
      "USER app:app\n"
      "EXPOSE 80 443/tcp 80\n"
      "EXPOSE 443/tcp\n"
      "ENV PATH /usr/local/bin:$PATH\n"
      "ENV JAVA_OPTS -Dfile.encoding=UTF-8\n"
      "ENV A=1 B=\"two words\" =x C\n"
      "ARG A=1 B=2\n"
      "ARG X\tY=1\n"
      "VOLUME [\"/data\", \"/logs\"]\n"
      "VOLUME /data /cache\n"
      "VOLUME [\"\"]\n"
      "WORKDIR /srv/app\n"
      "CMD [\"node\", \"server.js\"]\n"
      "CMD [\"echo\", 42]\n"
      "ENTRYPOINT  npm   run start\n"
      "FROM nginx\n"
      "workdir /usr/share/nginx\n");
  // Repeated ports and volumes are kept once, in first-seen order.
  EXPECT_EQ(record.exposed_ports, (Strings{"80", "443/tcp"}));
  // "ENV key value" yields the key. Once a token holds =, only tokens with = count, so JAVA_OPTS,
  // =x and C drop out and -Dfile.encoding stays.
  EXPECT_EQ(record.env_keys, (Strings{"PATH", "-Dfile.encoding", "A", "B"}));
  // ARG keeps only its first name and splits on spaces, not tabs, so X\tY stays one name.
  EXPECT_EQ(record.build_args, (Strings{"NODE_VERSION", "A", "X\tY"}));
  EXPECT_EQ(record.volumes, (Strings{"/data", "/logs", "/cache"}));
  EXPECT_EQ(record.user, "app:app");
  // The last WORKDIR and CMD win, across stages and in lower case, and non-string exec elements
  // are dropped, leaving "echo".
  EXPECT_EQ(record.workdir, "/usr/share/nginx");
  EXPECT_EQ(record.cmd, "echo");
  EXPECT_EQ(record.entrypoint, "npm run start");
}

TEST(DockerTest, ExecForms) {
  struct Case {
    const char* argument;
    const char* text;
  };
  // A JSON array of strings is joined with single spaces, with escapes decoded, and shell form
  // collapses runs of spaces. Anything else comes back unchanged: empty or number-only arrays,
  // unclosed text and objects.
  const Case cases[] = {
      {"[\"npm\", \"run\", \"start\"]", "npm run start"},
      {"npm  run   start", "npm run start"},
      {"[]", "[]"},
      {"[1, 2]", "[1, 2]"},
      {"[\"a\\\"b\"]", "a\"b"},
      {"[\"unclosed\"", "[\"unclosed\""},
      {"{\"a\": 1}", "{\"a\": 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(exec_or_shell_text(c.argument), c.text);
  }
}

TEST(DockerTest, ImageBaseName) {
  struct Case {
    const char* reference;
    const char* name;
  };
  // Registry, port, path, tag and digest are stripped and the rest lower-cased; a variable is only
  // lower-cased.
  const Case cases[] = {
      {"registry.example.com/library/Node:20-alpine@sha256:abc", "node"},
      {"mcr.microsoft.com/dotnet/sdk:8.0", "sdk"},
      {"registry.example.com:5000/team/app:1.2", "app"},
      {"${IMAGE}", "${image}"},
      {"postgres", "postgres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(image_base_name(c.reference), c.name);
  }
}

TEST(DockerTest, ScanFindsContainerFilesButNotHiddenOnes) {
  testing::TempProject project({{"Dockerfile", "FROM node\n"},
                                {"deploy/api.Dockerfile", "FROM python\n"},
                                {".hidden/Dockerfile", "FROM rust\n"},
                                {"README.md", "FROM node\n"},
                                {"notes/Dockerfile.md", "FROM node\n"}});
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  Strings found;
  for (const base::ContainerFile& file : result->docker) {
    found.push_back(file.path.lexically_relative(project.root()).generic_string());
  }
  // Sorted, since result order is not part of the check.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Strings{"Dockerfile", "deploy/api.Dockerfile"}));

  ScanOptions everything;
  // With ignore rules off, .hidden/Dockerfile is found as well, giving three.
  everything.respect_ignore = false;
  Scanner unfiltered(everything);
  base::Result<base::ScanResult, core::ScanError> all = scan_project(unfiltered, project.root());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->docker.size(), 3u);
}

TEST(DockerTest, ScanIgnoresIncludeAndExcludeForContainerFiles) {
  testing::TempProject project({{"src/a.ts", "let a = 1\n"}, {"ops/Dockerfile", "FROM alpine\n"}});
  ScanOptions options;
  // The include pattern leaves ops out and the exclude names it, yet its Dockerfile is still found
  // and tagged.
  options.includes = {"src/**"};
  options.excludes = {"ops"};
  Scanner scanner(options);
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->docker.size(), 1u);
  EXPECT_EQ(labels(result->docker[0].tags), (Strings{"base-alpine"}));
}

}  // namespace tolvar::core
