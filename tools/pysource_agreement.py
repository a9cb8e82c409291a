#!/usr/bin/env python3
"""Compares our Python parser's verdict (valid or not) with CPython's
compile(..., ast.PyCF_ONLY_AST) over every .py file below the given roots.

Usage: tools/pysource_agreement.py DRIVER [--sample N] [--expected FILE] ROOT...

DRIVER is the bench_pysource program. Files that are not UTF-8 are skipped.
--sample N keeps every N-th file (sorted by path). --expected names a file of
paths (relative to their root, one per line, '#' comments) whose verdicts are
known to differ because they use syntax newer than the running CPython.
Exit status 1 when an unexpected disagreement is found.
"""
import argparse
import os
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "pysource"))
from cpython_verdicts import file_verdict  # noqa: E402


def cpython_accepts(path):
    return path, file_verdict(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("roots", nargs="+")
    ap.add_argument("--sample", type=int, default=1)
    ap.add_argument("--expected", default=None)
    ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args()

    files = []
    for root in args.roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(".py"):
                    files.append((root, os.path.join(dirpath, name)))
    files.sort(key=lambda item: item[1])
    files = files[:: args.sample]
    expected = set()
    if args.expected:
        with open(args.expected, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    expected.add(line)

    run = subprocess.run([args.driver, "check"], input="\n".join(p for _, p in files) + "\n",
                         capture_output=True, text=True, check=True)
    ours = {}
    for line in run.stdout.splitlines():
        parts = line.split("\t")
        ours[parts[0]] = parts[1:]

    with ProcessPoolExecutor(max_workers=args.jobs) as pool:
        theirs = dict(pool.map(cpython_accepts, (p for _, p in files), chunksize=32))

    checked = unexpected = known = 0
    for root, path in files:
        verdict = theirs[path]
        if verdict is None or ours[path][0] == "skip":
            continue
        checked += 1
        we_accept = ours[path][0] == "ok"
        if we_accept == verdict:
            continue
        rel = os.path.relpath(path, root)
        if rel in expected:
            known += 1
            continue
        unexpected += 1
        detail = "" if we_accept else " ".join(ours[path][1:])
        print(f"DISAGREE {path}: cpython={'ok' if verdict else 'error'} ours={'ok' if we_accept else 'error'} {detail}")
    print(f"{checked} files compared, {unexpected} unexpected and {known} expected disagreements")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
