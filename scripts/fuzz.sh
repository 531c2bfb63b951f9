#!/usr/bin/env bash
# Runs each fuzz harness of tests/fuzz for a while, one after the other:
#   fuzz.sh <build-dir> <seconds-each> [harness...]
# (all harnesses when none is named). Each starts from its seeds in tests/fuzz/<name>/seeds (read
# only) and grows a working corpus in <build-dir>/corpus/<name>; an input that crashes, trips a
# sanitizer or runs too long is kept as <build-dir>/findings/<name>-* and the script fails. One
# job at a time, so a run takes one processor.
set -euo pipefail

usage="usage: fuzz.sh <build-dir> <seconds-each> [harness...]"
build=${1:?$usage}
seconds=${2:?$usage}
shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The longest input each harness is given, in bytes: about the size of a large real input of its
# kind (a configuration, a JSON document or log line, a pattern with a few subject lines, a glob
# list with a path). Longer inputs mostly slow the search down.
declare -A max_len=([config]=4096 [json_documents]=8192 [pattern]=2048 [glob]=1024)
fuzzers=("$@")
if ((${#fuzzers[@]} == 0)); then fuzzers=(config json_documents pattern glob); fi

status=0
for name in "${fuzzers[@]}"; do
  if [[ -z ${max_len[$name]:-} ]]; then
    echo "fuzz: no harness named $name" >&2
    exit 2
  fi
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/findings"
  echo "fuzz: $name for ${seconds}s"
  # -timeout: one input taking longer than 10 s is a finding (the engine's match limits keep a
  # pattern's work on these short lines far below that).
  if ! "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$name]}" -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
    "$corpus" "$root/tests/fuzz/$name/seeds" 2>"$build/fuzz-$name.log"; then
    echo "fuzz: $name found a problem; see $build/fuzz-$name.log and $build/findings/" >&2
    tail -n 30 "$build/fuzz-$name.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/fuzz-$name.log" || true
  fi
done
exit "$status"
