#!/usr/bin/env bash
# Regex-stage benchmark: the whole-repository scan of the corpus against ripgrep, the hit digest
# against the plain per-line algorithm, and the latency of a single-file gate run.
#
# Usage: bench/run.sh [CORPUS_DIR] [RUNS]
#   CORPUS_DIR  built by the corpus recipe (bench/make-corpus.sh CORPUS_DIR); default /tmp/corpus.
#               Keep it outside the repository. The runner writes CORPUS_DIR/.tarnwick/config.toml
#               (a copy of bench/config.toml) for the gate commands.
#   RUNS        paired whole-process runs of the repository scans (default 5).
# Environment:
#   THREADS     thread count for both tools (default: the number of processors)
#   PATTERNS    ripgrep pattern file of the same rules (default: bench/patterns.txt)
#   BUILD_DIR   where tarnwick and tarnwick_bench are built (default build-bench)
#   FILE_RUNS   runs of the single-file gate (default 60; timed with hyperfine when installed)
#   SKIP_PLAIN  set to skip the (slow, single-threaded) plain run of the digest check
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(cd "${1:-/tmp/corpus}" && pwd)
runs=${2:-5}
file_runs=${FILE_RUNS:-60}
threads=${THREADS:-$(nproc)}
patterns=${PATTERNS:-$repo/bench/patterns.txt}
build=${BUILD_DIR:-$repo/build-bench}

if [ ! -d "$corpus/src" ]; then
  echo "no corpus at $corpus/src; build it with: bench/make-corpus.sh $corpus" >&2
  exit 2
fi
if [ ! -f "$patterns" ]; then
  echo "no ripgrep pattern file at $patterns (set PATTERNS)" >&2
  exit 2
fi
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed" >&2; exit 2; }

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON \
  -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick tarnwick_bench -j "$threads" >/dev/null
bench=$build/tarnwick_bench
gate=$build/tarnwick
mkdir -p "$corpus/.tarnwick"
cp "$repo/bench/config.toml" "$corpus/.tarnwick/config.toml"

# Wall seconds of one run of the command, its output discarded.
wall() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo "$t0 $t1" | awk '{printf "%.4f\n", $2 - $1}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }

echo "corpus: $corpus ($(tr '\n' ' ' <"$corpus/MANIFEST.txt" 2>/dev/null))"
echo "threads: $threads, runs: $runs, machine: $(nproc) processors, $(uname -m)"
cd "$corpus"

# 1. The fast stage finds exactly what the plain algorithm finds.
fast=$("$bench" scan "$corpus" --threads "$threads")
echo "regex stage: $fast"
if [ -z "${SKIP_PLAIN:-}" ]; then
  plain=$("$bench" scan "$corpus" --plain)
  echo "plain:       $plain"
  [ "$fast" = "$plain" ] || { echo "DIGEST MISMATCH" >&2; exit 1; }
  echo "digest: identical"
fi
# ... and the gate reports those of them with a gated severity ("critical", "high").
if command -v jq >/dev/null; then
  want=$("$bench" scan "$corpus" --format json |
    jq -r '.[] | select(.severity == "critical" or .severity == "high") | "\(.id)\t\(.file)\t\(.line)"' |
    sha256sum | cut -c1-64)
  got=$({ "$gate" scan --scope repo --format json --config .tarnwick/config.toml || true; } |
    jq -r '.violations[] | "\(.id)\t\(.file)\t\(.line)"' | sha256sum | cut -c1-64)
  [ "$want" = "$got" ] || { echo "GATE REPORT DIFFERS FROM THE STAGE" >&2; exit 1; }
  echo "gate report: same (rule, file, line) as the stage's gated findings"
fi

# 2. Paired whole-process runs: the stage (discovery and regex) and the gate command, each against
# ripgrep on the same tree; the order within a round rotates.
stage_cmd=("$bench" scan "$corpus" --threads "$threads")
gate_cmd=("$gate" scan --scope repo --format json --config .tarnwick/config.toml)
rg_cmd=(rg -P -c -j "$threads" -f "$patterns" src)
for cmd in stage_cmd gate_cmd rg_cmd; do
  declare -n c=$cmd
  "${c[@]}" >/dev/null 2>&1 || true  # warm the page cache
done
stage_t=() gate_t=() rg_t=() stage_r=() gate_r=()
for ((i = 0; i < runs; i++)); do
  case $((i % 3)) in
    0) s=$(wall "${stage_cmd[@]}"); g=$(wall "${gate_cmd[@]}"); r=$(wall "${rg_cmd[@]}") ;;
    1) r=$(wall "${rg_cmd[@]}"); s=$(wall "${stage_cmd[@]}"); g=$(wall "${gate_cmd[@]}") ;;
    2) g=$(wall "${gate_cmd[@]}"); r=$(wall "${rg_cmd[@]}"); s=$(wall "${stage_cmd[@]}") ;;
  esac
  stage_t+=("$s") gate_t+=("$g") rg_t+=("$r")
  stage_r+=("$(ratio "$s" "$r")") gate_r+=("$(ratio "$g" "$r")")
  echo "  round $((i + 1)): stage ${s}s  gate ${g}s  rg ${r}s"
done
printf '%s\n' "${rg_t[@]}" | median | xargs printf 'rg -P -c -f patterns.txt: median %ss\n'
echo "regex stage (tarnwick_bench scan): median $(printf '%s\n' "${stage_t[@]}" | median)s," \
  "paired ratio to rg $(printf '%s\n' "${stage_r[@]}" | median)"
echo "gate (tarnwick scan --scope repo --format json): median" \
  "$(printf '%s\n' "${gate_t[@]}" | median)s, paired ratio to rg $(printf '%s\n' "${gate_r[@]}" | median)"

# 3. A single-file gate run on a 2,000-line file, process start to exit, in a fresh git repository
# with the configuration at its top (the layout of an agent's edit hook).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/.tarnwick"
git -C "$work" init -q
cp "$repo/bench/config.toml" "$work/.tarnwick/config.toml"
# The first 2,000 lines of the corpus in byte order (head closes the pipe early: no pipefail).
(set +o pipefail; find src -type f -name '*.ts' -print0 | LC_ALL=C sort -z | xargs -0 cat 2>/dev/null |
  head -n 2000) >"$work/src/app.ts"
cd "$work"
file_cmd="$gate --file src/app.ts --config .tarnwick/config.toml"
# For scale, in the same rounds: the process start of the executable alone and the git call that
# configuration loading makes to find the project root.
floor_cmd="$gate --version"
git_cmd="git rev-parse --show-toplevel"
echo "single file: $(wc -l <src/app.ts) lines, $($file_cmd 2>&1 | grep -o '[0-9]* violation(s)')"
if command -v hyperfine >/dev/null; then
  # Started directly (no shell), so the figures are the commands' own.
  csv=$work/times.csv
  hyperfine -N -i -w 5 -r "$file_runs" --export-csv "$csv" "$file_cmd" "$floor_cmd" "$git_cmd" \
    >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max (seconds).
  awk -F, 'NR > 1 {printf "  median %.1f ms  (mean %.1f, min %.1f, max %.1f)  %s\n",
    $4 * 1000, $2 * 1000, $7 * 1000, $8 * 1000, $1}' "$csv"
else
  # Each run is timed around a fork of this shell, which adds a few milliseconds to every figure.
  file_t=() floor_t=() git_t=()
  for ((i = 0; i < file_runs; i++)); do
    file_t+=("$(wall $file_cmd)")
    floor_t+=("$(wall $floor_cmd)")
    git_t+=("$(wall $git_cmd)")
  done
  ms() { median | awk '{printf "%.1f", $1 * 1000}'; }
  echo "  (no hyperfine: timed through the shell)"
  echo "  median $(printf '%s\n' "${file_t[@]}" | ms) ms  $file_cmd"
  echo "  median $(printf '%s\n' "${floor_t[@]}" | ms) ms  $floor_cmd"
  echo "  median $(printf '%s\n' "${git_t[@]}" | ms) ms  $git_cmd"
fi
