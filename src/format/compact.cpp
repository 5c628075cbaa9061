#include "format/compact.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include "base/path_text.h"
#include "base/utf8.h"
#include "format/fact_ids.h"
#include "format/file_paths.h"
#include "format/number_text.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view first_line =
    "# tolvar compact v1 | '@type col...' header then TAB rows | '-'=empty | ','=list | tabs/newlines in text -> "
    "space\n";

constexpr std::string_view proj_header = "@proj\troot\tfiles\tsyms\trefs\teps\tschemas\tcontainers\tframeworks\n";
constexpr std::string_view man_header = "@man\tid\tpath\tkind\tname\tversion\tdeps\tscripts\tframeworks\n";
constexpr std::string_view file_header = "@file\tid\tpath\tlang\tloc\ttags\timports\n";
constexpr std::string_view sym_header = "@sym\tid\tfid\tname\tkind\tline\tcol\tdoc\ttags\n";
constexpr std::string_view ref_header = "@ref\tfrom\tto\tline\n";
constexpr std::string_view ep_header = "@ep\tfid\tmethod\tpath\thandler\tline\tsrc\n";
constexpr std::string_view sch_header = "@sch\tname\tdisplay\tkind\tattrs\n";
constexpr std::string_view dock_header =
    "@dock\tid\tpath\tkind\tfrom\tports\tentrypoint\tcmd\tworkdir\tuser\tenv\targs\tvolumes\ttags\n";
constexpr std::string_view docksvc_header =
    "@docksvc\tdock\tname\timage\tbuild\tports\tcmd\tenv\tenv_file\tvolumes\tnetworks\tdepends_on\n";

constexpr std::size_t initial_capacity = 8192;

// A TAB or a line break inside a value would end its cell or its row.
void append_flat(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
  }
}

// TAB, LF and CR are white space themselves, so trimming before turning
// them into spaces gives the same cell as trimming after.
void append_cell(std::string& out, std::string_view text) {
  const std::string_view trimmed = core::trim_white_space(text);
  if (trimmed.empty()) {
    out += '-';
  } else {
    append_flat(out, trimmed);
  }
}

// Named apart: a std::string converts as readily to an optional as to a view.
void append_optional_cell(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_cell(out, *text);
  } else {
    out += '-';
  }
}

template <typename Items>
void append_join(std::string& out, const Items& items) {
  if (items.empty()) {
    out += '-';
    return;
  }
  bool first = true;
  for (const std::string& item : items) {
    if (!first) out += ',';
    append_cell(out, item);
    first = false;
  }
}

void append_tags(std::string& out, const std::vector<core::Tag>& tags) { append_join(out, tag_labels(tags)); }

void write_proj(std::string& out, const core::ScanResult& scan) {
  const ProjectTally tally = project_tally(scan);
  out += proj_header;
  append_cell(out, core::path_display(scan.root));
  for (const std::uint64_t count :
       {static_cast<std::uint64_t>(scan.files.size()), tally.symbols, tally.references, tally.endpoints,
        static_cast<std::uint64_t>(scan.strapi_schemas.size()), static_cast<std::uint64_t>(scan.docker.size())}) {
    out += '\t';
    append_number(out, count);
  }
  out += '\t';
  append_join(out, project_framework_labels(scan.manifests));
  out += '\n';
}

void write_manifests(std::string& out, const core::ScanResult& scan) {
  if (scan.manifests.empty()) return;
  out += man_header;
  for (std::size_t i = 0; i < scan.manifests.size(); ++i) {
    const core::Manifest& manifest = scan.manifests[i];
    out += 'm';
    append_number(out, i);
    out += '\t';
    append_cell(out, relative_path(manifest.path, scan.root));
    out += '\t';
    out += manifest_kind_name(manifest.kind);
    out += '\t';
    append_optional_cell(out, manifest.name);
    out += '\t';
    append_optional_cell(out, manifest.version);
    out += '\t';
    append_join(out, manifest.dependencies);
    out += '\t';
    append_join(out, manifest.scripts);
    out += '\t';
    // this manifest's own labels keep their stored order; only @proj sorts
    if (manifest.framework_tags.empty()) out += '-';
    for (std::size_t t = 0; t < manifest.framework_tags.size(); ++t) {
      if (t > 0) out += ',';
      append_cell(out, manifest.framework_tags[t].label);
    }
    out += '\n';
  }
}

void write_files(std::string& out, const core::ScanResult& scan, const std::vector<std::string>& file_ids,
                 const FilePaths& paths) {
  if (scan.files.empty()) return;
  out += file_header;
  for (std::size_t i = 0; i < scan.files.size(); ++i) {
    const core::FileRecord& file = scan.files[i];
    out += file_ids[i];
    out += '\t';
    append_cell(out, paths.of_file(i));
    out += '\t';
    out += language_name(file.language);
    out += '\t';
    append_number(out, file.line_count);
    out += '\t';
    append_tags(out, file.semantic_tags);
    out += '\t';
    append_join(out, file.imports);
    out += '\n';
  }
}

void write_symbols(std::string& out, const core::ScanResult& scan, const FactIds& ids) {
  bool any = false;
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const core::FileRecord& file = scan.files[f];
    for (std::size_t s = 0; s < file.symbols.size(); ++s) {
      const core::Symbol& symbol = file.symbols[s];
      if (!any) out += sym_header;
      any = true;
      out += ids.symbols[f][s];
      out += '\t';
      out += ids.files[f];
      out += '\t';
      append_cell(out, symbol.name);
      out += '\t';
      out += kind_abbreviation(symbol.kind);
      out += '\t';
      append_number(out, symbol.line);
      out += '\t';
      append_number(out, symbol.column);
      out += '\t';
      append_optional_cell(out, symbol.doc_comment);
      out += '\t';
      append_tags(out, symbol.semantic_tags);
      out += '\n';
    }
  }
}

void write_references(std::string& out, const core::ScanResult& scan,
                      const std::vector<std::vector<std::string>>& symbol_ids, const FilePaths& paths) {
  bool any = false;
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const std::vector<core::Symbol>& symbols = scan.files[f].symbols;
    for (std::size_t s = 0; s < symbols.size(); ++s) {
      for (const core::Reference& reference : symbols[s].references) {
        if (!any) out += ref_header;
        any = true;
        append_cell(out, paths.of_reference(reference));
        out += '\t';
        out += symbol_ids[f][s];
        out += '\t';
        append_number(out, reference.line);
        out += '\n';
      }
    }
  }
}

void write_endpoints(std::string& out, const core::ScanResult& scan, const std::vector<std::string>& file_ids) {
  bool any = false;
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    for (const core::Endpoint& endpoint : scan.files[f].endpoints) {
      if (!any) out += ep_header;
      any = true;
      out += file_ids[f];
      out += '\t';
      out += http_method_name(endpoint.method);
      out += '\t';
      append_cell(out, endpoint.path);
      out += '\t';
      append_optional_cell(out, endpoint.handler);
      out += '\t';
      append_number(out, endpoint.line);
      out += '\t';
      out += endpoint_source_name(endpoint.source);
      out += '\n';
    }
  }
}

// name=type, name=type!, name=rel:target or name=rel:target!; the pieces are
// not trimmed, so only what would break the row is touched.
void append_attributes(std::string& out, const std::vector<core::StrapiAttribute>& attributes) {
  if (attributes.empty()) {
    out += '-';
    return;
  }
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const core::StrapiAttribute& attribute = attributes[i];
    if (i > 0) out += ',';
    append_flat(out, attribute.name);
    out += '=';
    if (attribute.relation_target) {
      out += "rel:";
      append_flat(out, *attribute.relation_target);
    } else {
      append_flat(out, attribute.data_type);
    }
    if (attribute.required) out += '!';
  }
}

void write_schemas(std::string& out, const core::ScanResult& scan) {
  if (scan.strapi_schemas.empty()) return;
  out += sch_header;
  for (const core::StrapiSchema& schema : scan.strapi_schemas) {
    if (schema.singular_name) {
      append_cell(out, *schema.singular_name);
    } else {
      out += "unnamed";
    }
    out += '\t';
    append_optional_cell(out, schema.display_name);
    out += '\t';
    append_cell(out, schema.kind);
    out += '\t';
    append_attributes(out, schema.attributes);
    out += '\n';
  }
}

void append_stages(std::string& out, const std::vector<core::DockerStage>& stages) {
  if (stages.empty()) {
    out += '-';
    return;
  }
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (i > 0) out += ',';
    if (stages[i].name) {
      append_cell(out, stages[i].base_image + " AS " + *stages[i].name);
    } else {
      append_cell(out, stages[i].base_image);
    }
  }
}

void write_containers(std::string& out, const core::ScanResult& scan) {
  if (scan.docker.empty()) return;
  out += dock_header;
  bool any_service = false;
  for (std::size_t i = 0; i < scan.docker.size(); ++i) {
    const core::ContainerFile& container = scan.docker[i];
    any_service = any_service || !container.services.empty();
    out += 'd';
    append_number(out, i);
    out += '\t';
    // the one path of the format that keeps the root in front
    append_cell(out, core::path_display(container.path));
    out += '\t';
    out += container_kind_name(container.kind);
    out += '\t';
    append_stages(out, container.stages);
    out += '\t';
    append_join(out, container.exposed_ports);
    for (const std::optional<std::string>* text :
         {&container.entrypoint, &container.cmd, &container.workdir, &container.user}) {
      out += '\t';
      append_optional_cell(out, *text);
    }
    for (const std::vector<std::string>* list : {&container.env_keys, &container.build_args, &container.volumes}) {
      out += '\t';
      append_join(out, *list);
    }
    out += '\t';
    append_tags(out, container.tags);
    out += '\n';
  }
  if (!any_service) return;
  out += docksvc_header;
  for (std::size_t i = 0; i < scan.docker.size(); ++i) {
    for (const core::ComposeService& service : scan.docker[i].services) {
      out += 'd';
      append_number(out, i);
      out += '\t';
      append_cell(out, service.name);
      out += '\t';
      append_optional_cell(out, service.image);
      out += '\t';
      append_optional_cell(out, service.build);
      out += '\t';
      append_join(out, service.ports);
      out += '\t';
      append_optional_cell(out, service.command);
      for (const std::vector<std::string>* list :
           {&service.environment, &service.env_file, &service.volumes, &service.networks, &service.depends_on}) {
        out += '\t';
        append_join(out, *list);
      }
      out += '\n';
    }
  }
}

}  // namespace

std::string render_compact(const core::ScanResult& scan) {
  std::string out;
  out.reserve(initial_capacity);
  out += first_line;
  write_proj(out, scan);
  write_manifests(out, scan);

  const FactIds ids = fact_ids(scan);
  const FilePaths paths(scan, relative_path);
  write_files(out, scan, ids.files, paths);
  write_symbols(out, scan, ids);
  write_references(out, scan, ids.symbols, paths);
  write_endpoints(out, scan, ids.files);
  write_schemas(out, scan);
  write_containers(out, scan);
  return out;
}

std::string compact_cell(std::string_view text) {
  std::string cell;
  append_cell(cell, text);
  return cell;
}

std::string compact_join(const std::vector<std::string>& items) {
  std::string cell;
  append_join(cell, items);
  return cell;
}

std::string compact_tags(const std::vector<core::Tag>& tags) {
  std::string cell;
  append_tags(cell, tags);
  return cell;
}

}  // namespace tolvar::format
