#!/usr/bin/env python3
"""Directory walk of `scan` against what any correct walk must cost.

Generates (once, then reuses) a realistic tree of 100,000 files: packages of
sources and manifests, nested .gitignore files with negations, node_modules
and .venv trees that must be pruned, sparse gigabyte binaries and a deep
directory chain. Then measures, best of several runs each, on a warm cache:

  scan   `_vossik.scan` of the tree: the walk and the whole pipeline
  walk   the C++ walk alone, through the bench_walk driver
  floor  a single-threaded pruned os.scandir walk that sorts names and
         reads each file's size
  find   find DIR -type f -printf '%s %p\\n'
  git    git ls-files --others --exclude-standard in a repository of the tree

and prints the ratios of scan and of the walk to floor, find and git.
Targets: scan/floor <= 1.0, scan/git <= 2.0.

Usage: python3 bench/walk.py [--tree DIR] [--runs N]
"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

from support import best_of, build_program, import_module

REPO = Path(__file__).resolve().parent.parent
TOTAL_FILES = 100_000
STAMP = ".vossik-bench-tree-v1"

PRUNED = {
    ".git", ".hg", "venv", ".venv", ".tox", ".nox", ".eggs", "__pycache__", ".mypy_cache",
    ".ruff_cache", ".pytest_cache", "node_modules", "site-packages",
}
MARKERS = ("pyvenv.cfg", "bin/activate", "PKG-INFO")

ROOT_IGNORE = """# generated outputs
*.log
!important.log
*.pyc
__pycache__/
/coverage
.cache/
build/
!build/keep/
dist/
*.tmp
"""
PACKAGE_IGNORE = """*.map
!public/*.map
generated/
snapshots/**/*.snap
!snapshots/keep.snap
"""


def write(path: Path, text: str = "") -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def generate(root: Path) -> None:
    if (root / STAMP).exists():
        return
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    count = 0

    def add(path: Path, text: str = "x\n") -> None:
        nonlocal count
        write(path, text)
        count += 1

    add(root / ".gitignore", ROOT_IGNORE)
    add(root / "pyproject.toml", "[project]\nname = 'mono'\n")
    add(root / "package.json", '{"name": "mono", "workspaces": ["packages/*"]}\n')
    add(root / "important.log")
    # Pruned trees: about 40% of all files, never to be listed.
    for i in range(300):
        for j in range(60):
            add(root / "node_modules" / f"dep{i}" / "lib" / f"m{j}.js")
    for i in range(100):
        for j in range(40):
            add(root / ".venv" / "lib" / "python3.12" / "site-packages" / f"pkg{i}" / f"mod{j}.py")
    add(root / "tools" / "env" / "pyvenv.cfg", "home = /usr\n")
    for j in range(200):
        add(root / "tools" / "env" / "lib" / f"x{j}.py")
    # Sparse gigabyte binaries: their size is recorded, their bytes never read.
    for i in range(4):
        big = root / "assets" / f"blob{i}.bin"
        big.parent.mkdir(parents=True, exist_ok=True)
        with open(big, "wb") as handle:
            handle.truncate(1 << 30)
        count += 1
    # A deep chain.
    deep = root / "deep"
    for level in range(80):
        deep = deep / f"level{level}"
        add(deep / "file.py")
    # Packages of sources until the total is reached.
    package = 0
    while count < TOTAL_FILES:
        base = root / "packages" / f"pkg{package:04d}"
        add(base / ".gitignore", PACKAGE_IGNORE)
        add(base / "package.json", '{"name": "p%d"}\n' % package)
        add(base / "pyproject.toml", "[project]\nname = 'p%d'\n" % package)
        for d in range(4):
            for f in range(12):
                add(base / "src" / f"mod{d}" / f"file{f}.ts")
                add(base / "src" / f"mod{d}" / f"file{f}.py")
            add(base / "src" / f"mod{d}" / "debug.log")
            add(base / "src" / f"mod{d}" / "__pycache__" / "file0.cpython-312.pyc")
        for f in range(5):
            add(base / "generated" / f"g{f}.ts")
            add(base / "dist" / f"bundle{f}.js")
            add(base / "public" / f"app{f}.js.map")
        package += 1
    (root / STAMP).write_text("")


def floor_walk(root: str) -> int:
    """The least a correct walk does: list, sort, prune, read each size."""
    files = 0
    stack = [root]
    while stack:
        directory = stack.pop()
        with os.scandir(directory) as it:
            entries = sorted(it, key=lambda e: e.name)
        subdirs = []
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                name = entry.name
                if name in PRUNED or name.endswith(".egg-info"):
                    continue
                if name in ("env", "build", "dist") and any(
                        os.path.exists(os.path.join(entry.path, m)) for m in MARKERS):
                    continue
                subdirs.append(entry.path)
            elif entry.is_file(follow_symlinks=False):
                entry.stat(follow_symlinks=False).st_size
                files += 1
        stack.extend(reversed(subdirs))
    return files


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default=str(REPO / "build" / "bench-tree"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    root = Path(args.tree)

    generate(root)
    if not (root / ".git").exists():
        subprocess.run(["git", "init", "-q", str(root)], check=True)
    driver = build_program("walk", "bench_walk")

    out = subprocess.run([str(driver), str(root), str(args.runs)], check=True, capture_output=True,
                         text=True).stdout.split()
    walk_files, walk_seconds = int(out[1]), float(out[5])
    vossik = import_module()
    scan_seconds = best_of(args.runs, lambda: vossik.scan(str(root)))
    floor_seconds = best_of(args.runs, lambda: floor_walk(str(root)))
    devnull = subprocess.DEVNULL
    find_seconds = best_of(args.runs, lambda: subprocess.run(
        ["find", str(root), "-type", "f", "-printf", "%s %p\n"], check=True, stdout=devnull))
    git_env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=str(root / ".git"))
    git_seconds = best_of(args.runs, lambda: subprocess.run(
        ["git", "-C", str(root), "ls-files", "--others", "--exclude-standard"], check=True, stdout=devnull,
        env=git_env))
    git_files = len(subprocess.run(
        ["git", "-C", str(root), "ls-files", "--others", "--exclude-standard", "-z"], check=True,
        capture_output=True, env=git_env).stdout.split(b"\0")) - 1

    print(f"tree: {root} ({TOTAL_FILES} files generated)")
    print(f"scan : {scan_seconds * 1000:8.1f} ms  (walk and pipeline)")
    print(f"walk : {walk_seconds * 1000:8.1f} ms  {walk_files} files recorded")
    print(f"floor: {floor_seconds * 1000:8.1f} ms  (pruned os.scandir, sorted, sizes)")
    print(f"find : {find_seconds * 1000:8.1f} ms  (unpruned)")
    print(f"git  : {git_seconds * 1000:8.1f} ms  {git_files} files listed")
    print(f"scan/floor {scan_seconds / floor_seconds:.2f}x (target <= 1.0)")
    print(f"scan/git   {scan_seconds / git_seconds:.2f}x (target <= 2.0)")
    print(f"walk/floor {walk_seconds / floor_seconds:.2f}x")
    print(f"walk/find  {walk_seconds / find_seconds:.2f}x")
    print(f"walk/git   {walk_seconds / git_seconds:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
