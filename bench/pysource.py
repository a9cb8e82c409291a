#!/usr/bin/env python3
"""Speed of the FastAPI module analysis (our tokenizer, validating parser and
the facts walk) against CPython's ast.parse, in one run, over the .py files
of the running interpreter's standard library (UTF-8 files only).

Builds the C++ driver (bench/pysource) into build/bench, reads the same
files on both sides before timing, and prints the best of a few passes and
the ratio.
"""

import ast
import os
import pathlib
import subprocess
import sysconfig
import tempfile
import warnings

from support import best_of, build_program

PASSES = 3


def corpus():
    stdlib = sysconfig.get_paths()["stdlib"]
    paths, texts = [], []
    for dirpath, dirnames, filenames in os.walk(stdlib):
        dirnames[:] = sorted(d for d in dirnames if d != "site-packages")
        for name in sorted(filenames):
            if not name.endswith(".py"):
                continue
            path = os.path.join(dirpath, name)
            try:
                text = pathlib.Path(path).read_bytes().decode("utf-8")
            except (OSError, UnicodeDecodeError):
                continue
            paths.append(path)
            texts.append(text[1:] if text.startswith("\ufeff") else text)
    return paths, texts


def ast_pass(texts):
    for text in texts:
        try:
            ast.parse(text)
        except (SyntaxError, ValueError, MemoryError, RecursionError):
            pass


def ast_seconds(texts):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return best_of(PASSES, lambda: ast_pass(texts))


def main():
    paths, texts = corpus()
    driver = build_program("pysource", "bench_pysource")
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("".join(p + "\n" for p in paths))
        listing = f.name
    try:
        with open(listing) as stdin:
            ours = float(subprocess.run([str(driver), "time", str(PASSES)], stdin=stdin, check=True,
                                        capture_output=True, text=True).stdout.split()[0])
    finally:
        pathlib.Path(listing).unlink()
    theirs = ast_seconds(texts)
    megabytes = sum(len(t.encode("utf-8")) for t in texts) / 1e6
    print(f"files: {len(texts)}, {megabytes:.1f} MB of Python source")
    print(f"analyze_fastapi_module: {ours:8.3f} s  ({megabytes / ours:7.1f} MB/s)")
    print(f"ast.parse:              {theirs:8.3f} s  ({megabytes / theirs:7.1f} MB/s)")
    print(f"ratio (ours faster by): {theirs / ours:.1f}x")


if __name__ == "__main__":
    main()
