#!/usr/bin/env bash
# A short demonstration of tarnwick on the bundled example project.
set -uo pipefail
bin=${1:-build/tarnwick}
run() { printf '\n$ tarnwick %s\n' "$*"; "$bin" "$@"; printf '(exit status %d)\n' $?; }
run --version
run --help
