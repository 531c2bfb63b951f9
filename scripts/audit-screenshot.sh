#!/usr/bin/env bash
# Regenerates docs/audit-page.png: the audit page of the example shop (examples/) after a built
# history of four months (three authors, a baseline burned down by `baseline --prune`, incidents
# of five rules), as headless Chromium renders it.
#   scripts/audit-screenshot.sh [tarnwick binary] [output png]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin=$(realpath "${1:-$here/build/tarnwick}")
out=$(realpath -m "${2:-$here/docs/audit-page.png}")
command -v chromium >/dev/null || {
  echo "audit-screenshot: chromium not found (make deps installs it)" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
shop="$scratch/shop"
mkdir -p "$HOME" "$shop/.tarnwick"
cp -R "$here/examples/src" "$here/examples/.gitignore" "$shop"
cp "$here/examples/.tarnwick/config.toml" "$shop/.tarnwick/"
# The shop's own copy of ast-grep, as in `make demo`, so the baseline holds the AST findings too.
if [[ -x $here/tests/tools/node_modules/.bin/ast-grep ]]; then
  mkdir -p "$shop/node_modules/.bin"
  ln -s "$here/tests/tools/node_modules/.bin/ast-grep" "$shop/node_modules/.bin/ast-grep"
fi
git -C "$shop" init -q -b main

now=$(date +%s)
# Commits everything as author $1, $2 days ago.
commit() {
  local when="@$((now - $2 * 86400)) +0000"
  git -C "$shop" add -A
  GIT_AUTHOR_NAME="$1" GIT_AUTHOR_EMAIL="$1@example.com" GIT_AUTHOR_DATE="$when" \
    GIT_COMMITTER_NAME="$1" GIT_COMMITTER_EMAIL="$1@example.com" GIT_COMMITTER_DATE="$when" \
    git -C "$shop" commit -q -m "change by $1, $2 days ago"
}
tarnwick() { (cd "$shop" && "$bin" "$@" --config .tarnwick/config.toml >/dev/null 2>&1) || true; }

# The API client with its first $1 of eight response casts checked, the others unchecked.
write_client() {
  local i cast
  for i in 1 2 3 4 5 6 7 8; do
    cast="any"
    if ((i <= $1)); then cast="{ items: unknown[] }"; fi
    printf 'export async function load%d(url: string) {\n' "$i"
    printf '  const body%d = (await (await fetch(url)).json()) as %s;\n  return body%d.items;\n}\n\n' \
      "$i" "$cast" "$i"
  done >"$shop/src/api/client.ts"
}

# The start, 120 days ago: eight unchecked casts in a new API client, absorbed by the baseline.
mkdir -p "$shop/src/api" "$shop/src/ui"
write_client 0
commit Ann 120
tarnwick baseline
commit Ann 119

# Four months of work: the client's casts fixed two at a time, each fix pruned from the baseline;
# the cart and checkout grow; Bob owns the UI; cart and checkout change together.
day=112
for step in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do
  printf 'export const rule%d = (total: number) => total * %d;\n' "$step" "$step" >>"$shop/src/cart/cart.ts"
  printf 'export function step%d(): string {\n  return "step %d";\n}\n' "$step" "$step" >>"$shop/src/checkout.ts"
  commit Ann "$day"
  printf 'export const banner%d = () => "banner %d";\n' "$step" "$step" >>"$shop/src/ui/banner.ts"
  commit Bob $((day - 1))
  if ((step % 3 == 0 && step <= 9)); then
    write_client $((step * 2 / 3))
    commit Cy $((day - 2))
    tarnwick baseline --prune
    commit Cy $((day - 3))
  fi
  day=$((day - 8))
done

# The incident log: 40 days of blocked commits, most of them early on.
rules=(as-any no-stubs ts-suppress todo-marker console-log)
for d in $(seq 40 -1 1); do
  for r in 0 1 2 3 4; do
    n=$(((d * (r + 3) + r) % 7 - 3 + d / 12))
    for _ in $(seq 1 $((n > 0 ? n : 0))); do
      ts=$(date -u -d "@$((now - d * 86400))" +%Y-%m-%dT%H:%M:%S.000Z)
      printf '{"engine":"regex","file":"src/checkout.ts","line":1,"ruleId":"%s","ts":"%s"}\n' \
        "${rules[$r]}" "$ts"
    done
  done
done >"$shop/.tarnwick/stats.jsonl"

page="$scratch/audit.html"
(cd "$shop" && "$bin" audit --config .tarnwick/config.toml --html "$page" >/dev/null)
mkdir -p "$(dirname "$out")"
timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
  --user-data-dir="$scratch/profile" --hide-scrollbars --window-size=1200,1600 \
  --screenshot="$out" "file://$page" 2>/dev/null
echo "audit-screenshot: $out ($(stat -c %s "$out") bytes)"
