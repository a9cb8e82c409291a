#!/usr/bin/env python3
"""Prints CPython's verdict on every STEP-th .py file of the running
interpreter's standard library and site-packages, one "ok\\t<path>" or
"error\\t<path>" line per UTF-8 file (others are left out). The verdict is
that of compile(source, path, "exec", flags=ast.PyCF_ONLY_AST) on the
decoded text, a leading byte-order mark removed.

Usage: cpython_verdicts.py STEP
"""
import ast
import os
import sys
import sysconfig
import warnings


def python_files():
    seen = set()
    files = []
    for key in ("stdlib", "purelib", "platlib"):
        root = sysconfig.get_paths().get(key)
        if not root or not os.path.isdir(root):
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in filenames:
                if name.endswith(".py"):
                    path = os.path.realpath(os.path.join(dirpath, name))
                    if path not in seen:
                        seen.add(path)
                        files.append(path)
    return sorted(files)


def accepts(text):
    """CPython's verdict on a source text."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            compile(text, "<source>", "exec", flags=ast.PyCF_ONLY_AST, dont_inherit=True)
            return True
        except (SyntaxError, ValueError, MemoryError, RecursionError):
            return False


def file_verdict(path):
    """True or False for a UTF-8 file, None for any other."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError):
        return None
    return accepts(text[1:] if text.startswith("\ufeff") else text)


def main():
    step = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    print(f"python\t{sys.version_info.major}.{sys.version_info.minor}")
    for path in python_files()[::step]:
        verdict = file_verdict(path)
        if verdict is not None:
            print(f"{'ok' if verdict else 'error'}\t{path}")


if __name__ == "__main__":
    main()
