#!/usr/bin/env bash
# Agent after-edit hook: runs the gate on each edited file (`tarnwick --file`, fast tier) and hands
# its findings back to the agent. Exit status 2 (with the report, colour codes stripped, on
# standard error) when the gate blocks; 1 with a warning when the gate could not run (no engine,
# a configuration error), which never blocks; 0 otherwise. Files outside a project with
# .tarnwick/config.toml are not checked.
set -u
# shellcheck source=hook-lib.sh source-path=SCRIPTDIR
. "${BASH_SOURCE[0]%/*}/hook-lib.sh" || exit 1

tw_read_payload
tw_edited_files
case $? in
  0) ;;
  2)
    echo "tarnwick: edit hook could not read the edited file's path (install jq) — edit not checked" >&2
    exit 1
    ;;
  *) exit 0 ;;
esac
((${#TW_FILES[@]})) || exit 0
tw_cwd

reports=
problems=
for file in "${TW_FILES[@]}"; do
  tw_absolute "$file"
  tw_project_of "$REPLY" || continue
  file=$REPLY
  if ! tw_engine; then
    echo "tarnwick: engine not found (install tarnwick or set TARNWICK_BIN) — edit not checked" >&2
    exit 1
  fi
  engine=$REPLY
  # The gate takes the project root from git, which reports it with symbolic links resolved: the
  # file is named by its physical path, so the gate finds it under that root whatever path the
  # agent used (and whether or not the configuration sits at the repository's top level).
  report=$(
    cd -P -- "${file%/*}/" 2>/dev/null || exit 3
    exec "$engine" --file "$PWD/${file##*/}" --config "$TW_ROOT/.tarnwick/config.toml" 2>&1 >/dev/null
  )
  status=$?
  tw_strip_colours "$report"
  case $status in
    0) ;;
    1) reports+=$REPLY$'\n' ;;
    *) problems+="tarnwick: the gate could not check $TW_REL (status $status): $REPLY"$'\n' ;;
  esac
done

if [[ -n $reports ]]; then
  printf '%s' "$reports$problems" >&2
  exit 2
fi
if [[ -n $problems ]]; then
  printf '%s' "$problems" >&2
  exit 1
fi
exit 0
