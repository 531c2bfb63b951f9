#!/usr/bin/env bash
# Regex-stage benchmark: the whole-repository scan of the corpus against ripgrep, the hit digest
# against the plain per-line algorithm, and the latency of a single-file scan.
#
# Usage: bench/run.sh [CORPUS_DIR] [RUNS]
#   CORPUS_DIR  built by the corpus recipe (make-corpus.sh CORPUS_DIR); default /tmp/corpus.
#               Keep it outside the repository.
#   RUNS        whole-process runs per measurement (default 5; 21 for the single-file scan).
# Environment:
#   THREADS     thread count for both tools (default: the number of processors)
#   PATTERNS    ripgrep pattern file of the same rules (default ../shared/bench/patterns.txt next to
#               the repository, as in the work tree layout)
#   BUILD_DIR   where the benchmark executable is built (default build-bench)
#   SKIP_PLAIN  set to skip the (slow, single-threaded) plain run of the digest check
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/corpus}
runs=${2:-5}
threads=${THREADS:-$(nproc)}
patterns=${PATTERNS:-$repo/../../shared/bench/patterns.txt}
build=${BUILD_DIR:-$repo/build-bench}

if [ ! -d "$corpus/src" ]; then
  echo "no corpus at $corpus/src; build it with: make-corpus.sh $corpus" >&2
  exit 2
fi
if [ ! -f "$patterns" ]; then
  echo "no ripgrep pattern file at $patterns (set PATTERNS)" >&2
  exit 2
fi
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed" >&2; exit 2; }

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON \
  -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick_bench -j "$threads" >/dev/null
bench=$build/tarnwick_bench

# Wall seconds of one run of the command, its output discarded.
wall() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo "$t0 $t1" | awk '{printf "%.4f\n", $2 - $1}'
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "corpus: $corpus ($(cat "$corpus/MANIFEST.txt" 2>/dev/null | tr '\n' ' '))"
echo "threads: $threads, runs: $runs"

# 1. Same findings as the plain algorithm.
fast=$("$bench" scan "$corpus" --threads "$threads")
echo "fast:  $fast"
if [ -z "${SKIP_PLAIN:-}" ]; then
  plain=$("$bench" scan "$corpus" --plain)
  echo "plain: $plain"
  if [ "$fast" != "$plain" ]; then
    echo "DIGEST MISMATCH" >&2
    exit 1
  fi
  echo "digest: identical"
fi

# 2. Paired whole-process runs against ripgrep; the order within a pair alternates.
ours=()
theirs=()
ratios=()
cd "$corpus"
"$bench" scan "$corpus" --threads "$threads" >/dev/null           # warm the page cache
rg -P -c -j "$threads" -f "$patterns" src >/dev/null || true
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    a=$(wall "$bench" scan "$corpus" --threads "$threads")
    b=$(wall rg -P -c -j "$threads" -f "$patterns" src)
  else
    b=$(wall rg -P -c -j "$threads" -f "$patterns" src)
    a=$(wall "$bench" scan "$corpus" --threads "$threads")
  fi
  ours+=("$a")
  theirs+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f", a / b}')")
  echo "  run $((i + 1)): tarnwick ${a}s  rg ${b}s  ratio ${ratios[-1]}"
done
echo "repo scan median: tarnwick $(printf '%s\n' "${ours[@]}" | median)s," \
  "rg $(printf '%s\n' "${theirs[@]}" | median)s," \
  "paired ratio $(printf '%s\n' "${ratios[@]}" | median)"

# 3. A single-file scan of a 2,000-line file: process start to exit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
# The first 2,000 lines of the corpus in byte order (head closes the pipe early: no pipefail).
(set +o pipefail; find src -type f -name '*.ts' -print0 | LC_ALL=C sort -z | xargs -0 cat 2>/dev/null |
  head -n 2000) >"$work/src/app.ts"
"$bench" file "$work" src/app.ts >/dev/null || true
times=()
for ((i = 0; i < 21; i++)); do times+=("$(wall "$bench" file "$work" src/app.ts)"); done
echo "file scan ($(wc -l <"$work/src/app.ts") lines): median" \
  "$(printf '%s\n' "${times[@]}" | median | awk '{printf "%.1f", $1 * 1000}') ms"
