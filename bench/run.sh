#!/usr/bin/env bash
# Scan throughput: builds a Release tolvar (once), writes a deterministic
# project of FILES source files across the six languages, and measures it and
# every directory given after it. For each project, in one run: the scan
# (`tolvar scan --format json`) on all processors, the same scan pinned to
# one core with taskset, and a one-thread parse-only pass over the same files
# (walk, read, parse, nothing else) pinned to that same core; the best wall
# time of BENCH_REPEAT runs of each (taken in turn, the pinned two in
# alternating order, so a change in the machine's load falls on all alike),
# the ratios of the scans to the parse-only pass and the peak RSS, then the
# time of each step of one more scan on all processors and one pinned
# (bench_phases: walk, the wait for the last parse, merge, bind, tag,
# render, write). When universal-ctags is installed, also its time (one
# thread, no syntax trees) on the files the parse-only pass parsed, as a
# user's point of comparison.
# The load average is printed as read before the build, and at the end:
# figures taken under load are not comparable. With BENCH_STRACE=1 and
# strace installed, also the system calls of one scan per scanned file. Not
# a test: nothing here passes or fails on speed.
#
# It then times the multi-file `tolvar scan` of the generated project with
# and without --full and prints what --full adds to a plain scan.
#
# Then it times the start of the change notifier of `watch` on a tree of
# BENCH_WATCH_DIRS directories and the CPU time an idle `watch` uses.
#
# With BENCH_GROWTH=1 it finally scans (--format json) projects of 1x, 2x
# and 4x FILES files made by the same generator, and prints the time and peak
# memory of each and their ratios to the 1x scan: both should grow in
# proportion to the files, not faster.
#
# Usage: bench/run.sh [FILES [SEED]] [DIR...]   (defaults 3000 and 42)
# Environment: BENCH_FILES, BENCH_SEED, BENCH_JOBS (build parallelism),
#              BENCH_REPEAT (runs of each measurement, default 5),
#              BENCH_CORE (the core of the pinned runs, default 0),
#              BENCH_STRACE (1 to count system calls),
#              BENCH_WATCH_DIRS (directories of the watched tree, default 10000),
#              BENCH_GROWTH (1: also the 1x/2x/4x growth runs; off by default,
#              since making the larger projects takes minutes).
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
files=${BENCH_FILES:-3000}
seed=${BENCH_SEED:-42}
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then files=$1; shift; fi
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then seed=$1; shift; fi
extra_dirs=()
for dir in "$@"; do
  if [[ ! -d "$dir" ]]; then
    echo "run.sh: not a directory: '$dir'" >&2
    exit 2
  fi
  extra_dirs+=("$(cd "$dir" && pwd)")
done
repeat=${BENCH_REPEAT:-5}
build="$repo/build-bench"
out="$bench_dir/out"

if ! [[ "$files" =~ ^[0-9]+$ && "$files" -ge 6 ]]; then
  echo "run.sh: FILES must be a whole number of at least 6, got '$files'" >&2
  exit 2
fi
if ! [[ "$seed" =~ ^[0-9]+$ ]]; then
  echo "run.sh: SEED must be a whole number, got '$seed'" >&2
  exit 2
fi
if ! [[ "$repeat" =~ ^[0-9]+$ && "$repeat" -ge 1 ]]; then
  echo "run.sh: BENCH_REPEAT must be a whole number of at least 1, got '$repeat'" >&2
  exit 2
fi

load_average() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
# Read before our own build and project generation, which would show in it.
load_before=$(load_average)

# ---------------------------------------------------------------- build
# A configure that failed (set-up not run yet, say) leaves a cache but no
# build.ninja, so the cache alone does not mean the tree is ready.
if [[ ! -f "$build/build.ninja" ]] ||
  ! grep -qs "^TOLVAR_BENCH:BOOL=ON$" "$build/CMakeCache.txt"; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_SANITIZE=OFF \
    -DTOLVAR_TESTS=OFF -DTOLVAR_BENCH=ON >/dev/null
fi
cmake --build "$build" --parallel "${BENCH_JOBS:-$(nproc)}" \
  --target tolvar bench_parse_only bench_measure bench_phases bench_watch_setup >/dev/null
tolvar="$build/src/cli/tolvar"
parse_only="$build/bench/bench_parse_only"
measure="$build/bench/bench_measure"
phases="$build/bench/bench_phases"
watch_setup="$build/bench/bench_watch_setup"

# ---------------------------------------------------------------- project
# A linear congruential generator in shell arithmetic: the same seed gives
# the same project with any bash, and no subshell is spawned per number.
rng=$seed
next() { rng=$(((rng * 1103515245 + 12345) % 2147483648)); r=$((rng >> 8)); }

exts=(ts tsx js jsx py php)
per_dir=25
per_lang=$((files / 6))

# rel_path I: the path of generated file I below the project root, in `p`.
rel_path() {
  local i=$1 lang=$(($1 % 6))
  case $lang in
    0|2) p="services/api/src/mod$((i / per_dir))/unit$i.${exts[$lang]}" ;;
    1|3) p="apps/web/src/mod$((i / per_dir))/Widget$i.${exts[$lang]}" ;;
    4) p="services/py/app/mod$((i / per_dir))/unit$i.py" ;;
    5) p="services/php/app/Mod$((i / per_dir))/Unit$i.php" ;;
  esac
}

# peer I: another file of the same language as I, in `j`.
peer() {
  next
  j=$(((r % per_lang) * 6 + $1 % 6))
  if ((j >= files || j == $1)); then j=$(($1 % 6)); fi
}

verbs=(load save find list create update remove sync render format)
nouns=(order user invoice cart product session report token item account)

# word I K: a verb and a noun for unit K of file I, in `v`, `n` and `N`. The
# first unit's verb is fixed by I so that peers can import it by name.
word() {
  next; v=${verbs[r % 10]}; next; n=${nouns[r % 10]}; N=${n^}
  if (($2 == 0)); then v=${verbs[$1 % 10]}; fi
}

gen_ts() {  # typescript and javascript share the module shape
  local i=$1 typed=$2 s="" k units
  peer "$i"
  s+="import { ${verbs[j % 10]}_${j}_0 } from \"../mod$((j / per_dir))/unit$j\";"$'\n'
  s+="import express from \"express\";"$'\n'
  s+="import { z } from \"zod\";"$'\n\n'
  s+="const router = express.Router();"$'\n\n'
  next; units=$((2 + r % 6))
  for ((k = 0; k < units; k++)); do
    word "$i" "$k"
    if ((typed)); then
      s+="/** A ${n} record as the API returns it. */"$'\n'
      s+="export interface ${N}${i}_${k} {"$'\n  id: number;\n  name: string;\n  tags: string[];\n}\n\n'
      s+="export type ${N}Key${i}_${k} = Pick<${N}${i}_${k}, \"id\">;"$'\n\n'
    fi
    s+="/**"$'\n'" * ${v^}s ${n} entries for unit $i."$'\n'" * Falls back to the cache when the store is down."$'\n'" */"$'\n'
    if ((typed)); then
      s+="export async function ${v}_${i}_${k}(id: number, limit = 20): Promise<${N}${i}_${k}[]> {"$'\n'
    else
      s+="export async function ${v}_${i}_${k}(id, limit = 20) {"$'\n'
    fi
    s+="  const rows = await ${verbs[j % 10]}_${j}_0(id);"$'\n'
    s+="  const parsed = z.array(z.object({ id: z.number() })).parse(rows);"$'\n'
    s+="  return parsed.slice(0, limit).map((row) => ({ ...row, name: String(row.id), tags: [] }));"$'\n}\n\n'
    s+="export class ${N}Service${i}_${k} {"$'\n'
    if ((typed)); then
      s+="  private readonly cache = new Map<number, ${N}${i}_${k}>();"$'\n\n'
      s+="  // Reads through the cache first."$'\n'
      s+="  async get(id: number): Promise<${N}${i}_${k} | undefined> {"$'\n'
    else
      s+="  cache = new Map();"$'\n\n'
      s+="  // Reads through the cache first."$'\n'
      s+="  async get(id) {"$'\n'
    fi
    s+="    if (this.cache.has(id)) return this.cache.get(id);"$'\n'
    s+="    const [first] = await ${v}_${i}_${k}(id, 1);"$'\n'
    s+="    return first;"$'\n  }\n}\n\n'
    s+="router.get(\"/${n}s/:id\", async (req, res) => {"$'\n'
    s+="  res.json(await new ${N}Service${i}_${k}().get(Number(req.params.id)));"$'\n});\n'
    s+="router.post(\"/${n}s\", ${v}_${i}_${k});"$'\n\n'
  done
  s+="export default router;"$'\n'
  printf '%s' "$s"
}

gen_jsx() {
  local i=$1 typed=$2 s="" k units
  peer "$i"
  s+="import React, { useEffect, useState } from \"react\";"$'\n'
  s+="import { Widget$j } from \"../mod$((j / per_dir))/Widget$j\";"$'\n\n'
  next; units=$((1 + r % 5))
  for ((k = 0; k < units; k++)); do
    word "$i" "$k"
    if ((typed)); then
      s+="type ${N}Props${i}_${k} = { id: number; onSelect?: (id: number) => void };"$'\n\n'
      s+="/** Shows one ${n} with its actions. */"$'\n'
      s+="export function ${N}Panel${i}_${k}({ id, onSelect }: ${N}Props${i}_${k}) {"$'\n'
      s+="  const [items, setItems] = useState<string[]>([]);"$'\n'
    else
      s+="/** Shows one ${n} with its actions. */"$'\n'
      s+="export function ${N}Panel${i}_${k}({ id, onSelect }) {"$'\n'
      s+="  const [items, setItems] = useState([]);"$'\n'
    fi
    s+="  useEffect(() => {"$'\n'
    s+="    fetch(\`/api/${n}s/\${id}\`).then((r) => r.json()).then(setItems);"$'\n'
    s+="  }, [id]);"$'\n'
    s+="  return ("$'\n'
    s+="    <section className=\"${n}-panel\">"$'\n'
    s+="      <h2>${N} {id}</h2>"$'\n'
    s+="      <ul>"$'\n'
    s+="        {items.map((item) => ("$'\n'
    s+="          <li key={item}>{item}</li>"$'\n'
    s+="        ))}"$'\n'
    s+="      </ul>"$'\n'
    s+="      <Widget$j id={id} />"$'\n'
    s+="      <button type=\"button\" onClick={() => onSelect?.(id)}>${v^}</button>"$'\n'
    s+="    </section>"$'\n'
    s+="  );"$'\n}\n\n'
  done
  s+="export const Widget$i = ${N}Panel${i}_0;"$'\n'
  printf '%s' "$s"
}

gen_py() {
  local i=$1 s="" k units
  peer "$i"
  s+="\"\"\"Unit $i of the Python service.\"\"\""$'\n\n'
  s+="from dataclasses import dataclass"$'\n'
  s+="from flask import Blueprint, jsonify, request"$'\n\n'
  s+="from app.mod$((j / per_dir)).unit$j import ${verbs[j % 10]}_${j}_0"$'\n\n'
  s+="bp = Blueprint(\"unit$i\", __name__)"$'\n\n\n'
  next; units=$((2 + r % 6))
  for ((k = 0; k < units; k++)); do
    word "$i" "$k"
    s+="# A ${n} row as stored."$'\n'
    s+="@dataclass"$'\n'
    s+="class ${N}${i}_${k}:"$'\n'
    s+="    id: int"$'\n    name: str = ""\n\n'
    s+="    def label(self) -> str:"$'\n'
    s+="        return f\"{self.id}: {self.name}\""$'\n\n\n'
    s+="# ${v^}s ${n} entries; the store may be slow."$'\n'
    s+="def ${v}_${i}_${k}(item_id: int, limit: int = 20) -> list:"$'\n'
    s+="    rows = ${verbs[j % 10]}_${j}_0(item_id)"$'\n'
    s+="    return [${N}${i}_${k}(row, str(row)) for row in rows][:limit]"$'\n\n\n'
    s+="@bp.route(\"/${n}s/<int:item_id>\", methods=[\"GET\", \"POST\"])"$'\n'
    s+="def ${n}_view_${i}_${k}(item_id):"$'\n'
    s+="    if request.method == \"POST\":"$'\n'
    s+="        return jsonify(ok=True)"$'\n'
    s+="    return jsonify([row.label() for row in ${v}_${i}_${k}(item_id)])"$'\n\n\n'
  done
  printf '%s' "$s"
}

gen_php() {
  local i=$1 s="" k units
  peer "$i"
  s+="<?php"$'\n\n'
  s+="namespace App\\Mod$((i / per_dir));"$'\n\n'
  s+="use App\\Mod$((j / per_dir))\\Unit$j;"$'\n'
  s+="use Illuminate\\Http\\Request;"$'\n'
  s+="use Illuminate\\Support\\Facades\\Route;"$'\n\n'
  s+="/**"$'\n'" * Controller of unit $i."$'\n'" */"$'\n'
  s+="class Unit$i"$'\n{\n'
  next; units=$((2 + r % 6))
  for ((k = 0; k < units; k++)); do
    word "$i" "$k"
    s+="    /**"$'\n'"     * ${v^}s one ${n}."$'\n'"     */"$'\n'
    s+="    public function ${v}${N}$k(Request \$request, int \$id): array"$'\n    {\n'
    s+="        \$peer = new Unit$j();"$'\n'
    s+="        \$rows = \$peer->load(\$id);"$'\n'
    s+="        return array_map(fn (\$row) => ['id' => \$row, 'name' => (string) \$row], \$rows);"$'\n'
    s+="    }"$'\n\n'
  done
  s+="    public function load(int \$id): array"$'\n    {\n        return [\$id];\n    }\n}\n\n'
  for ((k = 0; k < units; k++)); do
    word "$i" "$k"
    s+="Route::get('/${n}s/{id}', [Unit$i::class, 'load']);"$'\n'
  done
  printf '%s' "$s"
}

write_extras() {  # manifests, a content type and container files
  local root=$1
  printf '%s\n' '{' '  "name": "bench-monorepo",' '  "version": "1.0.0",' '  "private": true,' \
    '  "workspaces": ["apps/*", "services/*"],' '  "scripts": { "build": "turbo build", "test": "vitest" },' \
    '  "devDependencies": { "typescript": "^5.4.0", "vitest": "^1.5.0" }' '}' >"$root/package.json"
  printf '%s\n' '{' '  "name": "web",' '  "version": "0.1.0",' '  "scripts": { "dev": "next dev" },' \
    '  "dependencies": { "next": "14.2.0", "react": "18.3.0", "react-dom": "18.3.0", "zod": "^3.23.0" }' \
    '}' >"$root/apps/web/package.json"
  printf '%s\n' '{' '  "name": "api",' '  "version": "0.1.0",' '  "scripts": { "start": "node dist/index.js" },' \
    '  "dependencies": { "express": "^4.19.0", "zod": "^3.23.0", "pg": "^8.11.0" }' '}' \
    >"$root/services/api/package.json"
  printf '%s\n' '[project]' 'name = "py-service"' 'version = "0.3.0"' \
    'dependencies = ["flask>=3.0", "sqlalchemy>=2.0", "pydantic>=2.7"]' >"$root/services/py/pyproject.toml"
  printf '%s\n' '{' '  "name": "bench/php-service",' '  "require": { "php": "^8.2", "laravel/framework": "^11.0" }' \
    '}' >"$root/services/php/composer.json"
  mkdir -p "$root/cms/src/api/article/content-types/article"
  printf '%s\n' '{' '  "kind": "collectionType",' \
    '  "info": { "singularName": "article", "pluralName": "articles", "displayName": "Article" },' \
    '  "attributes": {' '    "title": { "type": "string", "required": true },' \
    '    "author": { "type": "relation", "relation": "manyToOne", "target": "api::author.author" }' '  }' '}' \
    >"$root/cms/src/api/article/content-types/article/schema.json"
  printf '%s\n' 'FROM node:20-alpine AS build' 'WORKDIR /app' 'COPY . .' 'RUN npm ci && npm run build' \
    'FROM node:20-alpine' 'ENV NODE_ENV=production' 'EXPOSE 3000' 'CMD ["node", "dist/index.js"]' \
    >"$root/services/api/Dockerfile"
  printf '%s\n' 'services:' '  api:' '    build: ./services/api' '    ports: ["3000:3000"]' \
    '    depends_on: [db]' '    environment:' '      DATABASE_URL: postgres://db/app' '  db:' \
    '    image: postgres:16' '    volumes: ["pgdata:/var/lib/postgresql/data"]' 'volumes:' '  pgdata: {}' \
    >"$root/docker-compose.yml"
}

# make_project N: the project of N generated files (seed `seed`), written
# once and reused, in `project`. The stamp holds a digest of this script, so
# a changed generator rebuilds the project and an unchanged one reuses it.
make_project() {
  local files=$1
  local per_lang=$((files / 6))
  project="$out/project-$files-$seed"
  local stamp="$out/project-$files-$seed.stamp"
  local digest
  digest=$(cksum <"${BASH_SOURCE[0]}")
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$digest" ]]; then return; fi
  rm -rf "$project" "$stamp"
  mkdir -p "$project"
  rng=$seed
  local -A made=()
  local i
  for ((i = 0; i < files; i++)); do
    rel_path "$i"
    # one mkdir per directory, not per file: forks dominate otherwise
    if [[ -z "${made[${p%/*}]:-}" ]]; then
      mkdir -p "$project/${p%/*}"
      made[${p%/*}]=1
    fi
    case $((i % 6)) in
      0) gen_ts "$i" 1 ;;
      1) gen_jsx "$i" 1 ;;
      2) gen_ts "$i" 0 ;;
      3) gen_jsx "$i" 0 ;;
      4) gen_py "$i" ;;
      5) gen_php "$i" ;;
    esac >"$project/$p"
  done
  write_extras "$project"
  printf '%s\n' "$digest" >"$stamp"
}

make_project "$files"

# ---------------------------------------------------------------- measure
# measure_line LOG: the bench_measure report of a finished run, in `m`.
measure_line() { m=$(grep '^measure: ' "$1" | tail -n 1); }
field() { sed -n "s/.*[[:space:]]$1=\\([^[:space:]]*\\).*/\\1/p" <<<"$2"; }

pinned=(taskset -c "${BENCH_CORE:-0}")
if ! command -v taskset >/dev/null 2>&1; then pinned=(); fi
min() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }
# universal-ctags names itself so; another ctags takes other options
ctags=""
for candidate in ctags-universal universal-ctags ctags; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" --version 2>/dev/null | grep -q '^Universal Ctags'; then
    ctags=$candidate
    break
  fi
done

# bench_project LABEL DIR: the measurements of one project, printed.
bench_project() {
  local label=$1 dir=$2 json="$out/scan.json" log="$out/scan.log" list="$out/files.txt" k
  local scan_best="" scan_rss=0 pin_best="" pin_rss=0 parse_best="" parse_rss=0 parse_report=""
  local ctags_best=""
  # the file list for ctags, from an untimed pass
  if [[ -n "$ctags" ]] && ! "$parse_only" "$dir" "$list" >/dev/null 2>"$out/parse_only.log"; then
    echo "run.sh: bench_parse_only $dir failed:" >&2
    cat "$out/parse_only.log" >&2
    exit 1
  fi
  # pinned_scan and parse_pass: one timed run each, best kept
  pinned_scan() {
    if ((${#pinned[@]} > 0)); then
      "${pinned[@]}" "$measure" "$tolvar" scan "$dir" --format json --out "$json" 2>"$log" || exit 1
      measure_line "$log"
      pin_best=$(min "$(field seconds "$m")" "$pin_best")
      pin_rss=$(field max_rss_kib "$m")
    fi
  }
  parse_pass() {
    if ! parse_report=$("${pinned[@]}" "$measure" "$parse_only" "$dir" 2>"$out/parse_only.log"); then
      echo "run.sh: bench_parse_only $dir failed:" >&2
      cat "$out/parse_only.log" >&2
      exit 1
    fi
    measure_line "$out/parse_only.log"
    parse_best=$(min "$(field seconds "$m")" "$parse_best")
    parse_rss=$(field max_rss_kib "$m")
  }
  for ((k = 0; k < repeat; k++)); do
    rm -f "$json"
    if ! "$measure" "$tolvar" scan "$dir" --format json --out "$json" 2>"$log" || [[ ! -s "$json" ]]; then
      echo "run.sh: tolvar scan $dir failed:" >&2
      grep -v '^measure: ' "$log" >&2 || true
      exit 1
    fi
    measure_line "$log"
    scan_best=$(min "$(field seconds "$m")" "$scan_best")
    scan_rss=$(field max_rss_kib "$m")
    if ((k % 2 == 0)); then
      pinned_scan
      parse_pass
    else
      parse_pass
      pinned_scan
    fi
    if [[ -n "$ctags" ]]; then
      if ! "${pinned[@]}" "$measure" "$ctags" -f "$out/tags" -L "$list" >/dev/null 2>"$out/ctags.log"; then
        echo "run.sh: $ctags on the files of $dir failed:" >&2
        grep -v '^measure: ' "$out/ctags.log" >&2 || true
        exit 1
      fi
      measure_line "$out/ctags.log"
      ctags_best=$(min "$(field seconds "$m")" "$ctags_best")
    fi
  done
  # line_count is a member of file records only, one per scanned file.
  local scanned skipped calls=""
  scanned=$(grep -c '"line_count": ' "$json" || true)
  skipped=$(grep -c '^tolvar: skip ' "$log" || true)
  if [[ ${BENCH_STRACE:-0} == 1 ]] && command -v strace >/dev/null 2>&1; then
    strace -c -f -o "$out/strace.txt" "$tolvar" scan "$dir" --format json --out "$json" 2>/dev/null
    calls=$(awk '$NF == "total" { print $4 }' "$out/strace.txt")
  fi
  awk -v label="$label" -v repeat="$repeat" -v scanned="$scanned" -v skipped="$skipped" \
    -v ss="$scan_best" -v srss="$scan_rss" -v ps="$pin_best" -v prss="$pin_rss" \
    -v os="$parse_best" -v orss="$parse_rss" -v parsed="$(field files " $parse_report")" \
    -v bytes="$(field bytes " $parse_report")" -v calls="$calls" -v cs="$ctags_best" 'BEGIN {
    printf "%s: %d files scanned, %d skipped; best of %d\n", label, scanned, skipped, repeat
    printf "  scan               : %8.3f s  %9.0f files/s  peak RSS %7.1f MiB  %5.2fx parse only\n",
           ss, (ss > 0 ? scanned / ss : 0), srss / 1024, (os > 0 ? ss / os : 0)
    if (ps != "") printf "  scan on one core   : %8.3f s  %9.0f files/s  peak RSS %7.1f MiB  %5.2fx parse only\n",
           ps, (ps > 0 ? scanned / ps : 0), prss / 1024, (os > 0 ? ps / os : 0)
    printf "  parse only, 1 thread: %7.3f s  (%d files, %.1f MiB of source, peak RSS %.1f MiB)\n",
           os, parsed, bytes / 1048576, orss / 1024
    if (cs != "") printf "  universal-ctags    : %8.3f s  on the same files, one core  (scan %.2fx, pinned scan %.2fx)\n",
           cs, (cs > 0 ? ss / cs : 0), (cs > 0 && ps != "" ? ps / cs : 0)
    if (calls != "") printf "  system calls       : %d, %.1f per scanned file\n", calls, (scanned > 0 ? calls / scanned : 0)
  }'  # where one more scan's wall time went, step by step (seconds)
  local steps
  steps=$("$phases" "$dir" "$out/phases.json" 2>/dev/null | sed -e 's/^phases: //' -e 's/ user=.*//') || exit 1
  echo "  steps, all cores   : $steps"
  if ((${#pinned[@]} > 0)); then
    steps=$("${pinned[@]}" "$phases" "$dir" "$out/phases.json" 2>/dev/null | sed -e 's/^phases: //' -e 's/ user=.*//') ||
      exit 1
    echo "  steps, one core    : $steps"
  fi
}

printf 'load average before the build: %s  (pinned runs on core %s)\n' "$load_before" "${BENCH_CORE:-0}"
bench_project "generated project, seed $seed (${project#"$repo"/})" "$project"
for dir in "${extra_dirs[@]}"; do bench_project "$dir" "$dir"; done

# The multi-file mode writes into the project's .tolvar, which the walk
# skips as a hidden directory, so the runs do not see each other's output.
plain_best=""
full_best=""
for ((k = 0; k < repeat; k++)); do
  for mode in plain full; do
    args=(scan "$project")
    if [[ $mode == full ]]; then args+=(--full); fi
    mode_log="$out/scan-$mode.log"
    if ! "$measure" "$tolvar" "${args[@]}" 2>"$mode_log"; then
      echo "run.sh: tolvar ${args[*]} failed:" >&2
      grep -v '^measure: ' "$mode_log" >&2 || true
      exit 1
    fi
    measure_line "$mode_log"
    seconds=$(field seconds "$m")
    if [[ $mode == full ]]; then
      full_best=$(awk -v a="$seconds" -v b="${full_best:-$seconds}" 'BEGIN { print (a < b ? a : b) }')
    else
      plain_best=$(awk -v a="$seconds" -v b="${plain_best:-$seconds}" 'BEGIN { print (a < b ? a : b) }')
    fi
  done
done
txt_bytes=$(wc -c <"$project/.tolvar/context.txt")
ndjson_bytes=$(wc -c <"$project/.tolvar/context.ndjson")

awk -v repeat="$repeat" -v plain="$plain_best" -v full="$full_best" -v txt="$txt_bytes" -v nd="$ndjson_bytes" 'BEGIN {
  printf "generated project, documents:\n"
  printf "  scan (documents)   : %8.3f s  best of %d\n", plain, repeat
  printf "  scan --full        : %8.3f s  best of %d  (context.txt %.1f MiB, context.ndjson %.1f MiB)\n",
         full, repeat, txt / 1048576, nd / 1048576
  printf "  --full over plain  : %+7.1f %%\n", (plain > 0 ? (full - plain) / plain * 100 : 0)
}'

# ---------------------------------------------------------------- watch
watch_dirs=${BENCH_WATCH_DIRS:-10000}
if ! [[ "$watch_dirs" =~ ^[0-9]+$ && "$watch_dirs" -ge 1 ]]; then
  echo "run.sh: BENCH_WATCH_DIRS must be a whole number of at least 1, got '$watch_dirs'" >&2
  exit 2
fi
tree="$out/tree-$watch_dirs"
if [[ ! -f "$tree.done" ]]; then
  rm -rf "$tree"
  # a hundred directories below each of the first level, made by one mkdir
  dirs=()
  for ((i = 0; i < watch_dirs; i++)); do
    if ((i % 100 == 0)); then dirs+=("$tree/d$((i / 100))"); else dirs+=("$tree/d$((i / 100))/e$((i % 100))"); fi
  done
  printf '%s\0' "${dirs[@]}" | xargs -0 mkdir -p
  printf 'export const x = 1;\n' >"$tree/d0/x.ts"
  touch "$tree.done"
fi

setups=()
for run in 1 2 3; do
  if ! report=$("$watch_setup" "$tree"); then
    echo "run.sh: bench_watch_setup failed" >&2
    exit 1
  fi
  setups+=("$(field seconds " $report")")
done

# An idle watch sleeps until the system reports a change: its CPU time must
# not grow while nothing changes.
watch_log="$out/watch.log"
"$tolvar" watch "$tree" 2>"$watch_log" &
watch_pid=$!
watches() { cat /proc/"$watch_pid"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true; }
for ((t = 0; t < 600 && $(watches) <= watch_dirs; t++)); do sleep 0.1; done
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$watch_pid"/stat; }
idle_seconds=5
before=$(cpu_ticks)
sleep "$idle_seconds"
after=$(cpu_ticks)
watched=$(watches)
kill "$watch_pid"
wait "$watch_pid" 2>/dev/null || true

awk -v dirs="$watch_dirs" -v a="${setups[0]}" -v b="${setups[1]}" -v c="${setups[2]}" -v watched="$watched" \
  -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v idle="$idle_seconds" 'BEGIN {
  printf "  watch set-up       : %8.3f s  (runs %.3f %.3f %.3f s; %d directories, %d watched by tolvar watch)\n",
         (a < b ? (a < c ? a : c) : (b < c ? b : c)), a, b, c, dirs, watched
  printf "  idle watch         : %8.3f s of CPU in %d s\n", ticks / hz, idle
}'
# ---------------------------------------------------------------- growth
if [[ ${BENCH_GROWTH:-0} == 1 ]]; then
  echo "  growth (scan --format json, best time of $repeat, highest peak RSS):"
  base_seconds=""
  base_rss=""
  for factor in 1 2 4; do
    make_project $((files * factor))
    growth_json="$out/growth-$factor.json"
    growth_log="$out/growth.log"
    best=""
    rss=0
    for ((k = 0; k < repeat; k++)); do
      if ! "$measure" "$tolvar" scan "$project" --format json --out "$growth_json" 2>"$growth_log"; then
        echo "run.sh: tolvar scan of $project failed:" >&2
        grep -v '^measure: ' "$growth_log" >&2 || true
        exit 1
      fi
      measure_line "$growth_log"
      best=$(awk -v a="$(field seconds "$m")" -v b="${best:-$(field seconds "$m")}" 'BEGIN { print (a < b ? a : b) }')
      rss=$(awk -v a="$(field max_rss_kib "$m")" -v b="$rss" 'BEGIN { print (a > b ? a : b) }')
    done
    base_seconds=${base_seconds:-$best}
    base_rss=${base_rss:-$rss}
    awk -v factor="$factor" -v n=$((files * factor)) -v s="$best" -v rss="$rss" -v bs="$base_seconds" \
      -v brss="$base_rss" 'BEGIN {
      printf "    %dx %6d files : %8.3f s  peak RSS %7.1f MiB   time x%.2f  memory x%.2f\n",
             factor, n, s, rss / 1024, (bs > 0 ? s / bs : 0), (brss > 0 ? rss / brss : 0)
    }'
  done
fi
printf 'load average at the end: %s\n' "$(load_average)"
