#!/usr/bin/env bash
# Whole-repository gate benchmark: `tarnwick scan --scope repo` in the three report formats, the
# regex stage alone and ripgrep on the same rules, paired in rounds on one corpus, with the wall
# time of each command, its ratio to the ripgrep run of the same round and its peak memory.
#
# Usage: bench/gate.sh [CORPUS_DIR] [RUNS]
#   CORPUS_DIR  the corpus (bench/make-corpus.sh CORPUS_DIR), or the four-fold one
#               (COPIES=4 bench/make-corpus.sh CORPUS_DIR); default /tmp/corpus.
#   RUNS        rounds (default 3).
# Environment:
#   THREADS     ripgrep's and the stage's thread count (default: the number of processors)
#   BUILD_DIR   where tarnwick and tarnwick_bench are built (default build-bench)
#   GATE        another tarnwick executable to measure instead of the one built here
#   WARM        set to 0 to skip the round that warms the page cache
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(cd "${1:-/tmp/corpus}" && pwd)
runs=${2:-3}
threads=${THREADS:-$(nproc)}
build=${BUILD_DIR:-$repo/build-bench}
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }
[ -d "$corpus/src" ] || { echo "no corpus at $corpus/src" >&2; exit 2; }

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON \
  -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick tarnwick_bench -j "$threads" >/dev/null
gate=${GATE:-$build/tarnwick}
mkdir -p "$corpus/.tarnwick"
cp "$repo/bench/config.toml" "$corpus/.tarnwick/config.toml"
cd "$corpus"

names=(rg stage json github human)
declare -A cmds=(
  [rg]="rg -P -c -j $threads -f $repo/bench/patterns.txt src"
  [stage]="$build/tarnwick_bench scan $corpus --threads $threads"
  [json]="$gate scan --scope repo --format json --config .tarnwick/config.toml"
  [github]="$gate scan --scope repo --format github --config .tarnwick/config.toml"
  [human]="$gate scan --scope repo --format human --config .tarnwick/config.toml"
)
# "wall_seconds peak_kilobytes" of one run, its output discarded (the last line: GNU time puts a
# line about a non-zero exit status before it).
measure() {
  local out
  out=$(mktemp)
  /usr/bin/time -f '%e %M' -o "$out" $1 >/dev/null 2>&1 || true
  tail -n 1 "$out"
  rm -f "$out"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "corpus: $corpus ($(tr '\n' ' ' <"$corpus/MANIFEST.txt" 2>/dev/null))"
echo "threads: $threads, rounds: $runs, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${WARM:-1}" != 0 ]; then
  for n in "${names[@]}"; do measure "${cmds[$n]}" >/dev/null; done  # warm the page cache
fi
declare -A walls ratios peaks
for ((i = 0; i < runs; i++)); do
  # The order within a round rotates, so no command always runs first.
  order=("${names[@]:i%5}" "${names[@]:0:i%5}")
  declare -A w=()
  for n in "${order[@]}"; do
    read -r t m < <(measure "${cmds[$n]}")
    w[$n]=$t
    walls[$n]+="$t "
    peaks[$n]+="$m "
  done
  line="  round $((i + 1)):"
  for n in "${names[@]}"; do
    r=$(awk -v a="${w[$n]}" -v b="${w[rg]}" 'BEGIN {printf "%.3f", a / b}')
    ratios[$n]+="$r "
    line+=" $n ${w[$n]}s"
  done
  echo "$line"
done
printf '%-8s %14s %18s %16s\n' command "median wall s" "paired ratio to rg" "peak memory MB"
for n in "${names[@]}"; do
  mw=$(tr ' ' '\n' <<<"${walls[$n]}" | grep . | median)
  mr=$(tr ' ' '\n' <<<"${ratios[$n]}" | grep . | median)
  mm=$(tr ' ' '\n' <<<"${peaks[$n]}" | grep . | sort -g | tail -1 | awk '{printf "%.1f", $1 / 1024}')
  printf '%-8s %14s %18s %16s\n' "$n" "$mw" "$mr" "$mm"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
