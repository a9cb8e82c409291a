#!/usr/bin/env python3
"""Cost of handing a large inventory to `analyze`, against the same checks
written in Python, measured in one run.

The baseline walks the items, looks up the three keys, checks their types
and collects them, which is the least any intake in Python has to do; our
figure is the whole `analyze` call (intake, inventory build and pipeline).
Builds the module into build/bench unless `_vossik` is importable.
"""

import time

from support import import_module

MIN_SECONDS = 1.0


def python_intake(files):
    entries = []
    for index, item in enumerate(files):
        path = item["path"]
        if not isinstance(path, str):
            raise TypeError(f"files[{index}].path must be a string")
        size = item["size"]
        if size is None:
            size = 0
        elif type(size) is bool or not isinstance(size, int) or not 0 <= size < 2**64:
            raise TypeError(f"files[{index}].size must be a non-negative integer or None")
        is_symlink = item.get("is_symlink", False)
        if type(is_symlink) is not bool:
            raise TypeError(f"files[{index}].is_symlink must be a bool")
        entries.append((path, size, is_symlink))
    return entries


def best_seconds(call):
    best, spent, runs = float("inf"), 0.0, 0
    while spent < MIN_SECONDS or runs < 3:
        start = time.perf_counter()
        call()
        elapsed = time.perf_counter() - start
        best, spent, runs = min(best, elapsed), spent + elapsed, runs + 1
    return best


def main():
    vossik = import_module()
    for count in (1_000, 100_000):
        files = [{"path": f"pkg{i % 97}/mod{i % 13}/file{i}.py", "size": i * 7} for i in range(count)]
        ours = best_seconds(lambda: vossik.analyze(files))
        baseline = best_seconds(lambda: python_intake(files))
        print(f"{count:>7} items: analyze {ours * 1e3:8.2f} ms, Python intake alone {baseline * 1e3:8.2f} ms, "
              f"ratio {baseline / ours:5.2f}x")


if __name__ == "__main__":
    main()
