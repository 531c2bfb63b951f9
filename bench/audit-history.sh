#!/usr/bin/env bash
# Audit benchmark: builds a git repository with 10,000 commits over 5,000 source files (fixed
# authors, dates spaced ten minutes apart ending the day the history is anchored to) in which every
# section of the audit has something to say, then times `audit --json` and the text form of each
# executable given, with wall time, user and system time and peak memory. With two or more
# executables it first checks that they print byte-identical reports in both forms.
#
# Usage: bench/audit-history.sh [BIN...]
#   BIN       tarnwick executables to measure (default: build/tarnwick of this work tree)
# Environment:
#   RUNS      timed runs of each command (default 3)
#   REPO_DIR  where the repository is built (default: a temporary directory, removed at the end);
#             an existing repository there is reused when it holds the same history
#   ANCHOR    the Unix time the history ends at (default: the last UTC midnight). The audit's
#             windows count back from the time it runs, so the same ANCHOR on the same day gives
#             the same report (for SINCE 90; other windows may start between two commits that
#             fall out of them as the day goes on).
#   SINCE     the audit's --since-days (default 90)
#   MERGES    set to 1 for a history in which every tenth commit merges a one-commit branch
#
# The history: one commit 120 days before the anchor imports all 5,000 files (50 areas
# src/modNN of 99 files each, file000.test.ts among them, and 50 files directly in src), then
# 9,999 commits, one every ten minutes up to the anchor (leaving out the day 29 to 30 days before
# it, where the 30-day window starts), each by one of six authors. Most change
# one to three files, a few files of each area far more often than the rest (the hotspots); the
# first files of even areas change with the same file of the next area (coupled pairs); every
# 500th commit changes 25 files (too wide for co-change); ten commits rename a file into another
# area; the baseline shrinks in 20 commits. Beside the history: suppressions, checker health and
# an incident log, so that all seven sections appear.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
since=${SINCE:-90}
anchor=${ANCHOR:-$(($(date -u +%s) / 86400 * 86400))}
[ $# -ge 1 ] || set -- "$repo/build/tarnwick"
for bin in "$@"; do
  [ -x "$bin" ] || { echo "not an executable: $bin" >&2; exit 2; }
done
# The runs happen inside the generated repository: relative paths are made absolute first.
bins=()
for bin in "$@"; do bins+=("$(realpath "$bin")"); done
set -- "${bins[@]}"
# The engine's own packs and the pinned ast-grep, wherever the executables are, so the ratchet's
# scan runs as in a project that installed it.
export TARNWICK_ENGINE_ROOT=${TARNWICK_ENGINE_ROOT:-$repo}
export PATH="$repo/tests/tools/node_modules/.bin:$PATH"
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }

if [ -n "${REPO_DIR:-}" ]; then
  dir=$REPO_DIR
  mkdir -p "$dir"
else
  dir=$(mktemp -d /tmp/tarnwick-audit-bench.XXXXXX)
  trap 'rm -rf "$dir"' EXIT
fi
dir=$(cd "$dir" && pwd)

# The fast-import stream of the whole history. A linear congruential generator of its own keeps
# the history the same with any awk.
history() {
  awk -v anchor="$anchor" -v merges="${MERGES:-0}" '
    function rnd(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return int(seed / 65536) % n }
    function area_name(a) { return sprintf("src/mod%02d", a) }
    function file_path(a, f) { return sprintf("%s/file%03d.ts", area_name(a), f) }
    function base(path, a, f,    t, k) {
      t = sprintf("// %s\nimport { shared } from \"../shared\";\n\n", path)
      if (f % 10 == 3) {
        # A shallow export surface: every declaration exported.
        for (k = 0; k < 6; k++) t = t sprintf("export const c%d = shared + %d;\n", k, k)
        return t
      }
      t = t sprintf("export function run%d(input: number): number {\n", f)
      t = t "  const values = [input, input + 1, input + 2];\n"
      t = t "  return values.map((v) => v * 2).reduce((x, y) => x + y, 0);\n}\n\n"
      t = t "function helper(value: number): number {\n  if (value > 10) {\n    return value - 1;\n  }\n"
      t = t "  return value + 1;\n}\n\n"
      t = t sprintf("const table = [%d, %d, %d];\n", a, f, a + f)
      t = t "export const lookup = (i: number) => table[i] ?? helper(i);\n"
      return t
    }
    # A file after `v` changes: its first text, one line more for every tenth change, and the
    # number of the last change.
    function content(path, v,    t, k) {
      t = text0[path]
      for (k = 1; k <= int(v / 10); k++) t = t sprintf("export const step%d = (n: number) => n + %d;\n", k, k)
      return t sprintf("export const revision = %d;\n", v)
    }
    function data(t) { printf "data %d\n%s\n", length(t), t }
    function change(path) { version[path]++; printf "M 100644 inline %s\n", path; data(content(path, version[path])) }
    # Commit n on main after commit n - 1; with MERGES, every tenth commit from the fifth goes to
    # a branch off main and the next one on main merges it.
    function header(n, when, who,    id, ref, from) {
      id = sprintf("%s <%s@example.com> %d +0000", who, tolower(who), when)
      ref = (merges && n % 10 == 5) ? "side" : "main"
      printf "commit refs/heads/%s\nmark :%d\nauthor %s\ncommitter %s\n", ref, n, id, id
      data(sprintf("change %d", n))
      from = (merges && n % 10 == 6) ? n - 2 : n - 1
      if (n > 1) printf "from :%d\n", from
      if (merges && n % 10 == 6) printf "merge :%d\n", n - 1
    }
    function baseline(entries,    t, k) {
      t = "{\n  \"entries\": {\n"
      for (k = 1; k <= entries; k++) {
        t = t sprintf("    \"%016x\": {\n      \"file\": \"src/mod%02d/file%03d.ts\",\n      \"ruleId\": \"old-rule\"\n    }%s\n", k, k % 50, k % 98, k < entries ? "," : "")
      }
      return t "  },\n  \"generated\": \"2026-01-01T00:00:00.000Z\",\n  \"version\": 1\n}\n"
    }
    BEGIN {
      seed = 20261213
      split("Ann Bob Cy Dee Ed Flo", authors, " ")
      n = 1
      header(n, anchor - 120 * 86400, "Ann")
      printf "M 100644 inline .tarnwick/config.toml\n"; data("")
      printf "M 100644 inline .tarnwick/baseline.json\n"; data(baseline(400))
      for (a = 0; a < 50; a++) {
        for (f = 0; f < 98; f++) {
          p = file_path(a, f)
          if (f == 97) text0[p] = sprintf("export * from \"./file000\";\nexport { run1 } from \"./file001\";\n")
          else text0[p] = base(p, a, f)
          printf "M 100644 inline %s\n", p; data(content(p, 0))
        }
        p = sprintf("%s/file000.test.ts", area_name(a))
        printf "M 100644 inline %s\n", p; data("import { run0 } from \"./file000\";\n")
        p = sprintf("src/root%02d.ts", a)
        text0[p] = base(p, 50, a)
        printf "M 100644 inline %s\n", p; data(content(p, 0))
      }
      moved = 0
      for (n = 2; n <= 10000; n++) {
        a = rnd(50)
        # The first 20 areas belong mostly to one author each; the rest are shared.
        who = (a < 20 && rnd(10) < 9) ? authors[a % 6 + 1] : authors[rnd(6) + 1]
        # Ten minutes apart, with no commit between 29 and 30 days before the anchor: an audit run
        # in the day after the anchor starts its 30-day window in that gap, so two runs a few
        # minutes apart see the same commits.
        back = (10001 - n) * 600
        if (back > 29 * 86400) back += 86400
        header(n, anchor - back, who)
        if (n % 500 == 0) {
          for (k = 0; k < 25; k++) change(file_path((a + k) % 50, 10 + k))
          if (n % 1000 == 0) {
            # Burn the baseline down, and rename one file into another area.
            printf "M 100644 inline .tarnwick/baseline.json\n"; data(baseline(400 - 15 * (n / 500)))
            printf "R %s src/mod%02d/moved-%02d-%03d.ts\n", file_path(moved * 5, 90 + moved % 7), (moved * 5 + 7) % 50, moved * 5, 90 + moved % 7
            moved++
          } else {
            printf "M 100644 inline .tarnwick/baseline.json\n"; data(baseline(400 - 15 * (n / 500)))
          }
          continue
        }
        if (rnd(20) == 0) { change(sprintf("src/root%02d.ts", rnd(50))); continue }
        f = rnd(10) < 3 ? rnd(5) : rnd(90)
        change(file_path(a, f))
        if (f < 3 && a % 2 == 0 && rnd(10) < 9) change(file_path(a + 1, f))
        if (rnd(4) == 0) change(file_path(a, rnd(90)))
      }
    }'
}

fingerprint=$(history | sha256sum | cut -c1-16)
if [ "$(cat "$dir/.bench-history" 2>/dev/null)" != "$fingerprint" ]; then
  rm -rf "$dir" && mkdir -p "$dir"
  git -C "$dir" init -q -b main
  history | git -C "$dir" fast-import --quiet
  git -C "$dir" checkout -q -f main
  echo "$fingerprint" >"$dir/.bench-history"
  echo ".bench-history" >>"$dir/.git/info/exclude"
fi

# The project's records beside the history, never committed: suppressions (one of the three still
# matching a line), a checker switched off by its failures, incidents by 25 rules.
kept=$(printf '%s' 'export const revision = 0;' | sha1sum | cut -c1-40)
printf '{"entries":[{"id":"r","file":"src/mod49/file089.ts","lineHash":"%s"},%s,%s]}\n' "$kept" \
  '{"id":"r","file":"src/mod49/file089.ts","lineHash":"00"}' \
  '{"id":"r","file":"src/gone.ts","lineHash":"00"}' >"$dir/.tarnwick/suppressions.json"
mkdir -p "$dir/.tarnwick/cache"
echo '{"version":1,"checkers":{"knip":{"consecutiveFailures":3},"tsc":{"consecutiveFailures":1}}}' \
  >"$dir/.tarnwick/cache/checker-health.json"
awk 'BEGIN { for (i = 0; i < 300; i++) printf "{\"ruleId\":\"rule-%02d\"}\n", (i * i) % 25 }' \
  >"$dir/.tarnwick/stats.jsonl"

echo "repository: $dir ($(git -C "$dir" rev-list --count HEAD) commits, $(git -C "$dir" ls-files | wc -l) files, anchor $anchor, history $fingerprint)"
echo "window: $since days; runs: $runs; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

cd "$dir"
audit() { "$1" audit --config .tarnwick/config.toml --since-days "$since" "${@:2}"; }

if [ $# -ge 2 ]; then
  out=$(mktemp -d)
  i=0
  for bin in "$@"; do
    audit "$bin" >"$out/$i.txt" 2>"$out/$i.err"
    audit "$bin" --json >"$out/$i.json" 2>>"$out/$i.err"
    if [ $i -gt 0 ]; then
      if cmp -s "$out/0.txt" "$out/$i.txt" && cmp -s "$out/0.json" "$out/$i.json"; then
        echo "reports: $bin prints the same text and JSON as $1"
      else
        echo "reports: $bin DIFFERS from $1 (kept in $out)"
      fi
    fi
    i=$((i + 1))
  done
fi

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf '%-10s %-60s %10s %10s %10s %10s\n' form executable "wall s" "user s" "sys s" "peak MB"
for form in json text; do
  flag=()
  [ "$form" = json ] && flag=(--json)
  for bin in "$@"; do
    walls="" users="" syss="" peak=0
    for ((r = 0; r < runs; r++)); do
      t=$(mktemp)
      /usr/bin/time -f '%e %U %S %M' -o "$t" "$bin" audit --config .tarnwick/config.toml \
        --since-days "$since" "${flag[@]}" >/dev/null 2>&1 ||
        { echo "$bin audit failed; its report: $(audit "$bin" "${flag[@]}" 2>&1 | tail -n 3)" >&2; exit 1; }
      read -r w u s m < <(tail -n 1 "$t")
      rm -f "$t"
      walls+="$w " users+="$u " syss+="$s "
      [ "$m" -gt "$peak" ] && peak=$m
    done
    printf '%-10s %-60s %10s %10s %10s %10.1f\n' "$form" "$bin" \
      "$(tr ' ' '\n' <<<"$walls" | grep . | median)" "$(tr ' ' '\n' <<<"$users" | grep . | median)" \
      "$(tr ' ' '\n' <<<"$syss" | grep . | median)" "$(awk -v k="$peak" 'BEGIN {print k / 1024}')"
  done
done
