#!/usr/bin/env python3
"""Speed of our PEP 440 code against the `packaging` library, in one run.

Generates a corpus of version texts and (specifier set, version) pairs of the
kinds found in pyproject.toml files and version pins, builds the C++ driver
(bench/pep440) into build/bench, then times both on the same corpus (parsing
included on both sides) and prints queries per second and the ratio.
"""

import pathlib
import random
import subprocess
import tempfile

from packaging.specifiers import SpecifierSet
from packaging.version import Version

from support import best_of, build_program

PASSES = 5


def version(rng):
    text = ".".join(str(rng.choice([0, 1, 2, 3, 10, 12, 2024])) for _ in range(rng.randint(1, 4)))
    if rng.random() < 0.15:
        text += rng.choice(["a1", "b2", "rc1", ".dev0", ".post1", "rc1.post2.dev3"])
    if rng.random() < 0.05:
        text += "+local.7"
    return ("v" if rng.random() < 0.05 else "") + text


def specifier_set(rng):
    items = []
    for _ in range(rng.randint(1, 3)):
        op = rng.choice([">=", ">=", "<", "==", "~=", "!=", "<=", ">"])
        body = version(rng).split("+")[0]
        if op == "~=" or (op in ("==", "!=") and rng.random() < 0.3):
            body = f"{rng.randint(0, 3)}.{rng.randint(0, 12)}" + ("" if op == "~=" else ".*")
        items.append(op + body)
    return ", ".join(items)


def corpus(rng, count):
    lines = []
    for i in range(count):
        if i % 2:
            lines.append(("V", version(rng)))
        else:
            lines.append(("C", specifier_set(rng), version(rng)))
    return lines


def packaging_pass(lines):
    for line in lines:
        if line[0] == "V":
            str(Version(line[1]))
        else:
            SpecifierSet(line[1]).contains(Version(line[2]))


def main():
    lines = corpus(random.Random(440), 20000)
    for line in lines:  # every text must be valid for both sides
        if line[0] == "C":
            SpecifierSet(line[1])
        Version(line[-1])
    driver = build_program("pep440", "bench_pep440")
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("".join("\t".join(line) + "\n" for line in lines))
        path = f.name
    try:
        ours = float(subprocess.run([str(driver), path, str(PASSES)], check=True, capture_output=True,
                                    text=True).stdout.split()[0])
    finally:
        pathlib.Path(path).unlink()
    theirs = best_of(PASSES, lambda: packaging_pass(lines))
    print(f"queries: {len(lines)} (half versions, half containment with parsing)")
    print(f"ours:      {len(lines) / ours:12.0f} queries/s")
    print(f"packaging: {len(lines) / theirs:12.0f} queries/s")
    print(f"ratio (ours faster by): {theirs / ours:.1f}x")


if __name__ == "__main__":
    main()
