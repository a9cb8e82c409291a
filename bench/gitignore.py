#!/usr/bin/env python3
"""The ignore-rule matcher under hostile ignore files, beside git's own.

For each kind of hostile file (many rules of a shape that no fast path
answers at once) and the same list of paths, times in one run:

  ours  the bench_gitignore driver: reading the rules, then deciding every
        path against them, without a bound on the work
  git   git check-ignore --no-index --stdin over the same paths, with the
        same rules as the .gitignore of a scratch repository

and prints nanoseconds per rule and path for both, their ratio, and the
share of one call's matching budget that ours spent: at 100% or more a
scan or analyze call would stop applying the file and say so.

Usage: python3 bench/gitignore.py [--rules N] [--paths N] [--runs N]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from support import best_of, build_program

BUDGET = 2_000_000_000  # the call's matching budget (gitignore/ignore_stack.h)

KINDS = {
    # Wildcards between letters that the names do not hold.
    "stars, absent letters": lambda i: f"*x{i}*y*z*",
    # A leading "**/" and wildcards: a base-name rule of many stars.
    "**/ and stars": lambda i: f"**/a*b{i}*c*d*e",
    # Every byte of the names, in another order: only matching tells.
    "stars, letters out of order": lambda i: "*y*p*.*e*l*i*f*",
    # "**" between directories: the position-set matcher on whole paths.
    "** between directories": lambda i: f"src/**/m*d*/**/f*l*e{i}*.x",
}


def paths_of(count):
    return [f"src/pkg{i % 100}/mod{i % 17}/sub/file{i}.py" for i in range(count)]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rules", type=int, default=20_000)
    parser.add_argument("--paths", type=int, default=5_000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    driver = build_program("gitignore", "bench_gitignore")
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1")
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        env["HOME"] = env["XDG_CONFIG_HOME"] = str(scratch)
        repo = scratch / "repo"
        subprocess.run(["git", "init", "-q", str(repo)], check=True, env=env)
        paths = scratch / "paths"
        paths.write_text("".join(p + "\n" for p in paths_of(args.paths)))
        pairs = args.rules * args.paths
        print(f"{args.rules} rules x {args.paths} paths")
        print(f"{'kind':32} {'ours ns':>9} {'git ns':>9} {'ours/git':>9} {'budget':>8}")
        for kind, rule in KINDS.items():
            rules = "".join(rule(i) + "\n" for i in range(args.rules))
            (repo / ".gitignore").write_text(rules)
            out = subprocess.run([str(driver), str(repo / ".gitignore"), str(paths), str(args.runs)],
                                 check=True, capture_output=True, text=True).stdout.split()
            ours, work = float(out[1]), int(out[5])

            def git():
                with open(paths, "rb") as stdin:
                    subprocess.run(["git", "-C", str(repo), "check-ignore", "--no-index", "--stdin"],
                                   stdin=stdin, stdout=subprocess.DEVNULL, env=env)

            theirs = best_of(args.runs, git)
            print(f"{kind:32} {ours * 1e9 / pairs:9.2f} {theirs * 1e9 / pairs:9.2f} {ours / theirs:9.2f} "
                  f"{work / BUDGET:8.0%}")
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
