#!/usr/bin/env bash
# Checker-stage and AST-step benchmark: what a staged gate costs beyond the ast-grep process, the
# stage's parallelism with stand-in checkers, and the single-file gate on the same project.
#
# Usage: bench/checkers.sh [RUNS]
#   RUNS       hyperfine runs per command (default 30)
# Environment:
#   BUILD_DIR  where tarnwick and tarnwick_bench are built (default build-bench)
# Needs hyperfine and the pinned ast-grep of tests/tools (make deps).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
build=${BUILD_DIR:-$repo/build-bench}
ast_grep=$repo/tests/tools/node_modules/.bin/ast-grep
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
[ -x "$ast_grep" ] || { echo "no ast-grep at $ast_grep (make deps)" >&2; exit 2; }

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON \
  -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick tarnwick_bench -j "$(nproc)" >/dev/null
gate=$build/tarnwick
echo "machine: $(nproc) processors, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. The stage with four stand-in checkers of one second each.
for concurrency in 1 4; do "$build/tarnwick_bench" stage 4 "$concurrency"; done

# 2. A staged gate on the example project (its files staged, its own copy of ast-grep), against
# ast-grep alone on the same files with the same rule directories.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$repo/examples/." "$work"
mkdir -p "$work/node_modules/.bin"
ln -s "$ast_grep" "$work/node_modules/.bin/ast-grep"
git -C "$work" init -q
git -C "$work" add -A
printf 'ruleDirs:\n  - "%s"\n' "$repo/rules/baseline/ast" >"$work/sgconfig.yml"
cd "$work"
files=$(git diff --cached --name-only -- '*.ts' '*.tsx' | tr '\n' ' ')
echo "staged: $(git diff --cached --name-only | wc -l) files ($files)"
csv=$work/times.csv
staged_cmd="$gate --staged --config .tarnwick/config.toml"
file_cmd="$gate --file src/checkout.ts --config .tarnwick/config.toml"
ast_cmd="$ast_grep scan --config sgconfig.yml --json $files"
hyperfine -N -i -w 3 -r "$runs" --export-csv "$csv" "$staged_cmd" "$ast_cmd" "$file_cmd" \
  >/dev/null 2>&1
# Columns: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, 'NR > 1 {printf "  median %.1f ms  (mean %.1f, min %.1f)  %s\n", $4 * 1000, $2 * 1000,
  $7 * 1000, $1}' "$csv"
awk -F, 'NR == 2 {s = $4} NR == 3 {a = $4}
  END {printf "staged gate beyond ast-grep: %.1f ms (median difference)\n", (s - a) * 1000}' "$csv"
