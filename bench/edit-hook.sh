#!/bin/sh
# Times the agent edit hook (hooks/edit-hook.sh, fed Claude Code's recorded after-edit payload) on
# a clean edit against `tarnwick --file` alone on the same file, and the start of the JSON parsers
# a hook could have used instead of bash's own matching.
#   bench/edit-hook.sh BIN              environment: RUNS (default 40)
set -eu
[ $# -eq 1 ] || { echo "usage: $0 BIN" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH="$here/../tests/tools/node_modules/.bin:$PATH"
TARNWICK_ENGINE_ROOT=$(cd "$here/.." && pwd)
TARNWICK_BIN=$bin
export PATH TARNWICK_ENGINE_ROOT TARNWICK_BIN
repo=$(mktemp -d /tmp/tarnwick-edit-bench.XXXXXX)
trap 'rm -rf "$repo"' EXIT
cd "$repo"
git init -q -b main
mkdir -p .tarnwick src
cp "$here/config.toml" .tarnwick/config.toml
awk 'BEGIN { for (l = 0; l < 200; l++) printf "export const v%d = %d; // line %d\n", l, l, l }' > src/edited.ts
sed -e "s#@ROOT@#$repo#g" -e "s#@FILE@#$repo/src/edited.ts#g" \
  "$here/../tests/fixtures/agent-payloads/claude-post-edit.json" > payload.json
hook="$here/../hooks/edit-hook.sh"
"$hook" < payload.json

# Through the shell (hyperfine subtracts its start) so that the hook can read the payload.
hyperfine -i -w 5 -r "${RUNS:-40}" --style basic --export-json "$repo/hook.json" \
  "$bin --file src/edited.ts --config .tarnwick/config.toml" \
  "$hook < payload.json"
hyperfine -N -i -w 3 -r "${RUNS:-40}" --style basic --export-json "$repo/parsers.json" \
  "jq -r .tool_input.file_path payload.json" \
  "node -e 'JSON.parse(require(\"fs\").readFileSync(\"payload.json\", \"utf8\"))'" \
  "bash -c 'exit 0'"
for f in hook parsers; do
  jq -r '.results[] | "\(.command)\tmedian \(.median * 1000 | . * 10 | round / 10) ms"' "$repo/$f.json"
done
