#!/usr/bin/env python3
"""Directory look-ups on names made to collide, against ordinary names.

A hostile tree may name its directories so that their FNV-1a hashes agree in
their low 50 bits: the low bits of the hash depend on the low bits of its
state alone, so one pair of blocks that agree there is found in seconds, and
every string of such blocks, each chosen from its pair, agrees as well.
`analyze` of 65,536 package.json files in directories named so is timed
against the same number in directories of random names of the same length,
best of several runs each:

  colliding / random   target <= 2 (a table that took its slots from the
                       low bits of the hash alone would make each insertion
                       walk every earlier colliding name: about 24 times
                       slower here)

Usage: python3 bench/directory_collisions.py [--runs N]
"""

import argparse
import itertools
import random

from support import best_of, import_module

# Pairs of blocks: from the state the blocks before leave, either block of a
# pair leaves the same low 50 bits of the FNV-1a state.
PAIRS = [
    ("ky1pgzbnq2", "c1zkakuk0d"),
    ("l3clx1wf0z", "mhjqmqum3w"),
    ("gpo3kpvwzr", "g4ou2ayv3e"),
    ("x5jvmf211r", "tatkdkhhml"),
    ("on3jxd25mt", "kv2s5lfnwh"),
    ("pf2gncpb1k", "wcfxs5kxmn"),
    ("ic11qggjh3", "md4lziecbl"),
    ("5fp5tspsau", "0iwhorg0ph"),
    ("dcgy3gikl1", "kskpjvqwts"),
    ("aswwyuwdze", "ekkozfod2s"),
    ("tfsdb1rwuc", "3efn50sy5u"),
    ("orqfp4gnlm", "uv0xr4mst3"),
    ("f3gw0xnjfd", "ggy3gumof5"),
    ("crbt4u3imc", "3yqegkpcwv"),
    ("elek40mdjj", "ftfc2hprm4"),
    ("w5elvwhueq", "y5o2mb1yov"),
]


def inventory(directories):
    files = [{"path": f"{directory}/package.json", "size": 2} for directory in sorted(directories)]
    return files, {entry["path"]: b"{}" for entry in files}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    vossik = import_module()
    colliding = ["".join(pair[choice] for pair, choice in zip(PAIRS, choices))
                 for choices in itertools.product((0, 1), repeat=len(PAIRS))]
    chooser = random.Random(1)
    ordinary = ["".join(chooser.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(len(name)))
                for name in colliding]
    timings = {}
    for label, directories in (("colliding", colliding), ("random", ordinary)):
        files, contents = inventory(directories)
        timings[label] = best_of(arguments.runs, lambda: vossik.analyze(files, contents=contents))
        print(f"{label:10} {timings[label]:.3f} s")
    print(f"colliding / random: {timings['colliding'] / timings['random']:.2f} (target <= 2)")


if __name__ == "__main__":
    main()
