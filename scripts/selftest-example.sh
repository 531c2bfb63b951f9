#!/usr/bin/env bash
# The rule-engine self-test on a configuration `tarnwick init` makes for the example project, as
# CI runs it: a rule, fixture or parser that stops matching its canary fails the build.
#
# Usage: scripts/selftest-example.sh [path/to/tarnwick]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(realpath "${1:-$root/build/tarnwick}")"

# Everything init writes (the project, its hook, the user's skills and agent settings) stays in a
# scratch directory.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export TARNWICK_BIN="$bin"
shop="$work/shop"
mkdir -p "$HOME" "$shop"
cp -R "$root/examples/src" "$root/examples/.gitignore" "$shop"
git -C "$shop" init -q -b main
(cd "$shop" && "$bin" init >/dev/null)

# The project's own copy of ast-grep, as `npm i -D @ast-grep/cli` would install it, so the AST
# checks run rather than degrade to warnings.
mkdir -p "$shop/node_modules/.bin"
ln -s "$root/tests/tools/node_modules/.bin/ast-grep" "$shop/node_modules/.bin/ast-grep"

out="$work/self-test.txt"
status=0
(cd "$shop" && "$bin" --self-test --config .tarnwick/config.toml) 2>"$out" || status=$?
cat "$out"
# Only OK lines pass: a WARN line means a check was not made.
if [[ $status -ne 0 ]] || grep -qv '^OK ' "$out"; then
  echo "selftest-example: the self-test did not pass cleanly (exit status $status)" >&2
  exit 1
fi
echo "selftest-example: $(wc -l <"$out") checks passed"
