#!/bin/sh
# Times a staged gate run over 50 changed files in a fresh git repository, for each executable
# given, paired in one hyperfine run: once with the index and the working tree agreeing, once with
# every staged file also changed in the working tree (its staged content then comes from git).
#   bench/staged.sh BIN [BIN...]        environment: RUNS (default 40)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 BIN [BIN...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# The pinned ast-grep, so the AST step runs as in a project that installed it.
PATH="$here/../tests/tools/node_modules/.bin:$PATH"
# The engine's own AST rules, wherever the executables are.
TARNWICK_ENGINE_ROOT=$(cd "$here/.." && pwd)
export PATH TARNWICK_ENGINE_ROOT
repo=$(mktemp -d /tmp/tarnwick-staged-bench.XXXXXX)
trap 'rm -rf "$repo"' EXIT
cd "$repo"
git init -q -b main
git config user.email bench@example.com
git config user.name bench
mkdir -p .tarnwick src
cp "$here/config.toml" .tarnwick/config.toml
i=0
while [ $i -lt 50 ]; do
  awk -v n=$i 'BEGIN { for (l = 0; l < 200; l++) printf "export const v%d_%d = %d; // line %d\n", n, l, l, l }' \
    > "src/file$i.ts"
  i=$((i + 1))
done
git add -A
git commit -q --no-verify -m start
for f in src/*.ts; do echo "export const added = 1;" >> "$f"; done
git add -A

cmds=""
for bin in "$@"; do
  cmds="$cmds|$bin --staged --config .tarnwick/config.toml"
done
run() {
  IFS='|'
  # shellcheck disable=SC2086
  hyperfine -N -i -w 5 -r "${RUNS:-40}" --style basic --export-json "$repo/$1.json" ${cmds#|}
  unset IFS
  python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %.1f ms  %s" % (r["median"] * 1000, r["command"]))' "$repo/$1.json"
}
echo "== index and working tree agree"
run agree
for f in src/*.ts; do echo "export const unstaged = 2;" >> "$f"; done
echo "== every staged file also has unstaged changes"
run differ
