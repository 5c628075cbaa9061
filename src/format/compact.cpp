/*
 * Renders a ScanResult as compact tab-separated text: a fixed first line describing the format,
 * then per record kind an '@' header line and one row per record. A Section writes its header only
 * before its first row, and a Row puts a TAB before every cell but the first, each cell writer
 * choosing how its value is written: trimmed and flattened text with '-' for blank or absent,
 * lists joined by ','. Rows link to one another by ids: manifests "m<index>", containers
 * "d<index>", files and symbols by the ids fact_ids gives. render_compact fixes the order of the
 * sections.
 */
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

// Describes the format for whoever reads the output, so it has to agree with the writers below:
// '-' for empty, ',' between list items, TABs and line breaks inside text turned into spaces.
constexpr std::string_view first_line =
    "# tolvar compact v1 | '@type col...' header then TAB rows | '-'=empty | ','=list | tabs/newlines in text -> "
    "space\n";

// Each header's columns must match, in order, the cells its writer appends; one missing cell
// shifts every later cell of the row.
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

// Only a starting capacity to spare early regrowth; the output grows past it as needed.
constexpr std::size_t initial_capacity = 8192;

// A TAB or a line break inside a value would end its cell or its row.
void append_flat(std::string& out, std::string_view text) {
  // Only the appended part is scanned, so separators already in the output stay.
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
  }
}

// TAB, LF and CR are white space themselves, so trimming before turning
// them into spaces gives the same cell as trimming after.
void append_cell(std::string& out, std::string_view text) {
  // "  a\tb \n" is trimmed to "a\tb" and written "a b"; an all-blank value gives '-'.
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty()) {
    out += '-';
  } else {
    append_flat(out, trimmed);
  }
}

// Named apart: a std::string converts as readily to an optional as to a view.
void append_optional_cell(std::string& out, const std::optional<std::string>& text) {
  // Absent and blank both give '-', so a reader cannot tell them apart.
  if (text) {
    append_cell(out, *text);
  } else {
    out += '-';
  }
}

template <typename Items>
void append_join(std::string& out, const Items& items) {
  // An empty list gives '-', and a blank item inside a list gives '-' too: {"a", " ", "b"} is
  // written "a,-,b".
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

// Tags are written by their labels alone, through the same joining as any list.
void append_tags(std::string& out, const std::vector<base::Tag>& tags) { append_join(out, tag_labels(tags)); }

// One row: cells separated by TABs, the line feed written by end(). Each
// cell writer says how its value is written.
class Row {
 public:
  explicit Row(std::string& out) : out_(out) {}

  // Written as it is: ids and names of our own, which hold no TAB or break.
  Row& word(std::string_view text) {
    // Neither trimmed nor flattened, and never replaced by '-'.
    next() += text;
    return *this;
  }
  // A letter and a number: "m0", "d3".
  Row& id(char prefix, std::size_t index) {
    next() += prefix;
    // The prefix goes through next() so the TAB comes before the letter; the number follows
    // directly: 'm' and 3 give "m3".
    append_number(out_, index);
    return *this;
  }
  Row& number(std::uint64_t value) {
    append_number(next(), value);
    return *this;
  }
  Row& cell(std::string_view text) {
    append_cell(next(), text);
    return *this;
  }
  Row& optional_cell(const std::optional<std::string>& text) {
    append_optional_cell(next(), text);
    return *this;
  }
  template <typename Items>
  Row& join(const Items& items) {
    append_join(next(), items);
    return *this;
  }
  Row& tags(const std::vector<base::Tag>& tags) {
    append_tags(next(), tags);
    return *this;
  }
  // A cell of a form of its own, written by `append` into the output.
  template <typename Append>
  Row& custom(Append append) {
    append(next());
    return *this;
  }
  void end() { out_ += '\n'; }

 private:
  // Every cell writer calls this first, so the first cell gets no TAB and each later one exactly
  // one.
  std::string& next() {
    if (started_) out_ += '\t';
    started_ = true;
    return out_;
  }

  std::string& out_;
  bool started_ = false;
};

// The rows of one record kind: the header line comes before the first row,
// so a kind without rows writes nothing at all.
class Section {
 public:
  Section(std::string& out, std::string_view header) : out_(out), header_(header) {}

  // Each row writes straight into the shared output, so a row must be ended before the next one is
  // started.
  Row row() {
    if (!started_) out_ += header_;
    started_ = true;
    return Row(out_);
  }

 private:
  std::string& out_;
  std::string_view header_;
  bool started_ = false;
};

void write_proj(std::string& out, const base::ScanResult& scan) {
  // Symbol, reference and endpoint counts come from project_tally; files, schemas and containers
  // are counted directly.
  const ProjectTally tally = project_tally(scan);
  // The project always has exactly one row, so its header is always written.
  Section(out, proj_header)
      .row()
      .cell(base::path_display(scan.root))
      .number(scan.files.size())
      .number(tally.symbols)
      .number(tally.references)
      .number(tally.endpoints)
      .number(scan.strapi_schemas.size())
      .number(scan.docker.size())
      .join(project_framework_labels(scan.manifests))
      .end();
}

// This manifest's own labels keep their stored order; only @proj sorts.
void append_framework_labels(std::string& out, const std::vector<base::Tag>& tags) {
  // '-' stands for no labels; otherwise each label is trimmed, unlike @proj, whose labels come
  // from project_framework_labels.
  if (tags.empty()) out += '-';
  for (std::size_t t = 0; t < tags.size(); ++t) {
    if (t > 0) out += ',';
    append_cell(out, tags[t].label);
  }
}

void write_manifests(std::string& out, const base::ScanResult& scan) {
  Section section(out, man_header);
  // The 'm' id is the manifest's position in scan.manifests.
  for (std::size_t i = 0; i < scan.manifests.size(); ++i) {
    const base::Manifest& manifest = scan.manifests[i];
    section.row()
        .id('m', i)
        .cell(relative_path(manifest.path, scan.root))
        .word(manifest_kind_name(manifest.kind))
        .optional_cell(manifest.name)
        .optional_cell(manifest.version)
        .join(manifest.dependencies)
        .join(manifest.scripts)
        .custom([&](std::string& cell) { append_framework_labels(cell, manifest.framework_tags); })
        .end();
  }
}

void write_files(std::string& out, const base::ScanResult& scan, const std::vector<std::string>& file_ids,
                 const FilePaths& paths) {
  Section section(out, file_header);
  // file_ids lines up with scan.files, so row i uses the id of file i.
  for (std::size_t i = 0; i < scan.files.size(); ++i) {
    const base::FileRecord& file = scan.files[i];
    section.row()
        .word(file_ids[i])
        .cell(paths.of_file(i))
        .word(base::to_string(file.language))
        .number(file.line_count)
        .tags(file.semantic_tags)
        .join(file.imports)
        .end();
  }
}

void write_symbols(std::string& out, const base::ScanResult& scan, const FactIds& ids) {
  Section section(out, sym_header);
  // Symbols are listed file by file, then in each file's order; the fid cell links each one to its
  // @file row.
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const base::FileRecord& file = scan.files[f];
    for (std::size_t s = 0; s < file.symbols.size(); ++s) {
      const base::Symbol& symbol = file.symbols[s];
      section.row()
          .word(ids.symbols[f][s])
          .word(ids.files[f])
          .cell(symbol.name)
          .word(kind_abbreviation(symbol.kind))
          .number(symbol.line)
          .number(symbol.column)
          .optional_cell(symbol.doc_comment)
          .tags(symbol.semantic_tags)
          .end();
    }
  }
}

void write_references(std::string& out, const base::ScanResult& scan,
                      const std::vector<std::vector<std::string>>& symbol_ids, const FilePaths& paths) {
  Section section(out, ref_header);
  // Each reference row is listed under the symbol whose list holds it: "from" is the path
  // FilePaths gives for the reference, "to" that symbol's id.
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const std::vector<base::Symbol>& symbols = scan.files[f].symbols;
    for (std::size_t s = 0; s < symbols.size(); ++s) {
      for (const base::Reference& reference : symbols[s].references) {
        section.row().cell(paths.of_reference(reference)).word(symbol_ids[f][s]).number(reference.line).end();
      }
    }
  }
}

void write_endpoints(std::string& out, const base::ScanResult& scan, const std::vector<std::string>& file_ids) {
  Section section(out, ep_header);
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    // The fid cell links each endpoint to the @file row of the file it was found in.
    for (const base::Endpoint& endpoint : scan.files[f].endpoints) {
      section.row()
          .word(file_ids[f])
          .word(base::to_string(endpoint.method))
          .cell(endpoint.path)
          .optional_cell(endpoint.handler)
          .number(endpoint.line)
          .word(endpoint_source_name(endpoint.source))
          .end();
    }
  }
}

// name=type, name=type!, name=rel:target or name=rel:target!; the pieces are
// not trimmed, so only what would break the row is touched.
void append_attributes(std::string& out, const std::vector<base::StrapiAttribute>& attributes) {
  // An attribute "title" of type "string" that is required gives "title=string!"; a relation to
  // "user" gives "title=rel:user". No attributes give '-'.
  if (attributes.empty()) {
    out += '-';
    return;
  }
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const base::StrapiAttribute& attribute = attributes[i];
    if (i > 0) out += ',';
    append_flat(out, attribute.name);
    out += '=';
    // A relation target, when present, is written in place of the data type.
    if (attribute.relation_target) {
      out += "rel:";
      append_flat(out, *attribute.relation_target);
    } else {
      append_flat(out, attribute.data_type);
    }
    if (attribute.required) out += '!';
  }
}

void write_schemas(std::string& out, const base::ScanResult& scan) {
  Section section(out, sch_header);
  for (const base::StrapiSchema& schema : scan.strapi_schemas) {
    // Kept in a variable because the first cell depends on whether a singular name exists; the
    // chain below goes on with the same row.
    Row row = section.row();
    if (schema.singular_name) {
      row.cell(*schema.singular_name);
    } else {
      row.word("unnamed");
    }
    row.optional_cell(schema.display_name)
        .cell(schema.kind)
        .custom([&](std::string& cell) { append_attributes(cell, schema.attributes); })
        .end();
  }
}

void append_stages(std::string& out, const std::vector<base::DockerStage>& stages) {
  if (stages.empty()) {
    out += '-';
    return;
  }
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (i > 0) out += ',';
    // The stage name joins its base image in one cell: "node" named "build" gives "node AS build";
    // stages are separated by ','.
    if (stages[i].name) {
      append_cell(out, stages[i].base_image + " AS " + *stages[i].name);
    } else {
      append_cell(out, stages[i].base_image);
    }
  }
}

void write_containers(std::string& out, const base::ScanResult& scan) {
  Section section(out, dock_header);
  // The 'd' id is the position in scan.docker; the @docksvc rows below refer back to it.
  for (std::size_t i = 0; i < scan.docker.size(); ++i) {
    const base::ContainerFile& container = scan.docker[i];
    section.row()
        .id('d', i)
        // the one path of the format that keeps the root in front
        .cell(base::path_display(container.path))
        .word(base::to_string(container.kind))
        .custom([&](std::string& cell) { append_stages(cell, container.stages); })
        .join(container.exposed_ports)
        .optional_cell(container.entrypoint)
        .optional_cell(container.cmd)
        .optional_cell(container.workdir)
        .optional_cell(container.user)
        .join(container.env_keys)
        .join(container.build_args)
        .join(container.volumes)
        .tags(container.tags)
        .end();
  }
  // the services of every compose file follow all container rows
  Section services(out, docksvc_header);
  // A second section, so all service rows come after every container row and have a header of
  // their own.
  for (std::size_t i = 0; i < scan.docker.size(); ++i) {
    for (const base::ComposeService& service : scan.docker[i].services) {
      services.row()
          .id('d', i)
          .cell(service.name)
          .optional_cell(service.image)
          .optional_cell(service.build)
          .join(service.ports)
          .optional_cell(service.command)
          .join(service.environment)
          .join(service.env_file)
          .join(service.volumes)
          .join(service.networks)
          .join(service.depends_on)
          .end();
    }
  }
}

}  // namespace

// Project and manifests are written first; the ids and paths are worked out once and shared by the
// file, symbol, reference and endpoint sections.
std::string render_compact(const base::ScanResult& scan) {
  std::string out;
  out.reserve(initial_capacity);
  out += first_line;
  write_proj(out, scan);
  write_manifests(out, scan);

  const FactIds ids = fact_ids(scan);
  // Built with relative_path, so file and reference paths are relative to the root like manifest
  // paths.
  const FilePaths paths(scan, relative_path);
  write_files(out, scan, ids.files, paths);
  write_symbols(out, scan, ids);
  write_references(out, scan, ids.symbols, paths);
  write_endpoints(out, scan, ids.files);
  write_schemas(out, scan);
  write_containers(out, scan);
  return out;
}

}  // namespace tolvar::format
