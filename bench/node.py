#!/usr/bin/env python3
"""Node detection on a large pnpm monorepo, against the walk it rides on.

Generates (once, then reuses) a pnpm workspace of 1,000 packages, about
40,000 files: a few hundred Next.js and standalone Vite applications among
libraries, each with its package.json, tsconfig, sources and tests, under a
root with a pnpm-workspace.yaml (with an exclusion), a lock file, .nvmrc and
a pruned node_modules. Pinned to one core, best of several runs each, on a
warm cache:

  scan   `_vossik.scan` of the tree with both ecosystems
  walk   the same scan with ecosystems=["python"]: the walk and a Python
         detection that finds nothing, so the difference is Node detection
  floor  a pruned os.scandir walk that sorts each listing, the least a
         walk in Python does

Targets: scan/walk <= 1.25 (Node detection adds at most 25%),
scan/floor <= 1.5.

Usage: python3 bench/node.py [--tree DIR] [--runs N]
"""

import argparse
import json
import os
import shutil
import sys
import time
from pathlib import Path

from support import best_of, import_module

REPO = Path(__file__).resolve().parent.parent
PACKAGES = 1_000
STAMP = ".vossik-bench-node-v1"


def floor_walk(root: str) -> int:
    """Lists every directory once, sorted, skipping what scan prunes here."""
    files = 0
    stack = [root]
    while stack:
        with os.scandir(stack.pop()) as listing:
            entries = sorted(listing, key=lambda entry: entry.name)
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                if entry.name not in ("node_modules", ".git"):
                    stack.append(entry.path)
            elif entry.is_file(follow_symlinks=False):
                files += 1
    return files


def write(path: Path, text: str = "x\n") -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def package_json(name: str, kind: str, index: int) -> str:
    dependencies = {"@acme/ui": "workspace:*", "zod": "^3.23.8"}
    dev = {"typescript": "^5.6.3", "vitest": "^2.1.4", "@types/node": "^22.8.0"}
    scripts = {"test": "vitest run", "lint": "eslint src"}
    if kind == "next":
        dependencies.update({"next": "15.0.2", "react": "19.0.0-rc", "react-dom": "19.0.0-rc"})
        scripts["build"] = "next build"
    elif kind == "vite":
        dependencies.update({"react": "^18.3.1", "react-dom": "^18.3.1"})
        dev.update({"vite": "^5.4.10", "@vitejs/plugin-react": "^4.3.3"})
        scripts["build"] = "tsc -b && vite build"
    else:
        scripts["build"] = "tsup src/index.ts --format esm,cjs"
        dev["tsup"] = "^8.3.5"
    return json.dumps({"name": f"@acme/{kind}-{index}", "version": "1.0.0", "private": True, "type": "module",
                       "scripts": scripts, "dependencies": dependencies, "devDependencies": dev}, indent=2) + "\n"


def generate(root: Path) -> int:
    if (root / STAMP).exists():
        return int((root / STAMP).read_text())
    if root.exists():
        shutil.rmtree(root)
    count = 0

    def add(relative: str, text: str = "x\n") -> None:
        nonlocal count
        write(root / relative, text)
        count += 1

    add("package.json", json.dumps({"name": "acme", "private": True, "packageManager": "pnpm@9.12.3",
                                    "scripts": {"build": "turbo run build"},
                                    "devDependencies": {"turbo": "^2.2.3", "typescript": "^5.6.3"}}) + "\n")
    add("pnpm-workspace.yaml", "packages:\n  - 'apps/*'\n  - 'packages/*'\n  - '!packages/legacy-*'\n")
    add("pnpm-lock.yaml", "lockfileVersion: '9.0'\n")
    add(".nvmrc", "22.11.0\n")
    add(".gitignore", "node_modules/\ndist/\n.next/\n*.log\n")
    add("turbo.json", '{"tasks": {"build": {"outputs": ["dist/**"]}}}\n')
    for i in range(200):
        for j in range(10):
            add(f"node_modules/.pnpm/dep{i}/index{j}.js")
    for index in range(PACKAGES):
        # Every third package is an application: Next.js and Vite in turn.
        kind = ("next" if index % 6 == 0 else "vite") if index % 3 == 0 else "lib"
        base = f"apps/{kind}-{index:04d}" if kind != "lib" else (
            f"packages/legacy-{index:04d}" if index % 50 == 1 else f"packages/lib-{index:04d}")
        add(f"{base}/package.json", package_json(base.rsplit("/", 1)[1], kind, index))
        add(f"{base}/tsconfig.json", '{"extends": "../../tsconfig.base.json"}\n')
        add(f"{base}/README.md", f"# {base}\n")
        if kind == "next":
            add(f"{base}/next.config.mjs", "export default {}\n")
            add(f"{base}/next-env.d.ts")
            for page in range(14):
                add(f"{base}/app/route{page}/page.tsx")
                add(f"{base}/app/route{page}/page.module.css")
        elif kind == "vite":
            add(f"{base}/vite.config.ts", "export default {}\n")
            add(f"{base}/index.html", "<div id=root></div>\n")
            for module in range(28):
                add(f"{base}/src/components/C{module}.tsx")
        else:
            for module in range(30):
                add(f"{base}/src/m{module:02d}.ts")
        for test in range(4):
            add(f"{base}/test/t{test}.test.ts")
    (root / STAMP).write_text(str(count))
    return count


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default=str(REPO / "build" / "bench-node-tree"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    root = Path(args.tree)

    files = generate(root)
    vossik = import_module()
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    result = vossik.scan(str(root))
    applications = len(result.applications)
    print(f"tree: {root} ({files} files, {PACKAGES} packages, {applications} applications found)")
    # Thread CPU time is what a busy machine disturbs least; wall time is
    # what a caller waits.
    for label, clock in (("wall", time.perf_counter), ("cpu", time.thread_time)):
        scan_seconds = best_of(args.runs, lambda: vossik.scan(str(root)), clock)
        walk_seconds = best_of(args.runs, lambda: vossik.scan(str(root), ecosystems=["python"]), clock)
        floor_seconds = best_of(args.runs, lambda: floor_walk(str(root)), clock)
        print(f"{label}: scan {scan_seconds * 1000:7.1f} ms, walk {walk_seconds * 1000:7.1f} ms "
              f"(ecosystems=['python']), floor {floor_seconds * 1000:7.1f} ms")
        print(f"{label}: scan/walk  {scan_seconds / walk_seconds:.2f}x (target <= 1.25)")
        print(f"{label}: scan/floor {scan_seconds / floor_seconds:.2f}x (target <= 1.5)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
