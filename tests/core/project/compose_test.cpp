/*
 * Tests parse_compose_file on inline YAML. It covers which services and fields are read and the
 * accepted shapes of each field. It also covers anchors with merge keys, inputs that give no
 * record, and alias or nesting blow-ups that must be passed over rather than expanded.
 */
#include <gtest/gtest.h>

#include "core/project/compose.h"

namespace tolvar::core {

namespace {

using Strings = std::vector<std::string>;

// Every case parses under the same file name.
std::optional<base::ContainerFile> compose(std::string_view text) { return parse_compose_file("compose.yaml", text); }

Strings labels(const std::vector<base::Tag>& tags) {
  Strings out;
  for (const base::Tag& tag : tags) out.push_back(tag.label);
  return out;
}

}  // namespace

TEST(ComposeTest, ServicesInDocumentOrderWithTags) {
  std::optional<base::ContainerFile> record = compose(
      "version: '3'\n"
      "services:\n"
      "  web:\n"
      "    build: .\n"
      "    depends_on: [db]\n"
      "  db:\n"
      "    image: postgres:16\n"
      "  cache:\n"
      "    image: redis:7-alpine\n"
      "  other-db:\n"
      "    image: postgis/postgis\n"
      "  ns:\n"
      "    image: bitnami/postgresql\n"
      "  shouty:\n"
      "    image: Redis\n"
      "volumes:\n"
      "  data: {}\n");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, base::ContainerKind::Compose);
  Strings names;
  for (const base::ComposeService& service : record->services) names.push_back(service.name);
  EXPECT_EQ(names, (Strings{"web", "db", "cache", "other-db", "ns", "shouty"}));
  EXPECT_EQ(record->services[0].build, ".");
  EXPECT_EQ(record->services[0].depends_on, Strings{"db"});
  // Only postgres:16 and redis:7-alpine give tags. postgis/postgis, bitnami/postgresql and the
  // capitalized Redis give none, and the tags follow service order.
  EXPECT_EQ(labels(record->tags), (Strings{"service-postgres", "service-redis"}));
  // The top-level volumes mapping is not copied into the record.
  EXPECT_TRUE(record->volumes.empty());
  for (const base::Tag& tag : record->tags) EXPECT_EQ(tag.source, base::TagSource{base::HeuristicSource{"compose-service"}});
}

TEST(ComposeTest, FieldForms) {
  std::optional<base::ContainerFile> record = compose(
      "services:\n"
      "  app:\n"
      "    build:\n"
      "      context: ./app\n"
      "      dockerfile: Dockerfile.dev\n"
      "    ports:\n"
      "      - \"8080:80\"\n"
      "      - 3000\n"
      "      - published: 8443\n"
      "        target: 443\n"
      "      - target: 9000\n"
      "      - protocol: tcp\n"
      "      - -1\n"
      "    depends_on:\n"
      "      db:\n"
      "        condition: service_healthy\n"
      "      cache: {}\n"
      "    command: [\"sleep\", 5]\n"
      "    environment:\n"
      "      - FOO=bar\n"
      "      - BARE\n"
      "      - =dropped\n"
      "    env_file:\n"
      "      - .env\n"
      "      - path: ./extra.env\n"
      "      - required: false\n"
      "    volumes:\n"
      "      - ./src:/src:ro\n"
      "      - source: data\n"
      "        target: /data\n"
      "      - target: /tmp\n"
      "      - source: only\n"
      "    networks: [front, back]\n"
      "  other:\n"
      "    build:\n"
      "      dockerfile: x\n"
      "    command: npm start\n"
      "    environment:\n"
      "      KEY: value\n"
      "      OTHER:\n"
      "    env_file: one.env\n"
      "    ports: \"80:80\"\n"
      "  nulled: ~\n"
      "  empty-command:\n"
      "    command:\n"
      "  tagged:\n"
      "    image: !reset nginx\n"
      "    ports: !override\n"
      "      - 81\n");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->services.size(), 5u);
  const base::ComposeService& app = record->services[0];
  EXPECT_EQ(app.build, "./app");
  // Each port form becomes one string. A quoted string or a number stays as it is, published and
  // target join as "8443:443", and target alone stands alone. The protocol-only entry and -1 are
  // dropped.
  EXPECT_EQ(app.ports, (Strings{"8080:80", "3000", "8443:443", "9000"}));
  EXPECT_EQ(app.depends_on, (Strings{"db", "cache"}));
  // The list form keeps only its first element.
  EXPECT_EQ(app.command, "sleep");
  // Only names are kept: FOO from FOO=bar, BARE as it is, and an entry with nothing before = is
  // dropped.
  EXPECT_EQ(app.environment, (Strings{"FOO", "BARE"}));
  EXPECT_EQ(app.env_file, (Strings{".env", "./extra.env"}));
  // source with target joins as "data:/data", target alone is kept, and source alone is dropped.
  EXPECT_EQ(app.volumes, (Strings{"./src:/src:ro", "data:/data", "/tmp"}));
  EXPECT_EQ(app.networks, (Strings{"front", "back"}));

  const base::ComposeService& other = record->services[1];
  // A build mapping without context leaves build empty, and a scalar ports value yields no ports.
  EXPECT_EQ(other.build, std::nullopt);
  EXPECT_EQ(other.command, "npm start");
  EXPECT_EQ(other.environment, (Strings{"KEY", "OTHER"}));
  EXPECT_EQ(other.env_file, Strings{"one.env"});
  EXPECT_TRUE(other.ports.empty());

  // A null service body still gives a service, equal to one with only its name set.
  base::ComposeService nulled;
  nulled.name = "nulled";
  EXPECT_EQ(record->services[2], nulled);
  // A null command becomes an empty string, and the !reset and !override tags are ignored so the
  // plain values are read.
  EXPECT_EQ(record->services[3].command, "");
  EXPECT_EQ(record->services[4].image, "nginx");
  EXPECT_EQ(record->services[4].ports, Strings{"81"});
  EXPECT_EQ(labels(record->tags), Strings{"service-nginx"});
}

TEST(ComposeTest, AServiceBuiltFromAnAnchoredBaseKeepsItsFields) {
  std::optional<base::ContainerFile> record = compose(
      "x-base: &base\n"
      "  image: postgres:16\n"
      "  ports: [\"5432:5432\"]\n"
      "  environment:\n"
      "    POSTGRES_USER: app\n"
      "services:\n"
      "  db:\n"
      "    <<: *base\n"
      "    environment:\n"
      "      POSTGRES_DB: main\n"
      "  replica:\n"
      "    <<: *base\n");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->services.size(), 2u);
  const base::ComposeService& db = record->services[0];
  EXPECT_EQ(db.image, "postgres:16");
  EXPECT_EQ(db.ports, Strings{"5432:5432"});
  // db's own environment replaces the merged one instead of adding to it, so POSTGRES_USER is gone
  // from db while replica keeps it.
  EXPECT_EQ(db.environment, Strings{"POSTGRES_DB"});
  const base::ComposeService& replica = record->services[1];
  EXPECT_EQ(replica.image, "postgres:16");
  EXPECT_EQ(replica.ports, Strings{"5432:5432"});
  EXPECT_EQ(replica.environment, Strings{"POSTGRES_USER"});
  // Both services use postgres:16, yet the tag appears once.
  EXPECT_EQ(labels(record->tags), Strings{"service-postgres"});
}

TEST(ComposeTest, FilesThatGiveNoRecord) {
  // No record for empty or comment-only text, several documents, or services given as a list, an
  // empty map or not at all. The same holds for a numeric service key, unbalanced YAML and a
  // top-level list.
  for (const char* text : {"", "# only a comment\n", "services:\n  a: {}\n---\nservices:\n  b: {}\n",
                           "services:\n  - a\n", "services: {}\n", "name: x\n", "services:\n  1: {}\n",
                           "services: [\n", "- just\n- a list\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(compose(text));
  }
}

TEST(ComposeTest, AliasBombIsPassedOver) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char previous = 'a';
  // a holds 10 scalars and each of b to k repeats the previous one 10 times, so k would expand to
  // 10^11 scalars.
  for (char name = 'b'; name <= 'k'; ++name) {
    bomb += std::string(1, name) + ": &" + name + " [*" + previous + ", *" + previous + ", *" + previous + ", *" +
            previous + ", *" + previous + ", *" + previous + ", *" + previous + ", *" + previous + ", *" +
            previous + ", *" + previous + "]\n";
    previous = name;
  }
  bomb += "services:\n  web:\n    image: *k\n";
  EXPECT_FALSE(compose(bomb));
}

TEST(ComposeTest, DeepNestingIsPassedOver) {
  const std::string deep = "services:\n  web:\n    command: " + std::string(100000, '[') + std::string(100000, ']') + "\n";
  EXPECT_FALSE(compose(deep));
}

}  // namespace tolvar::core
