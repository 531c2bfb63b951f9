#!/usr/bin/env python3
"""Precision of the regex rules on the pinned repositories, against the labels kept here, and
recall on the slop set. Reads the JSON reports run.sh leaves in the work directory."""
import argparse
import collections
import json
import pathlib
import random
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
SEED = 20261213  # the sample of every rule is drawn with random.Random(f"{SEED}:{rule}")
PER_RULE = 30


def repos():
    for line in (HERE / "repos.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            yield line.split()[0]


def findings_of(report, repo):
    doc = json.loads(report.read_text())
    for v in doc.get("violations", []):
        if v["engine"] == "regex":
            yield {"repo": repo, "rule": v["id"], "file": v["file"], "line": v["line"],
                   "text": v["fullLine"].strip()}


def key(f):
    return (f["repo"], f["file"], f["rule"], f["text"])


def load_labels():
    labels = {}
    path = HERE / "labels.jsonl"
    if path.exists():
        for line in path.read_text().splitlines():
            if line.strip():
                l = json.loads(line)
                labels[key(l)] = l
    return labels


def sample(findings, per_rule):
    """Per rule, up to per_rule distinct (repo, file, text) findings in seeded random order."""
    by_rule = collections.defaultdict(set)
    for f in findings:
        by_rule[f["rule"]].add(key(f))
    picked = {}
    for rule, keys in sorted(by_rule.items()):
        keys = sorted(keys)
        random.Random(f"{SEED}:{rule}").shuffle(keys)
        picked[rule] = keys[:per_rule]
    return picked


def context(work, k, line, around=3):
    path = work / "src" / k[0] / k[1]
    lines = path.read_text(errors="replace").split("\n")
    lo, hi = max(0, line - 1 - around), min(len(lines), line + around)
    return [f"{'>' if i + 1 == line else ' '}{i + 1:5} {lines[i]}" for i in range(lo, hi)]


def precision(work, per_rule, pending_out):
    findings = []
    for repo in repos():
        findings.extend(findings_of(work / f"{repo}.json", repo))
    counts = collections.Counter(f["rule"] for f in findings)
    first_line = {}
    for f in findings:
        first_line.setdefault(key(f), f["line"])
    labels = load_labels()
    picked = sample(findings, per_rule)
    pending = []
    print(f"| rule | findings | sampled | true | false | unlabelled | precision |")
    print(f"|---|---|---|---|---|---|---|")
    for rule, keys in picked.items():
        tp = sum(1 for k in keys if labels.get(k, {}).get("label") == "tp")
        fp = sum(1 for k in keys if labels.get(k, {}).get("label") == "fp")
        todo = [k for k in keys if k not in labels]
        pending.extend(todo)
        p = f"{100 * tp / (tp + fp):.0f} %" if tp + fp else "n/a"
        print(f"| {rule} | {counts[rule]} | {len(keys)} | {tp} | {fp} | {len(todo)} | {p} |")
    if pending_out:
        with open(pending_out, "w") as out:
            for k in pending:
                out.write(json.dumps({"rule": k[2], "repo": k[0], "file": k[1], "text": k[3],
                                      "line": first_line[k],
                                      "context": context(work, k, first_line[k])}) + "\n")
        print(f"{len(pending)} sampled findings without a label written to {pending_out}")


EXPECT = re.compile(r"expect:\s*([a-z0-9 -]+?)\s*(?:\*/\s*\})?\s*$")


def expectations(tree):
    expected = set()
    for path in sorted(tree.rglob("*")):
        if not path.is_file():
            continue
        rel = path.relative_to(tree).as_posix()
        for n, text in enumerate(path.read_text().split("\n"), 1):
            m = EXPECT.search(text)
            if m:
                for rule in m.group(1).split():
                    expected.add((rel, n, rule))
    return expected


def recall(work):
    expected = expectations(HERE / "recall" / "slop")
    found = set()
    for half in ("slop", "clean"):
        for f in findings_of(work / f"recall-{half}.json", half):
            found.add((half, f["file"], f["line"], f["rule"]))
    per_rule = collections.defaultdict(lambda: [0, 0])
    for file, line, rule in expected:
        per_rule[rule][1] += 1
        if ("slop", file, line, rule) in found:
            per_rule[rule][0] += 1
    print("| rule | expected | found | recall |")
    print("|---|---|---|---|")
    for rule, (hit, total) in sorted(per_rule.items()):
        print(f"| {rule} | {total} | {hit} | {100 * hit / total:.0f} % |")
    extra = sorted(f for f in found if (f[1], f[2], f[3]) not in expected or f[0] == "clean")
    print(f"\nfindings no marker asked for: {len(extra)}")
    for half, file, line, rule in extra:
        print(f"  {half}/{file}:{line} {rule}")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--work", type=pathlib.Path, required=True)
    ap.add_argument("--per-rule", type=int, default=PER_RULE)
    ap.add_argument("--pending", help="write the sampled findings that have no label here")
    args = ap.parse_args()
    print("## Precision (sampled findings per rule, labels from labels.jsonl)\n")
    precision(args.work, args.per_rule, args.pending)
    print("\n## Recall on the slop set\n")
    recall(args.work)


if __name__ == "__main__":
    sys.exit(main())
