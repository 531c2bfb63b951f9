#!/usr/bin/env bash
# The rule-engine self-test on the example project's configuration, as CI runs it: a rule, fixture
# or parser that stops matching its canary fails the build.
#
# Usage: scripts/selftest-example.sh [path/to/tarnwick]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(realpath "${1:-$root/build/tarnwick}")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$root/examples/." "$work"
config="$work/.tarnwick/config.toml"
# The project's own copy of ast-grep, as `npm i -D @ast-grep/cli` would install it, so the AST
# checks run rather than degrade to warnings.
mkdir -p "$work/node_modules/.bin"
ln -s "$root/tests/tools/node_modules/.bin/ast-grep" "$work/node_modules/.bin/ast-grep"

cd "$work"
out="$work/self-test.txt"
status=0
"$bin" --self-test --config "$config" 2>"$out" || status=$?
cat "$out"
# Only OK lines pass: a WARN line means a check was not made.
if [[ $status -ne 0 ]] || grep -qv '^OK ' "$out"; then
  echo "selftest-example: the self-test did not pass cleanly (exit status $status)" >&2
  exit 1
fi
echo "selftest-example: $(wc -l <"$out") checks passed"
