/*
 * Checks what container_summary and container_list make of scanned Dockerfiles and Compose files.
 * Small helpers build a ContainerFile of either kind, or a bare named ComposeService. Each test
 * sets only the fields it needs, then compares the summary's kinds label and its lines with exact
 * text. The cases show the shape of the summary: no summary at all for no files, Dockerfile facts
 * merged across files into sorted, distinct sets, and Compose services kept in file order. They
 * also show one detail line per service that has settings, with Dockerfile lines placed ahead of
 * Compose lines whatever the input order.
 */
#include "format/container_summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::format {
namespace {

using Lines = std::vector<std::string>;

base::ContainerFile dockerfile(const std::string& path, const std::vector<std::string>& images) {
  base::ContainerFile file;
  file.kind = base::ContainerKind::Dockerfile;
  file.path = path;
  // Each image string becomes one stage with its second field empty, so the number of strings is
  // the stage count that decides the multi-stage wording.
  for (const std::string& image : images) file.stages.push_back({image, std::nullopt});
  return file;
}

base::ContainerFile compose(const std::string& path, const std::vector<base::ComposeService>& services) {
  base::ContainerFile file;
  file.kind = base::ContainerKind::Compose;
  file.path = path;
  file.services = services;
  return file;
}

base::ComposeService service(const std::string& name) {
  base::ComposeService result;
  result.name = name;
  return result;
}

// An empty list yields an empty optional, not a summary with no lines.
TEST(ContainerSummaryTest, NoContainerFilesGiveNoSummary) { EXPECT_FALSE(container_summary({})); }

TEST(ContainerSummaryTest, DockerfileSetsAreSortedAndDistinct) {
  base::ContainerFile api = dockerfile("api/Dockerfile", {"node:20 AS build", "node:20-slim"});
  // The stage built from "node:20 AS build" is given the base image "node:20", and only that value
  // reaches the Base images line, where it merges with web's identical image into one entry.
  api.stages[0].base_image = "node:20";
  api.entrypoint = "[\"node\"]";
  api.cmd = "server.js";
  api.user = "node";
  api.build_args = {"VERSION", "APP"};
  api.env_keys = {"PORT", "NODE_ENV"};
  api.volumes = {"/data"};
  api.exposed_ports = {"8080", "3000"};
  base::ContainerFile web = dockerfile("web/Dockerfile", {"node:20"});
  web.cmd = "npm start";
  web.user = "app";
  web.exposed_ports = {"3000"};

  // Across both files, ports 8080, 3000 and 3000 become "3000, 8080"; the two commands sort into
  // one line joined by " | ", the two users into one joined by ", "; the multi-stage note comes
  // from api's two stages even though web has one.
  const std::optional<ContainerSummary> summary = container_summary({api, web});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->kinds, "Docker");
  EXPECT_EQ(summary->lines, (Lines{"2 Dockerfile(s); multi-stage build",
                                   "Base images: node:20, node:20-slim",
                                   "Entrypoint: [\"node\"]",
                                   "Default command: npm start | server.js",
                                   "Runs as user: app, node",
                                   "Build args: APP, VERSION",
                                   "Env vars: NODE_ENV, PORT",
                                   "Declared volumes: /data",
                                   "Exposed ports: 3000, 8080"}));
}

TEST(ContainerSummaryTest, ASingleStageDockerfileWithoutSettings) {
  const std::optional<ContainerSummary> summary = container_summary({dockerfile("Dockerfile", {"alpine"})});
  ASSERT_TRUE(summary);
  // With only stages set, the lines for entrypoint, command, user, build args, env, volumes and
  // ports are left out rather than printed empty.
  EXPECT_EQ(summary->lines, (Lines{"1 Dockerfile(s)", "Base images: alpine"}));
  // Two stages in a single file are enough for the multi-stage note.
  EXPECT_EQ(container_summary({dockerfile("Dockerfile", {"a", "b"})})->lines[0], "1 Dockerfile(s); multi-stage build");
}

TEST(ContainerSummaryTest, ComposeServicesKeepFileOrderAndSettings) {
  base::ComposeService api = service("api");
  api.image = "api:latest";
  api.command = "npm run serve";
  api.networks = {"front", "back"};
  base::ComposeService db = service("db");
  db.image = "postgres:16";
  db.ports = {"5432:5432"};
  base::ComposeService worker = service("worker");
  // Environment keys are listed as given, so the duplicate QUEUE shows twice, unlike the
  // deduplicated Dockerfile sets.
  worker.environment = {"QUEUE", "QUEUE"};
  worker.env_file = {".env"};
  worker.volumes = {"./data:/data"};
  base::ContainerFile first = compose("docker-compose.yml", {api, db});
  // Only labels of the form service-<name> feed the Backing services line; "services" and
  // "compose" add nothing, and postgres, tagged in both files, appears once, sorted before redis.
  first.tags = {base::heuristic_tag("service-redis", "r"), base::heuristic_tag("service-postgres", "r"),
                base::heuristic_tag("services", "r"), base::heuristic_tag("compose", "r")};
  base::ContainerFile second = compose("ops/compose.yaml", {worker});
  second.tags = {base::heuristic_tag("service-postgres", "r")};

  const std::optional<ContainerSummary> summary = container_summary({first, second});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->kinds, "Docker Compose");
  // Neither image nor ports get a detail line, so db, which has only those, gets none and api's
  // image is not shown; api's networks keep their given order, not sorted.
  EXPECT_EQ(summary->lines, (Lines{"Docker Compose: 3 service(s) (api, db, worker)",
                                   "  - api: command `npm run serve`; networks front, back",
                                   "  - worker: env QUEUE, QUEUE; env_file .env; volumes ./data:/data",
                                   "Backing services: postgres, redis"}));
}

TEST(ContainerSummaryTest, ComposeWithoutServicesStillGetsItsLine) {
  const std::optional<ContainerSummary> summary = container_summary({compose("compose.yml", {})});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->kinds, "Docker Compose");
  // The count and the empty parentheses are written even when the file has no services.
  EXPECT_EQ(summary->lines, (Lines{"Docker Compose: 0 service(s) ()"}));
}

TEST(ContainerSummaryTest, BothKindsListDockerfilesFirstAsAMarkdownList) {
  base::ComposeService api = service("api");
  api.command = "serve";
  // the compose file sorts first by path; its lines still follow the Dockerfile's
  const std::optional<ContainerSummary> summary =
      container_summary({compose("a/compose.yml", {api}), dockerfile("b/Dockerfile", {"alpine"})});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->kinds, "Docker + Docker Compose");
  // container_list puts "- " before each top-level line and ends every line with a line feed; the
  // service line, which already starts with "  - ", is kept as it is.
  EXPECT_EQ(container_list(*summary),
            "- 1 Dockerfile(s)\n"
            "- Base images: alpine\n"
            "- Docker Compose: 1 service(s) (api)\n"
            "  - api: command `serve`\n");
}

}  // namespace
}  // namespace tolvar::format
