#!/usr/bin/env python3
"""Peak memory of `analyze` against the bytes it is given, for the inputs
whose cost once grew faster than their size:

  long-path     one manifest path of N components ("a/a/.../app"), with a
                pyproject.toml, requirements.txt and .python-version in its
                directory and a .python-version at the root, so that every
                climb over its ancestors runs
  declarations  F manifests of one kind (pyproject.toml, requirements.txt,
                Pipfile or an inline script block), 20,000 declarations each;
                past 200,000 declarations the budget cuts (the result says
                so), so the last rows stay flat

Each row runs in a fresh process twice: once building the input alone (the
baseline) and once building it and calling `analyze`. The figure is the
difference of the two peak resident sizes, printed beside the input bytes
and their ratio; both cases should grow linearly with a small constant.
Builds the module into build/bench unless `_vossik` is importable.
"""

import os
import subprocess
import sys

from support import import_module

RUN = r"""
import resource, sys
sys.path.insert(0, sys.argv[1])
import _vossik
kind, size, call = sys.argv[2], int(sys.argv[3]), sys.argv[4] == "call"

def declarations(kind, count):
    names = [f"package-number-{i}>=1.0" for i in range(count)]
    if kind == "pyproject.toml":
        return "[project]\nname = 'x'\ndependencies = [\n" + "".join(f"  '{n}',\n" for n in names) + "]\n"
    if kind == "Pipfile":
        return "[packages]\n" + "".join(f"package-number-{i} = '>=1.0'\n" for i in range(count))
    if kind == "main.py":
        return "# /// script\n# dependencies = [\n" + "".join(f"#   '{n}',\n" for n in names) + "# ]\n# ///\n"
    return "".join(n + "\n" for n in names)

if kind == "long-path":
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
contents = {path: text.encode() for path, text in contents.items()}
files = [{"path": path, "size": len(text)} for path, text in contents.items()]
given = sum(len(path) + len(text) for path, text in contents.items())
if call:
    result = _vossik.analyze(files, contents, max_file_bytes=1 << 30)
    assert result.status == "complete"
print(given, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def peak(module_dir, kind, size, call):
    finished = subprocess.run([sys.executable, "-c", RUN, module_dir, kind, str(size), "call" if call else "input"],
                              check=True, capture_output=True, text=True)
    given, peak_bytes = map(int, finished.stdout.split())
    return given, peak_bytes


def row(module_dir, kind, size, label):
    given, baseline = peak(module_dir, kind, size, False)
    _, with_call = peak(module_dir, kind, size, True)
    extra = max(with_call - baseline, 0)
    print(f"  {label:<28} input {given / 1e6:8.2f} MB   peak over baseline {extra / 1e6:8.2f} MB   "
          f"ratio {extra / given:6.2f}x")


def main():
    module_dir = os.path.dirname(import_module().__file__)
    print("long-path (components):")
    for components in (10_000, 20_000, 40_000, 80_000, 160_000):
        row(module_dir, "long-path", components, f"{components:,} components")
    for kind in ("pyproject.toml", "requirements.txt", "Pipfile", "main.py"):
        print(f"declarations ({kind}, 20,000 per file):")
        for count in (1, 2, 4, 8, 16):
            row(module_dir, kind, count, f"{count} files, {count * 20_000:,} declared")


if __name__ == "__main__":
    main()
