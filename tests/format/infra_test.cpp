/*
 * Checks that render_infra frames the container summary as a document, and returns none when the
 * scan has no container files. The two helpers build one Dockerfile and one Compose file under the
 * same root. The cases compare the whole result for no file, a Dockerfile alone, and both kinds.
 */
#include "format/infra.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/model.h"

namespace tolvar::format {
namespace {

base::ContainerFile dockerfile() {
  base::ContainerFile file;
  file.kind = base::ContainerKind::Dockerfile;
  file.path = "/srv/repo/Dockerfile";
  file.stages = {{"node:20", std::nullopt}};
  return file;
}

base::ContainerFile compose_file() {
  base::ContainerFile file;
  file.kind = base::ContainerKind::Compose;
  file.path = "/srv/repo/docker-compose.yml";
  base::ComposeService api;
  api.name = "api";
  api.command = "run";
  api.networks = {"a", "b"};
  base::ComposeService db;
  // db has only an image, so the expected text gives it no detail line.
  db.name = "db";
  db.image = "postgres:16";
  file.services = {api, db};
  // This tag alone produces the Backing services line.
  file.tags = {base::heuristic_tag("service-postgres", "rule")};
  return file;
}

TEST(InfraTest, DocumentFramesTheContainerSummary) {
  // The summary's kinds label fills the parentheses that close this opening paragraph.
  const std::string head = "# Tolvar infrastructure\n\nCross-cutting container and orchestration configuration for the whole repository (";
  struct Case {
    const char* name;
    std::vector<base::ContainerFile> docker;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no container file", {}, std::nullopt},
      {"Dockerfiles only", {dockerfile()},
       head + "Docker).\n"
              "\n"
              "## Containerization\n"
              "- 1 Dockerfile(s)\n"
              "- Base images: node:20\n"},
      {"both kinds", {dockerfile(), compose_file()},
       head + "Docker + Docker Compose).\n"
              "\n"
              "## Containerization\n"
              "- 1 Dockerfile(s)\n"
              "- Base images: node:20\n"
              "- Docker Compose: 2 service(s) (api, db)\n"
              "  - api: command `run`; networks a, b\n"
              "- Backing services: postgres\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScanResult scan;
    scan.root = "/srv/repo";
    scan.docker = c.docker;
    EXPECT_EQ(render_infra(scan), c.expected);
  }
}

}  // namespace
}  // namespace tolvar::format
