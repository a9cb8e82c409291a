#!/usr/bin/env python3
"""Cost of `analyze` on large inventories, measured in one run.

1. The intake against the same checks written in Python: the baseline walks
   the items, looks up the three keys, checks their types and collects
   them, the least any intake in Python has to do; our figure is the whole
   `analyze` call (intake, inventory build and pipeline).

2. A generated monorepo inventory of 1,000,000 entries (sorted, as a
   listing gives it; pruned trees, nested ignore files, manifests and
   sources), in memory:
   - the whole request loop: calls and seconds until no request is left;
   - one call without contents, in nanoseconds per entry (target <= 200);
   - one call with the contents the analysis reads (the loop's final
     contents) against one that also supplies every content the analysis
     never reads (files its ignore rules and pruning leave out): the
     analysis is the same, so the difference is what supplying contents
     costs beyond the analysis itself (target <= 10%); and a call with
     every content, for comparison;
   - the share of a call spent holding the interpreter lock: the time a
     call takes to read its arguments, measured by one whose last item is
     refused.

Usage: python3 bench/python_module.py [--entries N] [--runs N]
Builds the module into build/bench unless `_vossik` is importable.
"""

import argparse
import time

from support import best_of, import_module

MIN_SECONDS = 1.0

ROOT_IGNORE = b"*.log\n!important.log\n*.pyc\n__pycache__/\nbuild/\n!build/keep/\ndist/\n*.tmp\n"
PACKAGE_IGNORE = b"*.map\n!public/*.map\ngenerated/\nsnapshots/**/*.snap\n"
SOURCE = b"import os\n\n\ndef handler(event):\n    return os.environ.get('X', event)\n" * 8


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


def intake_versus_python(vossik):
    for count in (1_000, 100_000):
        files = [{"path": f"pkg{i % 97}/mod{i % 13}/file{i}.py", "size": i * 7} for i in range(count)]
        ours = best_seconds(lambda: vossik.analyze(files))
        baseline = best_seconds(lambda: python_intake(files))
        print(f"{count:>7} items: analyze {ours * 1e3:8.2f} ms, Python intake alone {baseline * 1e3:8.2f} ms, "
              f"ratio {baseline / ours:5.2f}x")


def monorepo(entries):
    """(files, contents): a sorted inventory of about `entries` items and the
    bytes of every one of them (shared objects, so memory stays small)."""
    contents = {".gitignore": ROOT_IGNORE, "package.json": b'{"name": "mono", "workspaces": ["packages/*"]}\n',
                "pyproject.toml": b"[project]\nname = 'mono'\n", "important.log": b"x\n"}
    for i in range(entries // 10 // 50):
        for j in range(50):
            contents[f"node_modules/dep{i}/lib/m{j}.js"] = b"module.exports = 1\n"
    package = 0
    while len(contents) < entries:
        base = f"packages/pkg{package:04d}"
        contents[f"{base}/.gitignore"] = PACKAGE_IGNORE
        contents[f"{base}/package.json"] = b'{"name": "p%d", "scripts": {"build": "tsc"}}\n' % package
        contents[f"{base}/pyproject.toml"] = b"[project]\nname = 'p%d'\ndependencies = ['fastapi']\n" % package
        for d in range(40):
            for f in range(24):
                contents[f"{base}/src/mod{d}/file{f}.py"] = SOURCE
            contents[f"{base}/src/mod{d}/debug.log"] = b"x\n"
        for f in range(20):
            contents[f"{base}/generated/g{f}.ts"] = b"export {}\n"
            contents[f"{base}/public/app{f}.js.map"] = b"{}\n"
        package += 1
    contents = dict(sorted(contents.items()))
    files = [{"path": path, "size": len(data)} for path, data in contents.items()]
    return files, contents


def left_out(path):
    """Whether the inventory filter leaves `path` out (pruned or ignored)."""
    name = path.rsplit("/", 1)[-1]
    return (path.startswith("node_modules/") or name.endswith((".log", ".map")) or "/generated/" in path) and \
        name != "important.log"


def request_loop(vossik, files, contents):
    supplied, calls = {}, 0
    while True:
        result = vossik.analyze(files, supplied)
        calls += 1
        if not result.file_requests:
            return calls, supplied, result
        for request in result.file_requests:
            supplied[request.path] = contents[request.path]


def refused_after_reading(call):
    try:
        call()
    except TypeError:
        return
    raise SystemExit("the last argument item was not refused")


def lock_held_seconds(vossik, files, contents, runs, clock):
    """The part of a call that holds the interpreter lock, which is reading
    the arguments: a call whose very last item is refused does just that."""
    bad_files = files + [{"path": 1, "size": 0}]
    if contents is None:
        return best_of(runs, lambda: refused_after_reading(lambda: vossik.analyze(bad_files)), clock)
    bad_contents = dict(contents)
    bad_contents["zzz"] = "not bytes"
    return best_of(runs, lambda: refused_after_reading(lambda: vossik.analyze(files, bad_contents)), clock)


def large_inventory(vossik, entries, runs):
    files, contents = monorepo(entries)
    n = len(files)
    print(f"\nmonorepo inventory of {n} entries, {sum(map(len, contents.values())) / 1e6:.0f} MB of contents")

    start = time.perf_counter()
    calls, supplied, final = request_loop(vossik, files, contents)
    loop = time.perf_counter() - start
    print(f"request loop: {calls} calls, {loop:.2f} s, {len(supplied)} contents supplied, "
          f"{loop / calls / n * 1e9:.0f} ns per entry and call")

    # In listing order, as a caller that has every content would give them.
    unread = {path: data for path, data in contents.items() if path in supplied or left_out(path)}
    if vossik.analyze(files, unread).to_json() != final.to_json() or vossik.analyze(files, contents).to_json() != \
            final.to_json():
        raise SystemExit("more contents changed the result of the request loop's last call")

    # The whole call runs on the calling thread, so its CPU time is the
    # call's cost with less of the noise of a busy machine than wall time.
    for clock, name in ((time.perf_counter, "wall"), (time.thread_time, "thread CPU")):
        bare = best_of(runs, lambda: vossik.analyze(files), clock)
        print(f"[{name}] one call without contents: {bare * 1e3:.0f} ms, {bare / n * 1e9:.0f} ns per entry "
              "(target <= 200)")
        needed = best_of(runs, lambda: vossik.analyze(files, supplied), clock)
        extra = best_of(runs, lambda: vossik.analyze(files, unread), clock)
        full = best_of(runs, lambda: vossik.analyze(files, contents), clock)
        print(f"[{name}] one call with the {len(supplied)} contents read: {needed * 1e3:.0f} ms; also with "
              f"{len(unread) - len(supplied)} never read: {extra * 1e3:.0f} ms, "
              f"{(extra - needed) / (len(unread) - len(supplied)) * 1e9:.0f} ns each, "
              f"supplying contents adds {(extra - needed) / needed * 100:.1f}% (target <= 10%); "
              f"with all {len(contents)}: {full * 1e3:.0f} ms")

    for name, given in (("without contents", None), ("with all contents", contents)):
        whole = best_of(runs, lambda: vossik.analyze(files, given), time.thread_time)
        held = lock_held_seconds(vossik, files, given, runs, time.thread_time)
        print(f"interpreter lock held for {held * 1e3:.0f} of {whole * 1e3:.0f} ms ({held / whole * 100:.0f}%) "
              f"of a call {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--entries", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    vossik = import_module()
    intake_versus_python(vossik)
    large_inventory(vossik, args.entries, args.runs)


if __name__ == "__main__":
    main()
