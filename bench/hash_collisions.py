#!/usr/bin/env python3
"""Look-ups of names made to collide, against ordinary names.

A hostile tree may name its directories so that their FNV-1a hashes agree in
their low 50 bits: the low bits of the hash depend on the low bits of its
state alone, so one pair of blocks that agree there is found in seconds, and
every string of such blocks, each chosen from its pair, agrees as well.
The same holds of the standard library's string hash, whose blocks mix
invertibly from a fixed seed: there the whole hash agrees, from any state
the bytes before the blocks leave. Each family is timed with `analyze`
against the same input made of random names of the same length, best of
several runs each:

  - directories named either way (65,536 and 32,768 of them), each a Node
    project beside a Python application, with a package.json, an .nvmrc and
    a requirements.txt;
  - a uv workspace whose members are 32,768 such directories, each with a
    pyproject.toml;
  - one pyproject.toml of 8,192 root keys that collide as the TOML reader
    indexes them (the table's 4-byte number, then the key).

  colliding / random   target <= 2 for each family (a table that took its
                       slots from the low bits of FNV-1a alone, or a hash
                       map keyed by the names, would make each insertion or
                       look-up walk every earlier colliding name: from tens
                       of times slower to minutes instead of a second)

Usage: python3 bench/hash_collisions.py [--runs N]
"""

import argparse
import itertools
import random
import struct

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


FILES = {"package.json": b"{}", ".nvmrc": b"20\n", "requirements.txt": b"flask\n"}


def inventory(directories):
    files = sorted(({"path": f"{directory}/{name}", "size": len(text)}
                    for directory in directories for name, text in FILES.items()),
                   key=lambda entry: entry["path"])
    return files, {entry["path"]: FILES[entry["path"].rsplit("/", 1)[1]] for entry in files}


def names(pairs):
    return ["".join(pair[choice] for pair, choice in zip(pairs, choices))
            for choices in itertools.product((0, 1), repeat=len(pairs))]


def directory_inventories(pairs, chooser):
    colliding = names(pairs)
    return [inventory(directories) for directories in (colliding, random_like(colliding, chooser))]


def random_like(texts, chooser, alphabet="abcdefghijklmnopqrstuvwxyz0123456789"):
    return ["".join(chooser.choice(alphabet) for _ in range(len(text))) for text in texts]


UV_ROOT = b'[project]\nname = "root"\n[tool.uv.workspace]\nmembers = ["*"]\n'


def uv_workspace(directories):
    files = sorted([{"path": f"{directory}/pyproject.toml", "size": 0} for directory in directories] +
                   [{"path": "pyproject.toml", "size": len(UV_ROOT)}], key=lambda entry: entry["path"])
    return files, {entry["path"]: UV_ROOT if entry["path"] == "pyproject.toml" else b"" for entry in files}


def uv_inventories(chooser):
    colliding = names(STD_HASH_PAIRS)
    return [uv_workspace(directories) for directories in (colliding, random_like(colliding, chooser))]


# The standard library's string hash (GCC's 64-bit one): its block step and
# the inverse of it, to make pairs of blocks that leave one state the same.
MASK = 2**64 - 1
MULTIPLIER = 0xc6a4a7935bd1e995
SEED = 0xc70f6907


def shift_mix(value):
    return value ^ (value >> 47)


def block_step(block):
    return shift_mix(struct.unpack("<Q", block)[0] * MULTIPLIER & MASK) * MULTIPLIER & MASK


def block_for(step):
    inverse = pow(MULTIPLIER, -1, 2**64)
    return struct.pack("<Q", shift_mix(step * inverse & MASK) * inverse & MASK)


def colliding_keys(head, count_bits, chooser, alphabet):
    """Keys `head` + 16-byte blocks whose hash, after the 4-byte table number
    1 that the TOML reader puts before each key of a large table, agrees."""
    length = 4 + len(head) + 16 * count_bits
    state = (SEED ^ length * MULTIPLIER) & MASK
    state = (state ^ block_step(b"\x01\x00\x00\x00" + head)) * MULTIPLIER & MASK
    pairs = []
    for _ in range(count_bits):
        first = bytes(chooser.choice(alphabet) for _ in range(16))
        target = ((state ^ block_step(first[:8])) * MULTIPLIER & MASK) ^ block_step(first[8:])
        while True:
            start = bytes(chooser.choice(alphabet) for _ in range(8))
            second = start + block_for(((state ^ block_step(start)) * MULTIPLIER & MASK) ^ target)
            if all(byte in alphabet for byte in second):
                break
        pairs.append((first, second))
        state = target * MULTIPLIER & MASK
    return [head + b"".join(pair[choice] for pair, choice in zip(pairs, choices))
            for choices in itertools.product((0, 1), repeat=count_bits)]


def pyproject_with_keys(keys):
    text = b"\n".join(b'"' + key + b'" = 1' for key in keys) + b"\n"
    return [{"path": "pyproject.toml", "size": len(text)}], {"pyproject.toml": text}


def toml_inventories(chooser):
    alphabet = bytes(byte for byte in range(0x21, 0x7f) if chr(byte) not in '"\\')
    keys = colliding_keys(b"kkkk", 13, chooser, alphabet)
    ordinary = [bytes(chooser.choice(alphabet) for _ in range(len(key))) for key in keys]
    return [pyproject_with_keys(keys), pyproject_with_keys(ordinary)]


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    vossik = import_module()
    chooser = random.Random(1)
    families = (
        ("directories, FNV-1a", lambda: directory_inventories(PAIRS, chooser)),
        ("directories, standard hash", lambda: directory_inventories(STD_HASH_PAIRS, chooser)),
        ("uv workspace members", lambda: uv_inventories(chooser)),
        ("pyproject.toml keys", lambda: toml_inventories(chooser)),
    )
    for family, make in families:
        timings = {}
        for label, (files, contents) in zip(("colliding", "random"), make()):
            timings[label] = best_of(arguments.runs, lambda: vossik.analyze(files, contents=contents))
            print(f"{family}: {label:10} {timings[label]:.3f} s")
        print(f"{family}: colliding / random: {timings['colliding'] / timings['random']:.2f} (target <= 2)")


if __name__ == "__main__":
    main()
