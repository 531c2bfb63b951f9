#!/usr/bin/env bash
# TypeScript checker benchmark: a staged gate on the fixture project whose only checker is tsc,
# run cold (no build-info file) and warm (the build-info file of the previous run in
# .tarnwick/cache), against the same compiler command typed by hand, cold and warm, and the same
# staged gate without the checker. The compiler dominates; the warm gate minus the warm
# hand-typed compiler, and the gate without the checker, are tarnwick's own share.
#
# Usage: bench/tsc.sh [RUNS]
#   RUNS      hyperfine runs per command (default 10)
# Environment:
#   TARNWICK  the executable to measure (default: build-bench/tarnwick, built as a release build)
# Needs hyperfine and the pinned compiler of tests/tools (make deps).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
tools=$repo/tests/tools/node_modules
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
[ -x "$tools/.bin/tsc" ] || { echo "no compiler at $tools/.bin/tsc (make deps)" >&2; exit 2; }
gate=${TARNWICK:-}
if [ -z "$gate" ]; then
  build=$repo/build-bench
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF \
    >/dev/null
  cmake --build "$build" --target tarnwick -j "$(nproc)" >/dev/null
  gate=$build/tarnwick
fi
echo "machine: $(nproc) processors, $(uname -m), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $("$tools/.bin/tsc" --version)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$repo/tests/fixtures/ts-project/." "$work"
ln -s "$tools" "$work/node_modules"
mkdir -p "$work/.tarnwick"
printf 'roots = ["src"]\n\n[checkers.tsc]\n' >"$work/.tarnwick/config.toml"
printf 'roots = ["src"]\n' >"$work/.tarnwick/no-checkers.toml"
git -C "$work" init -q
git -C "$work" add src
cd "$work"

cache=$work/.tarnwick/cache
build_info=$cache/tsc-tsconfig.json.tsbuildinfo
by_hand="$tools/.bin/tsc --noEmit --pretty false -p $work/tsconfig.json --incremental --tsBuildInfoFile $build_info"
gate_cmd="$gate --staged --config .tarnwick/config.toml"
bare_cmd="$gate --staged --config .tarnwick/no-checkers.toml"

# The second staged run must answer from the first run's build-info file and leave it untouched.
"$gate" --staged --config .tarnwick/config.toml 2>/dev/null || true
before=$(stat -c '%Y.%y %s' "$build_info")
"$gate" --staged --config .tarnwick/config.toml 2>/dev/null || true
after=$(stat -c '%Y.%y %s' "$build_info")
if [ "$before" = "$after" ]; then echo "build-info reused: $build_info unchanged by the second run"
else echo "build-info rewritten by the second run ($before -> $after)"; fi

csv=$work/times.csv
# One preparation per command: cold runs start without the build-info file, warm ones with the
# file the warm-up run left.
hyperfine -N -i -w 1 -r "$runs" --export-csv "$csv" --style none \
  --prepare "rm -f $build_info" --prepare "true" --prepare "rm -f $build_info" --prepare "true" \
  --prepare "true" \
  --command-name "staged gate cold (no build-info)" "$gate_cmd" \
  --command-name "staged gate warm (build-info kept)" "$gate_cmd" \
  --command-name "compiler by hand cold" "$by_hand" \
  --command-name "compiler by hand warm" "$by_hand" \
  --command-name "staged gate without checkers" "$bare_cmd" >/dev/null 2>&1
# Columns: command,mean,stddev,median,user,system,min,max (seconds).
# Processor time (user + system, mean) is what the runs cost, and depends less than wall time on
# what else the machine is doing.
awk -F, 'NR > 1 {printf "  median %7.1f ms  (min %7.1f)  cpu %7.1f ms  %s\n", $4 * 1000,
  $7 * 1000, ($5 + $6) * 1000, $1}' "$csv"
awk -F, 'NR > 1 {m[NR] = $4; c[NR] = $5 + $6}
  END {printf "second staged run against the first: %.1f ms wall (median), %.1f ms cpu saved\n",
         (m[2] - m[3]) * 1000, (c[2] - c[3]) * 1000;
       printf "tarnwick beyond the hand-typed compiler, warm: %.1f ms wall (median), %.1f ms cpu\n",
         (m[3] - m[5]) * 1000, (c[3] - c[5]) * 1000;
       printf "the same staged gate without the checker: %.1f ms wall (median), %.1f ms cpu\n",
         m[6] * 1000, c[6] * 1000}' "$csv"
