#!/usr/bin/env python3
"""Canonical JSON writer against Python's own json.dumps on the same tree.

Builds the C++ driver, renders a synthetic result, checks that json.dumps
(compact separators, no ASCII escaping) of the parsed text gives the same
bytes, and prints the time ratio of the two renderings (best of N rounds).
"""
import json
import subprocess
import sys
import time

from support import build_program



def main():
    driver = build_program("json_writer", "bench_json_writer")
    rounds = 20
    for apps in (10, 1000, 5000):
        run = subprocess.run([driver, str(apps), str(rounds)], check=True, capture_output=True)
        ours_text = run.stdout.decode("utf-8")
        ours = float(run.stderr)
        tree = json.loads(ours_text)
        best = float("inf")
        for _ in range(rounds):
            start = time.perf_counter()
            theirs_text = json.dumps(tree, separators=(",", ":"), ensure_ascii=False)
            best = min(best, time.perf_counter() - start)
        same = "same bytes" if theirs_text == ours_text else "DIFFERENT BYTES"
        print(f"{apps:5d} applications, {len(ours_text):9d} bytes: "
              f"json.dumps/ours = {best / ours:6.2f}x ({same})")
        if theirs_text != ours_text:
            sys.exit(1)


if __name__ == "__main__":
    main()
