// The scan result: every record and enumeration one scan produces.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tolvar::base {

// Declared order is the index into model.cpp's name tables, so a new enumerator needs its name at
// the same position there.
enum class Language { Typescript, Tsx, Javascript, Jsx, Python, Php };

enum class SymbolKind {
  Function,
  Method,
  Class,
  Struct,
  Interface,
  Trait,
  Enum,
  TypeAlias,
  Variable,
  Constant,
  Module,
  Component,
  Route,
  Handler,
  Model,
  Service,
  Hook,
  Test,
};

enum class HttpMethod { Get, Post, Put, Delete, Patch, Options, Head, Any };

enum class EndpointSource {
  PythonDecorator,
  PythonUrlpatterns,
  JsMethodCall,
  NextjsRouteHandler,
  PhpRoute,
  PhpAttributeRoute,
};

enum class ManifestKind { NodePackage, PythonProject, PhpComposer };

enum class ContainerKind { Dockerfile, Compose };

// High is the default confidence for both Tag and Symbol.
enum class Confidence { High, Medium, Low };

enum class UseKind { Call, Component, Construct };

// Serialised names: lower case with hyphens ("type-alias", "node-package"),
// HTTP methods upper case ("GET").
std::string_view to_string(Language value);
std::string_view to_string(SymbolKind value);
std::string_view to_string(HttpMethod value);
std::string_view to_string(EndpointSource value);
std::string_view to_string(ManifestKind value);
std::string_view to_string(ContainerKind value);
std::string_view to_string(Confidence value);
std::string_view to_string(UseKind value);

struct DictionarySource {
  std::string dict;   // the dictionary's name
  std::string entry;  // the pattern of the entry that matched
  bool operator==(const DictionarySource&) const = default;
};

struct HeuristicSource {
  std::string rule;
  bool operator==(const HeuristicSource&) const = default;
};

struct UserSource {
  // Carries no data, so any two compare equal; it is the default source of a Tag.
  bool operator==(const UserSource&) const = default;
};

using TagSource = std::variant<DictionarySource, HeuristicSource, UserSource>;

// Equality compares label, the source's alternative and fields, and confidence, whereas
// add_tag_once compares only labels.
struct Tag {
  std::string label;
  TagSource source = UserSource{};
  Confidence confidence = Confidence::High;
  bool operator==(const Tag&) const = default;
};

// A heuristic tag with confidence high, the form every scanner rule uses.
Tag heuristic_tag(std::string label, std::string rule);

// Appends `tag` unless a tag with its label is already in `tags`.
void add_tag_once(std::vector<Tag>& tags, Tag tag);

struct InlineComment {
  std::uint64_t line = 0;  // from 1
  std::string text;
  bool is_doc = false;
  bool operator==(const InlineComment&) const = default;
};

// A path that many records hold alike: its copies share one path that
// never changes, so copying it costs a count, not the path's text and
// parts. Stands for the path wherever one is read.
class SharedPath {
 public:
  // Holds no pointer; get then returns one shared empty path, so this compares equal to a
  // SharedPath built from an empty path.
  SharedPath() = default;
  // The constraint keeps a SharedPath argument on the copy constructor, which shares the pointer.
  // Otherwise that argument could convert to a path and allocate a new copy. The constructor is
  // not explicit, so strings and paths convert implicitly.
  template <typename Source>
    requires(!std::same_as<std::remove_cvref_t<Source>, SharedPath> &&
             std::constructible_from<std::filesystem::path, Source>)
  SharedPath(Source&& source)
      : path_(std::make_shared<const std::filesystem::path>(std::forward<Source>(source))) {}

  const std::filesystem::path& get() const {
    // A function-local static is initialised once, even across threads, and lives for the whole
    // program, so the returned reference never dangles.
    static const std::filesystem::path none;
    return path_ ? *path_ : none;
  }
  // Lets a SharedPath be passed wherever a const std::filesystem::path& is expected.
  operator const std::filesystem::path&() const { return get(); }
  const std::filesystem::path::string_type& native() const { return get().native(); }
  std::string string() const { return get().string(); }

  // Compares the paths' values, not the pointers, so two SharedPaths built separately from the
  // same text are equal.
  bool operator==(const SharedPath& other) const { return get() == other.get(); }

 private:
  // The pointer is to const, so copies sharing it cannot change the path under one another.
  std::shared_ptr<const std::filesystem::path> path_;
};

struct Reference {
  SharedPath from_file;
  std::optional<std::string> from_symbol;
  std::uint64_t line = 0;  // line of the use, from 1
  bool operator==(const Reference&) const = default;
};

struct Symbol {
  std::string name;
  SymbolKind kind = SymbolKind::Function;
  std::filesystem::path file;
  std::uint64_t line = 0;    // from 1
  // Counts bytes, not characters, so a two-byte UTF-8 character earlier on the line adds 2 to the
  // column.
  std::uint64_t column = 0;  // bytes from the start of the line, from 1
  std::optional<std::string> doc_comment;
  std::vector<InlineComment> inline_comments;
  std::vector<Reference> references;
  std::vector<Tag> semantic_tags;
  Confidence confidence = Confidence::High;
  bool operator==(const Symbol&) const = default;
};

struct SymbolUse {
  std::string name;
  std::uint64_t line = 0;
  UseKind kind = UseKind::Call;
  bool operator==(const SymbolUse&) const = default;
};

struct Endpoint {
  HttpMethod method = HttpMethod::Any;
  std::string path;
  std::optional<std::string> handler;
  std::uint64_t line = 0;
  EndpointSource source = EndpointSource::JsMethodCall;
  bool operator==(const Endpoint&) const = default;
};

struct FileRecord {
  std::filesystem::path path;
  Language language = Language::Typescript;
  std::vector<Symbol> symbols;
  std::vector<std::string> imports;
  std::vector<Tag> semantic_tags;
  std::vector<Endpoint> endpoints;
  std::uint64_t line_count = 0;
  std::vector<SymbolUse> uses;  // emptied by reference resolution; never written out
  // The defaulted comparison includes uses, so records that differ only there compare unequal
  // until resolution empties them.
  bool operator==(const FileRecord&) const = default;
};

struct Manifest {
  ManifestKind kind = ManifestKind::NodePackage;
  std::filesystem::path path;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::vector<std::string> dependencies;
  std::vector<std::string> scripts;
  std::vector<Tag> framework_tags;
  bool operator==(const Manifest&) const = default;
};

struct StrapiAttribute {
  std::string name;
  std::string data_type;
  bool required = false;
  std::optional<std::string> relation_target;
  bool operator==(const StrapiAttribute&) const = default;
};

struct StrapiSchema {
  std::filesystem::path path;
  // Stored as written and not checked, so other spellings pass through unchanged.
  std::string kind;  // "collectionType" or "singleType", as written
  std::optional<std::string> singular_name;
  std::optional<std::string> plural_name;
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  std::vector<StrapiAttribute> attributes;
  bool operator==(const StrapiSchema&) const = default;
};

struct DockerStage {
  std::string base_image;
  std::optional<std::string> name;
  bool operator==(const DockerStage&) const = default;
};

struct ComposeService {
  std::string name;
  std::optional<std::string> image;
  std::optional<std::string> build;
  std::vector<std::string> ports;
  std::vector<std::string> depends_on;
  std::optional<std::string> command;
  std::vector<std::string> environment;
  std::vector<std::string> env_file;
  std::vector<std::string> volumes;
  std::vector<std::string> networks;
  bool operator==(const ComposeService&) const = default;
};

struct ContainerFile {
  ContainerKind kind = ContainerKind::Dockerfile;
  std::filesystem::path path;
  std::vector<DockerStage> stages;
  std::vector<std::string> exposed_ports;
  std::vector<ComposeService> services;
  std::vector<Tag> tags;
  std::optional<std::string> entrypoint;
  std::optional<std::string> cmd;
  std::optional<std::string> workdir;
  std::optional<std::string> user;
  std::vector<std::string> env_keys;
  std::vector<std::string> build_args;
  std::vector<std::string> volumes;
  bool operator==(const ContainerFile&) const = default;
};

struct ScanResult {
  std::filesystem::path root;
  std::vector<FileRecord> files;
  std::vector<Tag> project_tags;
  std::vector<Manifest> manifests;
  std::vector<StrapiSchema> strapi_schemas;
  std::vector<ContainerFile> docker;
  // Memberwise comparison includes the order of every vector, so the same files listed in another
  // order compare unequal.
  bool operator==(const ScanResult&) const = default;
};

}  // namespace tolvar::base
