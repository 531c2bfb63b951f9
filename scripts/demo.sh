#!/usr/bin/env bash
# A short demonstration of tarnwick on the bundled example project (examples/): set up with
# `tarnwick init`, the gate then blocks a commit and the baseline absorbs a pre-existing finding.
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

# Everything the tool writes (the shop, its hook, the user's skills and agent settings) stays inside a
# scratch directory.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export TARNWICK_BIN="$bin"  # the engine the installed pre-commit hook runs
shop="$scratch/shop"
mkdir -p "$HOME" "$shop"
cp -R examples/src examples/.gitignore "$shop"
# The shop's own copy of ast-grep, as `npm i -D @ast-grep/cli` would install it; the syntax-tree
# rules run through it.
mkdir -p "$shop/node_modules/.bin"
ln -s "$PWD/tests/tools/node_modules/.bin/ast-grep" "$shop/node_modules/.bin/ast-grep"
git_quiet() { git -C "$shop" "$@" >/dev/null; }
commit() {
  printf '\n$ git commit -m "%s"\n' "$1"
  git -C "$shop" commit -q -m "$1" 2>&1
  printf '(exit status %d)\n' $?
}
in_shop() { (cd "$shop" && run "$@"); }

git_quiet init -q -b main
git_quiet config user.email demo@example.com
git_quiet config user.name Demo
git_quiet add -A
git_quiet commit -q -m "Start the shop front-end"

section "Setting up the example shop: configuration, pre-commit hook, skills, agent hooks"
in_shop init

section "Adopting the gate: checkout.ts already has an 'as any'; the baseline absorbs it"
in_shop scan --scope repo --config .tarnwick/config.toml
in_shop baseline --config .tarnwick/config.toml
git_quiet add .tarnwick
commit "Set up tarnwick"

section "An agent adds a discount module with typical slop and touches checkout.ts"
cat > "$shop/src/cart/discount.ts" <<'TS'
import { type Cents, cents } from "./money";

// Applies a percentage discount code to a cart total.
export function applyDiscount(total: Cents, code: string): Cents {
  const rules = loadRules() as any;
  const percent = rules[code] ?? 0;
  return cents(Math.round(total * (1 - percent / 100)));
}

function loadRules() {
  try {
    return JSON.parse(localStorage.getItem("discounts") ?? "{}");
  } catch {}
  // placeholder for now, the real rules come from the promotions API
  return { WELCOME10: 10 };
}
TS
cat >> "$shop/src/checkout.ts" <<'TS'

export function isEmpty(lines: CartLine[]): boolean {
  return lines.length === 0;
}
TS
git_quiet add -A
commit "Add discount codes"

section "Two findings fixed: the commit is still blocked by the third"
cat > "$shop/src/cart/discount.ts" <<'TS'
import { type Cents, cents } from "./money";

// Applies a percentage discount code to a cart total.
export function applyDiscount(total: Cents, code: string): Cents {
  const percent = loadRules()[code] ?? 0;
  return cents(Math.round(total * (1 - percent / 100)));
}

function loadRules(): Readonly<Record<string, number>> {
  // placeholder for now, the real rules come from the promotions API
  return { WELCOME10: 10 };
}
TS
git_quiet add -A
in_shop --staged --config .tarnwick/config.toml

section "Both fixed: the commit goes through; the old finding stays baselined"
cat > "$shop/src/cart/discount.ts" <<'TS'
import { type Cents, cents } from "./money";

// Percent off per discount code; codes are case-sensitive.
const DISCOUNT_PERCENT: Readonly<Record<string, number>> = { WELCOME10: 10, SPRING15: 15 };

export function applyDiscount(total: Cents, code: string): Cents {
  const percent = DISCOUNT_PERCENT[code] ?? 0;
  return cents(Math.round(total * (1 - percent / 100)));
}
TS
git_quiet add -A
commit "Add discount codes"
in_shop scan --scope repo --format json --config .tarnwick/config.toml

section "Version"
run --version

section "The example project's configuration loads (no gate word given)"
run --config "$config"

section "Configuration errors stop every gate command with exit status 2"
run --staged
run --staged --config examples/.tarnwick/missing.toml

mkdir -p "$scratch/.tarnwick"
printf 'roots = "src"\n' > "$scratch/.tarnwick/config.toml"
printf 'export default { roots: ["src"] };\n' > "$scratch/.tarnwick/config.mjs"
run --staged --config "$scratch/.tarnwick/config.toml"
run --staged --config "$scratch/.tarnwick/config.mjs"

section "Flag checks"
run --staged --config "$config" --tier slow
run scan --config "$config"
