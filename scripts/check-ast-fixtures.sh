#!/usr/bin/env bash
# Runs the AST rules of rules/*/ast over rules/baseline/fixtures with the pinned ast-grep and checks
# that the fixtures parse cleanly, that the findings are exactly the `expect: <rule-id>` markers of
# the fixtures (one finding per marker, on the marker's line), that every rule has an .invalid and
# a .valid fixture, and that every rule's note is the JSON object the gate reads (severity,
# category, resolution).
#
# Usage: scripts/check-ast-fixtures.sh [path/to/ast-grep]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ast_grep="${1:-$root/tests/tools/node_modules/.bin/ast-grep}"
if [[ ! -x $ast_grep ]]; then
  echo "check-ast-fixtures: no ast-grep at $ast_grep (run make deps)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The same configuration shape the gate writes.
cat >"$work/sgconfig.yml" <<EOF
ruleDirs:
  - "$root/rules/baseline/ast"
  - "$root/rules/ux/ast"
EOF

cd "$root"
if ! "$ast_grep" scan --config "$work/sgconfig.yml" --json=compact rules/baseline/fixtures \
  >"$work/findings.json" 2>"$work/stderr"; then
  echo "check-ast-fixtures: ast-grep failed:" >&2
  cat "$work/stderr" >&2
  exit 1
fi

# The parser recovers from syntax errors, and a fixture it misreads proves nothing, so any ERROR
# node in a fixture fails the check first.
parse_errors="$("$ast_grep" scan --json=compact rules/baseline/fixtures --inline-rules '
id: parse-error-ts
language: TypeScript
rule: { kind: ERROR }
---
id: parse-error-tsx
language: Tsx
rule: { kind: ERROR }')"
if [[ $parse_errors != "[]" ]]; then
  echo "check-ast-fixtures: fixtures that do not parse:" >&2
  jq -r '.[] | "\(.file):\(.range.start.line + 1)"' <<<"$parse_errors" >&2
  exit 1
fi

python3 - "$work/findings.json" <<'EOF'
import json
import pathlib
import re
import sys

fixtures = pathlib.Path("rules/baseline/fixtures")
rule_files = sorted(pathlib.Path("rules").glob("*/ast/*.yml"))
problems = []

rule_ids = set()
for path in rule_files:
    match = re.search(r"^id:\s*(\S+)\s*$", path.read_text(), re.M)
    rule_id = match.group(1) if match else None
    if rule_id != path.stem:
        problems.append(f"{path}: id {rule_id!r} differs from the file name")
    rule_ids.add(path.stem)
    for kind in ("invalid", "valid"):
        if not list(fixtures.glob(f"{path.stem}.{kind}.ts*")):
            problems.append(f"{path}: no {path.stem}.{kind}.ts or .tsx fixture")

expected = set()
for path in sorted(fixtures.iterdir()):
    if not path.is_file():  # checker-outputs/ holds the parser fixtures, not code
        continue
    for number, line in enumerate(path.read_text().splitlines(), start=1):
        for rule_id in re.findall(r"expect:\s*([A-Za-z0-9_-]+)", line):
            expected.add((str(path), number, rule_id))
            if rule_id not in rule_ids:
                problems.append(f"{path}:{number}: marker names no rule: {rule_id}")
            if ".valid." in path.name:
                problems.append(f"{path}:{number}: a .valid fixture carries a marker")

found = set()
for item in json.load(open(sys.argv[1])):
    where = f"{item['file']}:{item['range']['start']['line'] + 1} {item['ruleId']}"
    # ast-grep counts lines from 0; markers, like the gate's report, from 1.
    key = (item["file"], item["range"]["start"]["line"] + 1, item["ruleId"])
    if key in found:
        problems.append(f"{where}: reported twice on one line")
    found.add(key)
    try:
        note = json.loads(item.get("note") or "")
    except ValueError:
        problems.append(f"{where}: note is not JSON: {item.get('note')!r}")
        continue
    if not isinstance(note, dict):
        problems.append(f"{where}: note is not a JSON object")
        continue
    if note.get("severity") not in ("critical", "high", "medium", "low"):
        problems.append(f"{where}: note severity {note.get('severity')!r}")
    for key_name in ("category", "resolution"):
        if not isinstance(note.get(key_name), str) or not note[key_name]:
            problems.append(f"{where}: note lacks {key_name}")

for file, line, rule_id in sorted(expected - found):
    problems.append(f"{file}:{line}: expected {rule_id}, not reported")
for file, line, rule_id in sorted(found - expected):
    problems.append(f"{file}:{line}: {rule_id} reported without a marker")

if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)
print(f"ast fixtures: {len(found)} findings match their markers ({len(rule_ids)} rules)")
EOF
