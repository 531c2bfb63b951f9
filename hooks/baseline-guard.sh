#!/usr/bin/env bash
# Agent before-tool hook: blocks (exit status 2) agent changes to what decides the gate's verdict —
# the ratchet baseline (.tarnwick/baseline.json), the suppressions file and the configuration —
# whether through an edit tool or a shell command, and `tarnwick baseline --update`/`--prune`.
# Those are the user's decisions. Everything else exits 0.
#
# When the payload cannot be decoded its raw text is searched instead, so a payload this script
# cannot read never lets a real change through.
set -u
# shellcheck source=hook-lib.sh source-path=SCRIPTDIR
. "${BASH_SOURCE[0]%/*}/hook-lib.sh" || exit 1

tw_read_payload

guarded() {
  tw_block "tarnwick: BLOCKED — $1 is not the agent's to change: the baseline, the suppressions and the configuration are the user's decisions. Fix the finding instead, or ask the user."
}

# Protected names: the baseline, the suppressions file and the configuration of a .tarnwick
# directory, and a suppressions file the configuration names elsewhere.
protected_re='\.tarnwick/(baseline\.json|suppressions\.json|config\.(toml|mjs|cjs|js|ts))'
protected_file() {
  local path=$1 name
  [[ $path =~ (^|/)$protected_re$ ]] && return 0
  tw_absolute "$path"
  path=$REPLY
  tw_project_of "$path" || return 1
  local config
  config=$(<"$TW_ROOT/.tarnwick/config.toml") 2>/dev/null || return 1
  local re='(^|'$'\n'')[[:space:]]*suppressions[[:space:]]*=[[:space:]]*"([^"]*)"'
  [[ $config =~ $re ]] || return 1
  name=${BASH_REMATCH[2]}
  tw_absolute "$TW_ROOT/.tarnwick/$name"
  [[ $path == "$REPLY" ]]
}

tw_cwd
tw_edited_files
edited=$?
if ((edited == 2)); then
  [[ $TW_PAYLOAD =~ $protected_re ]] && guarded "${BASH_REMATCH[0]}"
else
  for file in "${TW_FILES[@]}"; do
    protected_file "$file" && guarded "$file"
  done
fi
# An apply_patch patch was handled above; a shell command is searched as text.
tw_is_patch && exit 0
tw_field command '.tool_input.command'
case $? in
  0) command=$REPLY ;;
  1) exit 0 ;;
  *) command=$TW_PAYLOAD ;;
esac

rewrite='(^|[^[:alnum:]_-])baseline([[:space:]].*)?[[:space:]]--(update|prune)'
if [[ $command == *tarnwick* && $command =~ $rewrite ]]; then
  tw_block "tarnwick: BLOCKED — tarnwick baseline --${BASH_REMATCH[3]} rewrites the ratchet baseline, which is the user's decision. Fix the findings instead, or ask the user to run it."
fi
if [[ $command =~ $protected_re ]]; then
  target=${BASH_REMATCH[0]}
  # Reading is fine; anything that may write, move or delete is not.
  writes='(^|[[:space:];&|(])(rm|mv|cp|ln|tee|truncate|dd|chmod|unlink|sed|perl|python[0-9.]*|node|ruby|jq|awk)([[:space:]]|$)|>|git[[:space:]]+(checkout|restore|rm|mv|stash|reset)'
  if [[ $command =~ $writes ]]; then
    guarded ".tarnwick/${target#*.tarnwick/}"
  fi
fi
exit 0
