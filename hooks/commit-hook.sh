#!/usr/bin/env bash
# Agent before-shell hook: blocks (exit status 2) shell commands that would let a commit skip the
# gate — `git commit --no-verify` or `-n`, hooks-path overrides (`-c core.hooksPath=...`,
# `git config core.hooksPath ...`, GIT_CONFIG_* variables), switching hook managers off (HUSKY=0,
# LEFTHOOK=0) and removing or disabling the pre-commit hook file, in sessions working in a project
# with .tarnwick/config.toml. Everything else exits 0.
#
# When the command text cannot be decoded the raw payload is searched instead, so a payload this
# script cannot read never lets a real skip through.
set -u
# shellcheck source=hook-lib.sh source-path=SCRIPTDIR
. "${BASH_SOURCE[0]%/*}/hook-lib.sh" || exit 1

tw_read_payload
# Only in projects the gate guards: elsewhere skipping hooks is not ours to forbid.
tw_cwd
tw_project_of "$TW_CWD/." || exit 0
tw_field command '.tool_input.command'
case $? in
  0) command=$REPLY ;;
  1) exit 0 ;;
  *) command=$TW_PAYLOAD ;;
esac

skip_gate() {
  tw_block "tarnwick: BLOCKED — $1. The commit gate runs on every commit: fix what it reports instead of skipping it, or ask the user."
}

# Quoted texts holding blanks are arguments such as commit messages, not options: a message may
# mention --no-verify. (A quoted option alone, "--no-verify", stays visible.)
options=$command
quoted="\"[^\"]*[[:space:]][^\"]*\"|'[^']*[[:space:]][^']*'"
while [[ $options =~ $quoted ]]; do
  options=${options/"${BASH_REMATCH[0]}"/ }
done

shopt -s nocasematch
sep='(^|[[:space:];&|()`"'\''])'
if [[ $command =~ ${sep}git[[:space:]] || $command =~ ${sep}git$ ]]; then
  if [[ $options =~ --no-veri ]]; then
    skip_gate "--no-verify skips the pre-commit hook"
  fi
  # `-n` alone or in a cluster of short options (`-nm`, `-an`) of a commit.
  shopt -u nocasematch
  commit=${sep}'commit([[:space:]]|$)'
  short_n='[[:space:]]-[a-zA-Z]*n[a-zA-Z]*([[:space:]]|$)'
  if [[ $options =~ $commit && $options =~ $short_n ]]; then
    skip_gate "git commit -n skips the pre-commit hook"
  fi
  shopt -s nocasematch
fi
if [[ $command =~ core\.hookspath ]] && ! [[ $command =~ --get ]]; then
  skip_gate "changing core.hooksPath moves git away from the pre-commit hook"
fi
if [[ $command =~ GIT_CONFIG_(PARAMETERS|COUNT|KEY_) ]]; then
  skip_gate "GIT_CONFIG_* variables can switch the pre-commit hook off"
fi
if [[ $command =~ ${sep}(HUSKY|LEFTHOOK)=(0|false) ]]; then
  skip_gate "${BASH_REMATCH[2]}=${BASH_REMATCH[3]} switches the pre-commit hook off"
fi
writes=${sep}'(rm|mv|cp|ln|chmod|truncate|unlink|tee|sed|perl)[[:space:]]|>'
if [[ $command =~ hooks/pre-commit && $command =~ $writes ]]; then
  skip_gate "the pre-commit hook file is not the agent's to change"
fi
exit 0
