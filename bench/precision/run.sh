#!/usr/bin/env bash
# Re-runs the precision measurement: brings each pinned repository of repos.txt into WORK_DIR,
# scans it with config.toml as a new user would, then compares the findings with labels.jsonl
# (measure.py). Also scans the recall set. Arguments after WORK_DIR go to measure.py.
#
#   bench/precision/run.sh [WORK_DIR] [measure.py options]
#
# Environment: TARNWICK (the executable, default build/tarnwick), MIRROR (a directory of bare
# clones named <owner>+<name>/repo to read the pinned commits from instead of the network).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${TARNWICK:-$root/build/tarnwick}
work=${1:-/tmp/tarnwick-precision}
shift || true
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The tree of one pinned commit, from a mirror when there is one, else a shallow fetch of
# exactly that commit.
checkout() {
  local name=$1 url=$2 commit=$3 dest=$work/src/$1
  if [[ -f $dest/.precision-commit && $(cat "$dest/.precision-commit") == "$commit" ]]; then
    return
  fi
  rm -rf "$dest"
  mkdir -p "$dest"
  local slug=${url#https://github.com/}
  slug=${slug%.git}
  local gitdir=${MIRROR:+$MIRROR/${slug/\//+}/repo}
  if [[ -z $gitdir || ! -d $gitdir ]]; then
    gitdir=$work/clones/$name.git
    if [[ ! -d $gitdir ]]; then
      git init -q --bare "$gitdir"
      git --git-dir="$gitdir" fetch -q --depth 1 "$url" "$commit"
    fi
  fi
  # Only the files the scan reads (the default extensions): a mirror may lack large media blobs.
  # A pathspec that matches nothing fails the archive, so only extensions present are named.
  local specs=() ext names
  names=$(git --git-dir="$gitdir" ls-tree -r --name-only "$commit")
  for ext in ts tsx astro; do
    if grep -q "\.$ext\$" <<<"$names"; then
      specs+=(":(glob)**/*.$ext")
    fi
  done
  git --git-dir="$gitdir" archive "$commit" -- "${specs[@]}" | tar -x -C "$dest"
  echo "$commit" >"$dest/.precision-commit"
}

# Scans a tree as its own git repository with a configuration (config.toml); the JSON report
# goes to OUT (the exit status is 1 whenever something is found).
scan() {
  local dir=$1 out=$2 config=${3:-$here/config.toml}
  mkdir -p "$dir/.tarnwick"
  cp "$config" "$dir/.tarnwick/config.toml"
  [[ -d $dir/.git ]] || git -C "$dir" init -q
  (cd "$dir" && "$bin" scan --scope repo --format json --config .tarnwick/config.toml \
    >"$out" 2>"$out.err") || true
}

while read -r name _kind url commit; do
  [[ -z $name || $name == \#* ]] && continue
  checkout "$name" "$url" "$commit"
  scan "$work/src/$name" "$work/$name.json"
done <"$here/repos.txt"

# The recall set: each half is scanned as its own repository, so its paths start where a real
# project's would (src/..., packages/*/src/...).
rm -rf "$work/recall"
cp -r "$here/recall" "$work/recall"
for half in slop clean; do
  scan "$work/recall/$half" "$work/recall-$half.json" "$here/recall-config.toml"
done

python3 "$here/measure.py" --work "$work" "$@"
