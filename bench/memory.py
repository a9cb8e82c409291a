#!/usr/bin/env python3
"""Peak memory of `scan` and `analyze` against the bytes they are given, for
the inputs whose cost once grew faster than their size:

  long-path     one manifest path of N components ("a/a/.../app"), with a
                pyproject.toml, requirements.txt and .python-version in its
                directory and a .python-version at the root, so that every
                climb over its ancestors runs
  declarations  F manifests of one kind (pyproject.toml, requirements.txt,
                Pipfile or an inline script block), 20,000 declarations each;
                past 200,000 declarations the budget cuts (the result says
                so), so the last rows stay flat
  ignore        ignore files of 2 MiB holding nothing but tiny rules
                (one-byte names, or two-byte patterns such as "*a"): one
                file, then a chain of 50 nested directories each holding
                one, through `scan` of the tree on disk and through `analyze`
                with the contents and a `max_file_bytes` that admits them

Each row runs in a fresh process twice: once building the input alone (the
baseline) and once building it and calling the function. The figure is the
difference of the two peak resident sizes, printed beside the input bytes
and their ratio; every case should grow linearly with a small constant.
Each process runs under a cap on its address space (--cap, GiB): a row that
would need more prints "over the cap" instead of taking the machine's memory.
Builds the module into build/bench unless `_vossik` is importable.

Usage: python3 bench/memory.py [--cap GIB] [--only long-path|declarations|ignore ...]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from support import import_module

RUN = r"""
import os, resource, sys
cap = int(sys.argv[5])
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
sys.path.insert(0, sys.argv[1])
import _vossik
kind, size, call, tree = sys.argv[2], int(sys.argv[3]), sys.argv[4] == "call", sys.argv[6]

def declarations(kind, count):
    names = [f"package-number-{i}>=1.0" for i in range(count)]
    if kind == "pyproject.toml":
        return "[project]\nname = 'x'\ndependencies = [\n" + "".join(f"  '{n}',\n" for n in names) + "]\n"
    if kind == "Pipfile":
        return "[packages]\n" + "".join(f"package-number-{i} = '>=1.0'\n" for i in range(count))
    if kind == "main.py":
        return "# /// script\n# dependencies = [\n" + "".join(f"#   '{n}',\n" for n in names) + "# ]\n# ///\n"
    return "".join(n + "\n" for n in names)

if tree != "-":
    contents = None  # scan reads the tree on disk
    given = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
elif kind.startswith("ignore-"):
    text = open(sys.argv[7]).read()
    contents = {"d0/" * level + ".gitignore": text for level in range(size)}
    contents["d0/" * size + "app.py"] = ""
elif kind == "long-path":
    deep = "a/" * size + "app/"
    contents = {deep + "pyproject.toml": "[project]\nname = 'x'\ndependencies = ['django']\n",
                deep + "requirements.txt": "django\n", deep + ".python-version": "3.12\n",
                ".python-version": "3.11\n"}
else:
    text = declarations(kind, 20_000)
    contents = {f"svc{i}/{kind}": text for i in range(size)}
    # A script alone makes no candidate directory; an empty requirements file does.
    if kind == "main.py":
        contents |= {f"svc{i}/requirements.txt": "" for i in range(size)}
if contents is not None:
    contents = {path: text.encode() for path, text in contents.items()}
    files = [{"path": path, "size": len(text)} for path, text in contents.items()]
    given = sum(len(path) + len(text) for path, text in contents.items())
try:
    if call and contents is None:
        _vossik.scan(tree)
    elif call:
        result = _vossik.analyze(files, contents, max_file_bytes=1 << 30)
        assert result.status == "complete" or kind.startswith("ignore-")
except MemoryError:
    print(given, -1)
    sys.exit()
# The high-water mark of this process's own memory: unlike getrusage's, it
# does not start from the memory of the process that started this one.
with open("/proc/self/status") as status:
    peak_kib = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
print(given, peak_kib * 1024)
"""

IGNORE_BYTES = 2 << 20
CHAIN = 50


def ignore_text(rule_kind):
    """2 MiB of one-byte names ("a" to "z") or two-byte patterns ("*a", "?b")."""
    if rule_kind == "names":
        lines = (chr(97 + i % 26) for i in range(IGNORE_BYTES // 2))
    else:
        lines = ("*?"[i % 2] + chr(97 + i % 26) for i in range(IGNORE_BYTES // 3))
    return "".join(line + "\n" for line in lines)


def peak(module_dir, cap, kind, size, call, tree="-", rules="-"):
    finished = subprocess.run([sys.executable, "-c", RUN, module_dir, kind, str(size), "call" if call else "input",
                               str(cap), tree, rules], check=True, capture_output=True, text=True)
    given, peak_bytes = map(int, finished.stdout.split())
    return given, peak_bytes


def row(module_dir, cap, kind, size, label, tree="-", rules="-"):
    given, baseline = peak(module_dir, cap, kind, size, False, tree, rules)
    _, with_call = peak(module_dir, cap, kind, size, True, tree, rules)
    if with_call < 0:
        print(f"  {label:<28} input {given / 1e6:8.2f} MB   over the cap of {cap / 2**30:.0f} GiB (MemoryError)")
        return
    extra = max(with_call - baseline, 0)
    print(f"  {label:<28} input {given / 1e6:8.2f} MB   peak over baseline {extra / 1e6:8.2f} MB   "
          f"ratio {extra / given:6.2f}x")
    sys.stdout.flush()


def ignore_rows(module_dir, cap):
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        for rule_kind in ("names", "patterns"):
            rules = scratch / f"{rule_kind}.gitignore"
            rules.write_text(ignore_text(rule_kind))
            print(f"ignore rules (2 MiB files of tiny {rule_kind}):")
            for levels in (1, CHAIN):
                tree = scratch / f"{rule_kind}-{levels}"
                for level in range(levels):
                    directory = tree.joinpath(*["d0"] * level)
                    directory.mkdir(parents=True, exist_ok=True)
                    (directory / ".gitignore").write_bytes(rules.read_bytes())
                tree.joinpath(*["d0"] * levels).mkdir(parents=True, exist_ok=True)
                tree.joinpath(*["d0"] * levels, "app.py").write_bytes(b"")
                row(module_dir, cap, "scan", levels, f"scan, {levels} nested files", tree=str(tree))
                row(module_dir, cap, f"ignore-{rule_kind}", levels, f"analyze, {levels} nested files",
                    rules=str(rules))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cap", type=float, default=4, help="address space of each process, GiB")
    parser.add_argument("--only", nargs="*", choices=("long-path", "declarations", "ignore"))
    args = parser.parse_args()
    only = set(args.only or ("long-path", "declarations", "ignore"))
    cap = int(args.cap * 2**30)
    module_dir = os.path.dirname(import_module().__file__)
    if "long-path" in only:
        print("long-path (components):")
        for components in (10_000, 20_000, 40_000, 80_000, 160_000):
            row(module_dir, cap, "long-path", components, f"{components:,} components")
    if "declarations" in only:
        for kind in ("pyproject.toml", "requirements.txt", "Pipfile", "main.py"):
            print(f"declarations ({kind}, 20,000 per file):")
            for count in (1, 2, 4, 8, 16):
                row(module_dir, cap, kind, count, f"{count} files, {count * 20_000:,} declared")
    if "ignore" in only:
        ignore_rows(module_dir, cap)


if __name__ == "__main__":
    main()
