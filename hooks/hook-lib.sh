# shellcheck shell=bash
# The TW_* globals are the results these functions hand to the scripts.
# shellcheck disable=SC2034
# Shared by tarnwick's agent hook scripts (sourced, never run on its own).
#
# Protocol of the agents these hooks serve (Claude Code, Codex, Gemini CLI, Grok): the hook reads a
# JSON payload on standard input; exit status 2 blocks the tool call (or, after an edit, hands
# standard error back to the agent); any other status never blocks.
#
# The payload is read with bash alone: a JSON parser started per edit costs more than the gate's
# own single-file run (bench/README.md). A field that bash cannot decode (a \u escape) falls back
# to jq when it is installed.

# The whole payload, read once.
tw_read_payload() {
  TW_PAYLOAD=
  IFS= read -r -d '' TW_PAYLOAD || true
}

# JSON string escapes of a value (without \u escapes) -> the text. Fails on \u escapes.
tw_unescape() {
  local s=$1
  if [[ $s != *\\* ]]; then
    REPLY=$s
    return 0
  fi
  # Escaped backslashes first, behind a byte that cannot occur unescaped in a JSON string.
  s=${s//\\\\/$'\x01'}
  [[ $s == *\\u* ]] && return 1
  s=${s//\\\"/\"}
  s=${s//\\\//\/}
  s=${s//\\n/$'\n'}
  s=${s//\\t/$'\t'}
  s=${s//\\r/$'\r'}
  s=${s//\\b/$'\b'}
  s=${s//\\f/$'\f'}
  REPLY=${s//$'\x01'/\\}
}

# tw_field KEY JQ_PATH: the first string value of KEY in the payload, in REPLY. Only a real key
# matches: a quote inside a JSON string is always escaped. Status 1: absent; 2: present but
# undecodable (no jq to fall back on).
tw_field() {
  local re="\"$1\"[[:space:]]*:[[:space:]]*\"(([^\"\\\\]|\\\\.)*)\""
  [[ $TW_PAYLOAD =~ $re ]] || return 1
  tw_unescape "${BASH_REMATCH[1]}" && return 0
  if command -v jq >/dev/null 2>&1; then
    REPLY=$(printf '%s' "$TW_PAYLOAD" | jq -r "$2 // empty" 2>/dev/null) && [[ -n $REPLY ]] && return 0
  fi
  return 2
}

# The files an edit touches, one per line in TW_FILES: tool_input.file_path, or the file headers
# of a Codex apply_patch patch (whose text is tool_input.command).
tw_edited_files() {
  TW_FILES=()
  local status=0
  tw_field file_path '.tool_input.file_path'
  status=$?
  if ((status == 0)); then
    TW_FILES+=("$REPLY")
    return 0
  fi
  ((status == 2)) && return 2
  tw_is_patch || return 0
  tw_field command '.tool_input.command' || return $?
  local line
  while IFS= read -r line; do
    case $line in
      '*** Add File: '*) TW_FILES+=("${line#'*** Add File: '}") ;;
      '*** Update File: '*) TW_FILES+=("${line#'*** Update File: '}") ;;
      '*** Move to: '*) TW_FILES+=("${line#'*** Move to: '}") ;;
    esac
  done <<<"$REPLY"
  return 0
}

# Whether the payload is of Codex's apply_patch tool, whose tool_input.command is a patch.
tw_is_patch() {
  local re='"tool_name"[[:space:]]*:[[:space:]]*"apply_patch"'
  [[ $TW_PAYLOAD =~ $re ]]
}

# The session's working directory: the payload's cwd, else ours.
tw_cwd() {
  if tw_field cwd '.cwd' && [[ $REPLY == /* ]]; then
    TW_CWD=$REPLY
  else
    TW_CWD=$PWD
  fi
}

# An absolute form of PATH (relative paths are taken from the session's directory), with "." and
# ".." resolved lexically, in REPLY.
tw_absolute() {
  local path=$1 part out=
  [[ $path == /* ]] || path=$TW_CWD/$path
  case $path in
    */./* | */../* | */. | */.. | *//*) ;;
    *)
      REPLY=$path
      return 0
      ;;
  esac
  local IFS=/
  local -a parts
  read -r -a parts <<<"$path"
  local -a kept=()
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..) ((${#kept[@]})) && unset 'kept[${#kept[@]}-1]' ;;
      *) kept+=("$part") ;;
    esac
  done
  for part in "${kept[@]}"; do out+=/$part; done
  REPLY=${out:-/}
}

# The project holding an absolute PATH: the nearest ancestor directory with .tarnwick/config.toml,
# in TW_ROOT; TW_REL is PATH relative to it. Fails outside any configured project.
tw_project_of() {
  local dir=${1%/*}
  while [[ -n $dir ]]; do
    if [[ -f $dir/.tarnwick/config.toml ]]; then
      TW_ROOT=$dir
      TW_REL=${1#"$dir"/}
      return 0
    fi
    dir=${dir%/*}
  done
  [[ -f /.tarnwick/config.toml ]] || return 1
  TW_ROOT=/
  TW_REL=${1#/}
}

# The tarnwick executable: TARNWICK_BIN, else tarnwick on the search path, else the build beside
# these hooks (a source checkout is its own engine root).
tw_engine() {
  if [[ -n ${TARNWICK_BIN:-} ]]; then
    REPLY=$TARNWICK_BIN
  elif REPLY=$(command -v tarnwick); then
    :
  else
    REPLY=${BASH_SOURCE[0]%/*}/../build/tarnwick
    [[ -x $REPLY ]] || return 1
  fi
  # The gate may run from another directory.
  [[ $REPLY == /* ]] || REPLY=$PWD/$REPLY
}

# TEXT without ANSI colour sequences.
tw_strip_colours() {
  local esc=$'\e'
  shopt -s extglob
  REPLY=${1//"$esc"\[*([0-9;])m/}
}

# Blocks the tool call with MESSAGE on standard error.
tw_block() {
  printf '%s\n' "$1" >&2
  exit 2
}
