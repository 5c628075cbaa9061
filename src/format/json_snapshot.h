// The JSON snapshot: the whole scan result as pretty-printed JSON.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <vector>

#include "base/model.h"
#include "base/result.h"
#include "base/run_each.h"

namespace tolvar::format {

// The length a piece of the snapshot grows to before the next one starts, in
// bytes: small enough to come from memory freed earlier rather than fresh pages.
constexpr std::size_t snapshot_piece_bytes = 64 * 1024;

// The snapshot text as pieces to be written one after another, with no line
// feed after the closing brace. Fails with "path contains invalid UTF-8
// characters" when a stored path is not UTF-8. The file records are rendered
// in runs of neighbouring records of about equal length, a few per worker,
// each a job on `run`, which runs up to `workers` at once; with no runner, or
// one worker, everything is rendered on the calling thread.
base::Result<std::vector<std::string>> render_json_pieces(const base::ScanResult& scan, const base::RunEach& run,
                                                          std::size_t workers);

// Where a run of the file records begins: at the record of files[file], or,
// when `symbol` is not 0, inside it at its symbols[symbol].
struct SnapshotCut {
  std::size_t file = 0;
  std::size_t symbol = 0;
  auto operator<=>(const SnapshotCut&) const = default;
};

// The same with the runs beginning at `cuts` (increasing, each inside the
// files, none at the very first record) and a piece ending after the first
// symbol or file record that brings it to `piece_bytes` bytes.
base::Result<std::vector<std::string>> render_json_pieces_at(const base::ScanResult& scan,
                                                             const std::vector<SnapshotCut>& cuts,
                                                             const base::RunEach& run, std::size_t piece_bytes);

// The Strapi schemas alone, as a JSON array laid out as the snapshot lays
// out its "strapi_schemas"; fails as render_json_pieces does.
base::Result<std::string> render_strapi_schemas_json(const std::vector<base::StrapiSchema>& schemas);

// Every file's endpoints as recorded, files in the scan's order, as a JSON
// array of {method, path, handler, file, line} laid out as the snapshot is;
// "[]" when there are none. Never fails: bytes of a path that are not
// Unicode read U+FFFD.
std::string render_endpoints_json(const base::ScanResult& scan);

}  // namespace tolvar::format
