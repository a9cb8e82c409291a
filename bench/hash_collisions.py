#!/usr/bin/env python3
"""Directory look-ups on names made to collide, against ordinary names.

A hostile tree may name its directories so that their FNV-1a hashes agree in
their low 50 bits: the low bits of the hash depend on the low bits of its
state alone, so one pair of blocks that agree there is found in seconds, and
every string of such blocks, each chosen from its pair, agrees as well.
The same holds of the standard library's string hash, whose blocks mix
invertibly from a fixed seed: there the whole hash agrees. `analyze` of
package.json and .nvmrc files in directories named either way (65,536 and
32,768 of them) is timed against the same number in directories of random
names of the same length, best of several runs each:

  colliding / random   target <= 2 for each family (a table that took its
                       slots from the low bits of FNV-1a alone, or a hash
                       map keyed by the names, would make each insertion or
                       look-up walk every earlier colliding name: 24 times
                       slower, or minutes instead of a second)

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

# Pairs of 16-byte blocks: either block of a pair leaves the state of the
# standard library's string hash (as GCC's library computes it) the same.
STD_HASH_PAIRS = [
    ('xHU}l%dG}(82WeGX', '-^T^jm96LO)yD%5h'),
    ('8f`tbTia,$$zXUWh', "{s7Q@m83ZP'C8(tu"),
    ('O-imf`K%`ffp}GAF', 'f)v{IT#-i.+)Sx,C'),
    ('YCl~[fKYbRzUvFE5', 'zkjr{4gS%&UI%XIP'),
    ('KwRMg%mDGgUD!GCm', 'xwB2l7vDEu[M0w%['),
    ("Y^[QGD;K'6mn5yH`", 'lS+t,In32eE1h+ea'),
    ('gQ_F)xNl%@zq^ic=', '~Pq)3(T.;cw~$}j~'),
    ('LLwjETLN$#,fj@h8', 'P#_!AjXN}C=!O;vt'),
    ('}CJb@gVo4T1zZTA.', '9oIT7tSHot)-6ZH8'),
    ('ybPr,TYVz[bkZffG', ').va_cZb`Ql$ob@['),
    ("8%!x0}7R=W9=')#o", '=OIlbWNCt,cArEUs'),
    ('UE3YZB$FKYKAK5Ti', 'k7[a-BuSDl31R1=K'),
    (',4!rG}#)t6q[Z.Tz', "i9!jBiD0@),c'$7,"),
    ('}e=iO1{FQk3wLJdY', '4QAc@w,PVJ52gej.'),
    (';Efp.;iAhSb%3e]G', '+0=Sv}WW@+,qxb(&'),
]


def inventory(directories):
    files = sorted(({"path": f"{directory}/{name}", "size": len(text)}
                    for directory in directories for name, text in (("package.json", b"{}"), (".nvmrc", b"20\n"))),
                   key=lambda entry: entry["path"])
    return files, {entry["path"]: b"{}" if entry["path"].endswith(".json") else b"20\n" for entry in files}


def names(pairs):
    return ["".join(pair[choice] for pair, choice in zip(pairs, choices))
            for choices in itertools.product((0, 1), repeat=len(pairs))]


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    vossik = import_module()
    chooser = random.Random(1)
    for family, pairs in (("FNV-1a", PAIRS), ("standard hash", STD_HASH_PAIRS)):
        colliding = names(pairs)
        ordinary = ["".join(chooser.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(len(name)))
                    for name in colliding]
        timings = {}
        for label, directories in (("colliding", colliding), ("random", ordinary)):
            files, contents = inventory(directories)
            timings[label] = best_of(arguments.runs, lambda: vossik.analyze(files, contents=contents))
            print(f"{family}: {label:10} {timings[label]:.3f} s")
        print(f"{family}: colliding / random: {timings['colliding'] / timings['random']:.2f} (target <= 2)")


if __name__ == "__main__":
    main()
