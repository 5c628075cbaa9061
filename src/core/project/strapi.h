// Strapi content-type schemas read from schema.json files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/directory.h"
#include "base/model.h"

namespace tolvar::core {

// The content type described by the file at `path`, read as
// read_package_json reads. None when the file
// cannot be read as UTF-8 text, is not exactly one JSON value, or its
// top-level "kind" is not "collectionType" or "singleType".
std::optional<base::StrapiSchema> read_strapi_schema(const base::Directory* directory,
                                                     const std::filesystem::path& path);

// The same reader on text already in memory; `path` is stored as given.
std::optional<base::StrapiSchema> parse_strapi_schema(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvar::core
