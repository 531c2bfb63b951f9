#!/usr/bin/env bash
# Agent session-start hook. This file also marks the directory that holds it as tarnwick's engine
# root: a freshly built build/tarnwick finds its rules, fixtures and skills by walking up to it.
#
# It records which model works in the project (the payload's `model`, which some agents omit)
# and the agent's session id, so that commits the gate blocks are attributed in the incident logs:
# <home>/.tarnwick/sessions/<key>.json, the key being the first 16 hex digits of the SHA-256 of the
# project root's canonical path. Starting a session is never blocked: every problem exits 0.
set -u
# shellcheck source=hook-lib.sh source-path=SCRIPTDIR
. "${BASH_SOURCE[0]%/*}/hook-lib.sh" || exit 0

tw_read_payload
tw_cwd
root=$(cd "$TW_CWD" 2>/dev/null && git rev-parse --show-toplevel 2>/dev/null) || exit 0
canonical=$(cd -P "$root" 2>/dev/null && pwd -P) || canonical=$root
digest=$(printf '%s' "$canonical" | sha256sum 2>/dev/null) ||
  digest=$(printf '%s' "$canonical" | shasum -a 256 2>/dev/null) || exit 0
key=${digest:0:16}
[[ $key =~ ^[0-9a-f]{16}$ ]] || exit 0

json_text() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  s=${s//$'\t'/\\t}
  REPLY="\"$s\""
}

fields=()
if tw_field model '.model' && [[ -n $REPLY ]]; then
  json_text "$REPLY"
  fields+=("  \"model\": $REPLY")
fi
if tw_field session_id '.session_id' && [[ -n $REPLY ]]; then
  json_text "$REPLY"
  fields+=("  \"sessionId\": $REPLY")
fi
started=$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ) || exit 0
fields+=("  \"startedAt\": \"$started\"")

dir=${HOME:-/}/.tarnwick/sessions
mkdir -p "$dir" 2>/dev/null || exit 0
# Written beside the target and renamed over it, so the recorder never reads half a file.
tmp=$(mktemp "$dir/.$key.XXXXXX" 2>/dev/null) || exit 0
{
  printf '{\n'
  for ((i = 0; i < ${#fields[@]}; i++)); do
    ((i > 0)) && printf ',\n'
    printf '%s' "${fields[i]}"
  done
  printf '\n}\n'
} >"$tmp" || {
  rm -f "$tmp"
  exit 0
}
mv -f "$tmp" "$dir/$key.json" || rm -f "$tmp"
exit 0
