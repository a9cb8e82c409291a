#!/usr/bin/env python3
"""The directory walk of `scan` beside the tools that list the same tree.

Generates (once, then reuses) three trees:

  100k      100,000 files: packages of sources and manifests, nested
            .gitignore files with negations, node_modules and .venv trees
            that scan prunes, sparse gigabyte binaries and a deep chain
  1M        the same shape with 1,000,000 files
  monorepo  a yarn-style monorepo: thousands of workspace packages under a
            root .gitignore of "**/node_modules", "**/dist" and negated "**"
            rules, node_modules at every level

and measures on each, best of several runs on a warm cache, one thread each:

  scan   `_vossik.scan` of the tree: the walk and the whole pipeline
  walk   the C++ walk alone, through the bench_walk driver
  floor  a C program making the system calls any walk needs: getdents64 on
         every directory that holds a listed file (and its parents), one
         statx per regular file in them
  git    git ls-files --others --exclude-standard; on the generated trees
         the directories that scan prunes are excluded for git too (its
         local exclude file), so both list the same files
  rg     rg --files -j1 --hidden (ripgrep's own walker, same exclude file)

and prints ratios against them in the same run. Targets: on 100k and 1M,
scan/git <= 0.8 and scan/floor <= 1.0; on the monorepo, scan/git <= 1.0.
Digests of scan's JSON and of the walk's paths are printed so that two
builds can be shown to give the same results.

Usage: python3 bench/walk.py [--trees DIR] [--runs N] [--only NAME ...]
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
from pathlib import Path

from support import BUILD, best_of, build_program, import_module

REPO = Path(__file__).resolve().parent.parent
STAMP = ".vossik-bench-tree-v2"

PRUNED = [
    ".git", ".hg", "venv", ".venv", ".tox", ".nox", ".eggs", "__pycache__", ".mypy_cache",
    ".ruff_cache", ".pytest_cache", "node_modules", "site-packages",
]

ROOT_IGNORE = """# generated outputs
*.log
!important.log
*.py[cod]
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

MONOREPO_IGNORE = """# dependencies
**/node_modules
!**/test/fixtures/**/node_modules
.yarn/*
!.yarn/patches
!.yarn/plugins
!.yarn/releases
!.yarn/sdks
.pnp.*

# outputs
**/dist
**/lib/**/*.d.ts
**/coverage
**/.turbo
*.tsbuildinfo
*.log
!**/fixtures/**/*.log
.DS_Store
.env
.env.*
!.env.example
"""


class Tree:
    def __init__(self, root: Path):
        self.root = root
        self.count = 0

    def add(self, relative: str, text: str = "x\n") -> None:
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        self.count += 1


def fresh(root: Path) -> bool:
    """Whether the tree must be generated; clears what a partial run left."""
    if (root / STAMP).exists():
        return False
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    return True


def generate_packages(root: Path, total: int) -> None:
    if not fresh(root):
        return
    tree = Tree(root)
    scale = max(1, total // 100_000)
    tree.add(".gitignore", ROOT_IGNORE)
    tree.add("pyproject.toml", "[project]\nname = 'mono'\n")
    tree.add("package.json", '{"name": "mono", "workspaces": ["packages/*"]}\n')
    tree.add("important.log")
    # Pruned trees: about 40% of all files, never to be listed.
    for i in range(300 * scale):
        for j in range(60):
            tree.add(f"node_modules/dep{i}/lib/m{j}.js")
    for i in range(100 * scale):
        for j in range(40):
            tree.add(f".venv/lib/python3.12/site-packages/pkg{i}/mod{j}.py")
    tree.add("tools/env/pyvenv.cfg", "home = /usr\n")
    for j in range(200):
        tree.add(f"tools/env/lib/x{j}.py")
    # Sparse gigabyte binaries: listed, never read.
    for i in range(4):
        big = root / "assets" / f"blob{i}.bin"
        big.parent.mkdir(parents=True, exist_ok=True)
        with open(big, "wb") as handle:
            handle.truncate(1 << 30)
        tree.count += 1
    deep = "deep"
    for level in range(80):
        deep += f"/level{level}"
        tree.add(f"{deep}/file.py")
    package = 0
    while tree.count < total:
        base = f"packages/pkg{package:05d}"
        tree.add(f"{base}/.gitignore", PACKAGE_IGNORE)
        tree.add(f"{base}/package.json", '{"name": "p%d"}\n' % package)
        tree.add(f"{base}/pyproject.toml", "[project]\nname = 'p%d'\n" % package)
        for d in range(4):
            for f in range(12):
                tree.add(f"{base}/src/mod{d}/file{f}.ts")
                tree.add(f"{base}/src/mod{d}/file{f}.py")
            tree.add(f"{base}/src/mod{d}/debug.log")
            tree.add(f"{base}/src/mod{d}/__pycache__/file0.cpython-312.pyc")
        for f in range(5):
            tree.add(f"{base}/generated/g{f}.ts")
            tree.add(f"{base}/dist/bundle{f}.js")
            tree.add(f"{base}/public/app{f}.js.map")
        package += 1
    git_init(root)
    # What scan prunes by name or by marker, pruned for git and ripgrep too.
    exclude = "".join(f"{name}/\n" for name in PRUNED) + "*.egg-info/\n/tools/env/\n"
    (root / ".git" / "info" / "exclude").write_text(exclude)
    (root / STAMP).write_text("")


def generate_monorepo(root: Path, packages: int = 3000) -> None:
    if not fresh(root):
        return
    tree = Tree(root)
    tree.add(".gitignore", MONOREPO_IGNORE)
    tree.add("package.json", '{"name": "mono", "private": true, "workspaces": ["packages/*", "tools/*"]}\n')
    tree.add("yarn.lock", "# yarn lockfile v1\n")
    tree.add(".yarnrc.yml", "nodeLinker: node-modules\n")
    tree.add(".yarn/releases/yarn-4.1.0.cjs")
    for i in range(40):
        tree.add(f".yarn/cache/dep{i}.zip")
    for i in range(400):
        for j in range(8):
            tree.add(f"node_modules/dep{i}/lib/m{j}.js")
    for i in range(packages):
        area = "tools" if i % 10 == 0 else "packages"
        base = f"{area}/pkg-{i:05d}"
        tree.add(f"{base}/package.json",
                 '{"name": "@mono/p%d", "scripts": {"build": "tsc -b"}, "dependencies": {"react": "18"}}\n' % i)
        tree.add(f"{base}/tsconfig.json", "{}\n")
        tree.add(f"{base}/README.md")
        for f in range(4):
            tree.add(f"{base}/src/component{f}.tsx")
            tree.add(f"{base}/src/lib/util{f}.ts")
        tree.add(f"{base}/src/index.ts")
        tree.add(f"{base}/dist/index.js")
        tree.add(f"{base}/lib/types/index.d.ts")
        tree.add(f"{base}/build.log")
        if i % 3 == 0:
            tree.add(f"{base}/node_modules/.bin/tool")
            tree.add(f"{base}/node_modules/local-dep/index.js")
        if i % 25 == 0:
            tree.add(f"{base}/test/fixtures/app/node_modules/fake/index.js")
            tree.add(f"{base}/test/fixtures/app/package.json", '{"name": "fixture"}\n')
            tree.add(f"{base}/test/fixtures/app/debug.log")
        tree.add(f"{base}/test/index.test.ts")
    git_init(root)
    (root / STAMP).write_text("")


def git_init(root: Path) -> None:
    if not (root / ".git").exists():
        subprocess.run(["git", "init", "-q", str(root)], check=True)


def build_floor() -> Path:
    out = BUILD / "walk_floor"
    source = Path(__file__).resolve().parent / "walk" / "floor.c"
    if not out.exists() or out.stat().st_mtime < source.stat().st_mtime:
        BUILD.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cc", "-O2", "-o", str(out), str(source)], check=True)
    return out


def measure(name: str, root: Path, runs: int, driver: Path, floor: Path, vossik) -> None:
    devnull = subprocess.DEVNULL
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=str(root / ".git"), XDG_CONFIG_HOME=str(root / ".git"))

    git = ["git", "-C", str(root), "ls-files", "--others", "--exclude-standard", "-z"]
    listed = subprocess.run(git, check=True, capture_output=True, env=env).stdout.split(b"\0")[:-1]
    git_files = len(listed)
    directories = set()
    for path in listed:
        while b"/" in path:
            path = path.rsplit(b"/", 1)[0]
            if path in directories:
                break
            directories.add(path)
    directory_list = BUILD / f"walk-floor-{name}.dirs"
    directory_list.write_bytes(b"".join(d + b"\0" for d in sorted(directories)))

    walk_out = subprocess.run([str(driver), str(root), str(runs)], check=True, capture_output=True,
                              text=True).stdout.split()
    walk_files, walk_seconds, walk_digest = int(walk_out[1]), float(walk_out[5]), walk_out[7]
    floor_out = subprocess.run([str(floor), str(root), str(directory_list), str(runs)], check=True,
                               capture_output=True, text=True).stdout.split()
    floor_files, floor_seconds = int(floor_out[1]), float(floor_out[3])
    scan_seconds = best_of(runs, lambda: vossik.scan(str(root)))
    git_seconds = best_of(runs, lambda: subprocess.run(git, check=True, stdout=devnull, env=env))
    rg = ["rg", "--files", "-j1", "--hidden", "--no-config", str(root)]
    rg_seconds = best_of(runs, lambda: subprocess.run(rg, stdout=devnull, env=env))
    rg_files = subprocess.run(rg, capture_output=True, env=env).stdout.count(b"\n")
    digest = hashlib.sha256(vossik.scan(str(root)).to_json().encode()).hexdigest()[:16]

    print(f"== {name}: {root}")
    print(f"scan : {scan_seconds * 1000:9.1f} ms  (walk and pipeline; json {digest})")
    print(f"walk : {walk_seconds * 1000:9.1f} ms  {walk_files} files (paths {walk_digest})")
    print(f"floor: {floor_seconds * 1000:9.1f} ms  {floor_files} files (getdents64 + statx, unsorted, no rules)")
    print(f"git  : {git_seconds * 1000:9.1f} ms  {git_files} files")
    print(f"rg   : {rg_seconds * 1000:9.1f} ms  {rg_files} files")
    print(f"scan/git {scan_seconds / git_seconds:.2f}x  scan/floor {scan_seconds / floor_seconds:.2f}x  "
          f"scan/rg {scan_seconds / rg_seconds:.2f}x")
    print(f"walk/git {walk_seconds / git_seconds:.2f}x  walk/floor {walk_seconds / floor_seconds:.2f}x  "
          f"walk/rg {walk_seconds / rg_seconds:.2f}x")
    sys.stdout.flush()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--trees", default=str(REPO / "build" / "bench-trees"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", nargs="*", choices=["100k", "1M", "monorepo"])
    args = parser.parse_args()
    trees = Path(args.trees)
    plan = {
        "100k": lambda root: generate_packages(root, 100_000),
        "1M": lambda root: generate_packages(root, 1_000_000),
        "monorepo": generate_monorepo,
    }
    driver = build_program("walk", "bench_walk")
    floor = build_floor()
    vossik = import_module()
    for name, generate in plan.items():
        if args.only and name not in args.only:
            continue
        root = trees / name
        generate(root)
        measure(name, root, args.runs, driver, floor, vossik)
    return 0


if __name__ == "__main__":
    sys.exit(main())
