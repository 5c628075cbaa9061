/*
 * Tests the Strapi content-type reader. parse_strapi_schema returns a schema only for a JSON
 * object whose kind is exactly "collectionType" or "singleType". It fills the names, description
 * and attributes with a fallback for each field that is missing or of the wrong type.
 * read_strapi_schema reads a file and stores its path.
 */
#include "core/project/strapi.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

namespace {

// Builds an expected attribute; by default it is not required and has no target.
base::StrapiAttribute attribute(std::string name, std::string type, bool required = false,
                          std::optional<std::string> target = std::nullopt) {
  return base::StrapiAttribute{std::move(name), std::move(type), required, std::move(target)};
}

}  // namespace

// Attributes come out sorted by name in byte order, so "Slug" comes before "author". An info field
// that is not a string gives nullopt, while an empty string is kept. A type that is missing or not
// a string becomes "unknown". required is true only for boolean true, so "true" and 1 give false.
// A string target is kept only in the shown cases with type "relation" or "media": "Relation", an
// untyped entry and an array target all lose it.
TEST(StrapiTest, ReadsContentTypes) {
  struct Case {
    const char* what;
    const char* text;
    base::StrapiSchema expected;  // path is filled in below
  };
  const Case cases[] = {
      {"a full content type",
       R"({"kind": "collectionType", "collectionName": "articles",
           "info": {"singularName": "article", "pluralName": "articles", "displayName": "Article",
                    "description": "Posts"},
           "options": {"draftAndPublish": true},
           "attributes": {"title": {"type": "string", "required": true},
                          "author": {"type": "relation", "relation": "manyToOne", "target": "api::author.author"},
                          "cover": {"type": "media", "target": "plugin::upload.file"},
                          "Slug": {"type": "uid"}}})",
       {{}, "collectionType", "article", "articles", "Article", "Posts",
        {attribute("Slug", "uid"), attribute("author", "relation", false, "api::author.author"),
         attribute("cover", "media"), attribute("title", "string", true)}}},
      {"kind alone", R"({"kind": "singleType"})",
       {{}, "singleType", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}},
      {"info of the wrong kind", R"({"kind": "singleType", "info": ["x"], "attributes": {"a": {"type": "text"}}})",
       {{}, "singleType", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {attribute("a", "text")}}},
      {"info names of the wrong kind",
       R"({"kind": "singleType", "info": {"singularName": 3, "pluralName": "homes", "displayName": null,
           "description": ""}})",
       {{}, "singleType", std::nullopt, "homes", std::nullopt, "", {}}},
      {"odd attribute values",
       R"({"kind": "collectionType", "attributes": {
           "plain": "string",
           "untyped": {"target": "api::x.x"},
           "empty": {"type": ""},
           "numeric": {"type": 5},
           "quoted": {"type": "string", "required": "true"},
           "one": {"type": "string", "required": 1},
           "loose": {"type": "relation"},
           "bad_target": {"type": "relation", "target": ["api::x.x"]},
           "Capital": {"type": "Relation", "target": "api::y.y"}}})",
       {{},
        "collectionType",
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        {attribute("Capital", "Relation"), attribute("bad_target", "relation"), attribute("empty", ""),
         attribute("loose", "relation"), attribute("numeric", "unknown"), attribute("one", "string"),
         attribute("plain", "unknown"), attribute("quoted", "string"), attribute("untyped", "unknown")}}},
      {"attributes not an object", R"({"kind": "collectionType", "attributes": [{"type": "string"}]})",
       {{}, "collectionType", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}},
      {"an attribute defined twice keeps the later definition",
       R"({"kind": "collectionType", "attributes": {"a": {"type": "string"}, "a": {"type": "text", "required": false}}})",
       {{}, "collectionType", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {attribute("a", "text")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<base::StrapiSchema> schema = parse_strapi_schema("cms/schema.json", c.text);
    ASSERT_TRUE(schema);
    // The fixture leaves path empty, so it is set to the path passed to the parser before the
    // whole-value comparison.
    base::StrapiSchema expected = c.expected;
    expected.path = "cms/schema.json";
    // Field-by-field checks come first so a failure names the field. The final equality also
    // covers path and attributes.
    EXPECT_EQ(schema->kind, expected.kind);
    EXPECT_EQ(schema->singular_name, expected.singular_name);
    EXPECT_EQ(schema->plural_name, expected.plural_name);
    EXPECT_EQ(schema->display_name, expected.display_name);
    EXPECT_EQ(schema->description, expected.description);
    EXPECT_EQ(*schema, expected);
  }
}

// The kind test matches letter case and accepts only the two content kinds, so "CollectionType"
// and "component" are refused. As with the other JSON readers, a byte-order mark, a comment or a
// syntax error gives nothing.
TEST(StrapiTest, PassesOverFilesThatAreNoContentType) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"JSON Schema document", R"({"$schema": "http://json-schema.org/draft-07/schema#", "type": "object"})"},
      {"kind in another letter case", R"({"kind": "CollectionType"})"},
      {"component kind", R"({"kind": "component"})"},
      {"kind as a number", R"({"kind": 1})"},
      {"top level not an object", R"([{"kind": "collectionType"}])"},
      {"byte-order mark", "\xEF\xBB\xBF{\"kind\": \"singleType\"}"},
      {"comment", "{\"kind\": \"singleType\"} // home"},
      {"syntax error", R"({"kind": "singleType",})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parse_strapi_schema("schema.json", c.text));
  }
}

// The bad file holds the byte 0xC0, which never occurs in UTF-8, and is refused like a missing
// file. A good file keeps the path it was read from.
TEST(StrapiTest, ReadsFromFile) {
  testing::TempProject project({{"ok/schema.json", R"({"kind": "singleType"})"},
                                {"bad/schema.json", "{\"kind\": \"singleType\", \"info\": {\"displayName\": \"\xC0\"}}"}});
  std::optional<base::StrapiSchema> schema = read_strapi_schema(nullptr, project.path("ok/schema.json"));
  ASSERT_TRUE(schema);
  EXPECT_EQ(schema->path, project.path("ok/schema.json"));
  EXPECT_FALSE(read_strapi_schema(nullptr, project.path("bad/schema.json")));
  EXPECT_FALSE(read_strapi_schema(nullptr, project.path("missing/schema.json")));
}

}  // namespace tolvar::core
