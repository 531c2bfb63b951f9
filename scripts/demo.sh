#!/usr/bin/env bash
# A short demonstration of tarnwick on the bundled example project (examples/).
set -uo pipefail
bin=$(realpath "${1:-$(dirname "$0")/../build/tarnwick}")
cd "$(dirname "$0")/.."
config=examples/.tarnwick/config.toml

run() {
  printf '\n$ tarnwick %s\n' "$*"
  "$bin" "$@" 2>&1  # both streams, in order
  printf '(exit status %d)\n' $?
}
section() { printf '\n=== %s\n' "$1"; }

section "Version and help"
run --version
run --help

section "The example project's configuration loads (no gate word given)"
run --config "$config"

section "Configuration errors stop every gate command with exit status 2"
run --staged
run --staged --config examples/.tarnwick/missing.toml

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.tarnwick"
printf 'roots = "src"\n' > "$scratch/.tarnwick/config.toml"
printf 'export default { roots: ["src"] };\n' > "$scratch/.tarnwick/config.mjs"
run --staged --config "$scratch/.tarnwick/config.toml"
run --staged --config "$scratch/.tarnwick/config.mjs"

section "Flag checks"
run --staged --config "$config" --tier slow
run scan --config "$config"
