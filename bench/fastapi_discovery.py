#!/usr/bin/env python3
"""What finding a FastAPI application costs a scan, and which files it reads.

Generates a Python service tree of 5,000 files with one FastAPI application
(the app package with its routers, models, services and schemas, tests,
migrations and documentation), once with the package at the top and once
under src/, and for each measures on a warm cache, best of
several interleaved runs, the CPU time of the calling thread (the scan runs
on it, so this is the scan's own time, however busy the machine is) and the
wall time of:

  scan        `_vossik.scan` of the tree
  node only   the same scan with ecosystems=["node"], so that no Python
              detector runs: the walk and the rest of the pipeline

and prints the ratio: what the Python side adds. Then it times FastAPI
discovery alone on the walked tree, through the bench_fastapi_discovery
driver. Target: discovery adds at most 10% to the node-only scan.

It also records, with inotify, every file that each scan opens, and prints
the files that only the full scan opens: the manifests, and the Python
sources that discovery names. Target: no Python source besides those.

Usage: python3 bench/fastapi_discovery.py [--runs N]
"""

import argparse
import ctypes
import os
import struct
import subprocess
import tempfile
import time
from pathlib import Path

from support import best_of, build_program, import_module

TOTAL_FILES = 5_000
# Where the application package lies: found in the first conventional file,
# or through the listing of the packages under src/.
LAYOUTS = {"app/ at the top": "", "app/ under src/": "src/"}

IN_OPEN = 0x20
IN_NONBLOCK = 0o4000
IN_ISDIR = 0x40000000
EVENT_HEADER = struct.Struct("iIII")

MAIN = '''from fastapi import FastAPI

from app.api.main import api_router
from app.core.config import settings

app = FastAPI(title=settings.PROJECT_NAME)
app.include_router(api_router, prefix=settings.API_V1_STR)
'''
ROUTE = '''from fastapi import APIRouter, Depends

from app.api.deps import get_session

router = APIRouter(prefix="/{name}", tags=["{name}"])


@router.get("/")
def list_{name}(session=Depends(get_session)):
    return session.query("{name}").all()
'''
MODULE = '''"""{name}."""
from dataclasses import dataclass


@dataclass
class {title}:
    id: int
    name: str

    def describe(self) -> str:
        return f"{{self.id}}: {{self.name}}"
'''


def generate(root, package_root):
    """Writes the tree with the application package in `package_root` ("" or
    "src/"); returns the number of files and the entry file."""
    entry = package_root + "app/main.py"
    files = {
        "pyproject.toml": '[project]\nname = "service"\nversion = "1.0.0"\n'
                          'dependencies = ["fastapi[standard]>=0.115", "sqlmodel>=0.0.22"]\n\n'
                          '[dependency-groups]\ndev = ["pytest>=8"]\n',
        "uv.lock": "version = 1\n",
        ".python-version": "3.12\n",
        ".gitignore": "__pycache__/\n*.pyc\n.venv/\n",
        "README.md": "# service\n",
        "app/__init__.py": "",
        "app/main.py": MAIN,
        "app/core/__init__.py": "",
        "app/core/config.py": "class Settings:\n    PROJECT_NAME = 'service'\n    API_V1_STR = '/api/v1'\n\n\n"
                              "settings = Settings()\n",
        "app/api/__init__.py": "",
        "app/api/deps.py": "def get_session():\n    ...\n",
        "app/api/main.py": "from fastapi import APIRouter\n\napi_router = APIRouter()\n",
        "app/api/routes/__init__.py": "",
    }
    areas = ["models", "services", "schemas", "repositories", "workers"]
    for area in areas:
        files[f"app/{area}/__init__.py"] = ""
    index = 0
    while len(files) < TOTAL_FILES:
        name = f"entity{index}"
        group = index // 40
        files[f"app/api/routes/{name}.py"] = ROUTE.format(name=name)
        for area in areas:
            files[f"app/{area}/group{group}/{name}.py"] = MODULE.format(name=name, title=name.title())
            files[f"app/{area}/group{group}/__init__.py"] = ""
        files[f"tests/{areas[index % 5]}/test_{name}.py"] = f"def test_{name}():\n    assert True\n"
        files[f"migrations/versions/{index:05d}_{name}.py"] = f'revision = "{index:05d}"\n'
        files[f"docs/reference/{name}.md"] = f"# {name}\n"
        index += 1
    for relative, text in list(files.items())[:TOTAL_FILES]:
        if relative.startswith("app/"):
            relative = package_root + relative
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return min(len(files), TOTAL_FILES), entry


class OpenedFiles:
    """The files opened below a tree while a `with` block runs, by inotify
    watches on every directory of the tree."""

    def __init__(self, root):
        self.root = root
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.directories = {}
        for directory, _, _ in os.walk(root):
            wd = self.libc.inotify_add_watch(self.fd, os.fsencode(directory), IN_OPEN)
            if wd < 0:
                raise OSError(ctypes.get_errno(), f"inotify_add_watch {directory}")
            self.directories[wd] = Path(directory)
        self.opened = []

    def drain(self):
        events = []
        while True:
            try:
                chunk = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                return events
            offset = 0
            while offset < len(chunk):
                wd, mask, _, length = EVENT_HEADER.unpack_from(chunk, offset)
                name = chunk[offset + EVENT_HEADER.size:offset + EVENT_HEADER.size + length].rstrip(b"\0")
                offset += EVENT_HEADER.size + length
                if name and not mask & IN_ISDIR:
                    events.append(str((self.directories[wd] / os.fsdecode(name)).relative_to(self.root)))

    def __enter__(self):
        self.drain()
        return self

    def __exit__(self, *exc):
        self.opened = sorted(set(self.drain()))
        return False

    def close(self):
        os.close(self.fd)


def measure(vossik, root, entry, runs):
    result = vossik.scan(root)
    (application,) = result.applications
    entrypoint = application.entrypoint
    print(f"entrypoint {entrypoint.as_string} (import root {entrypoint.import_root}, {entrypoint.source})")

    # Interleaved rounds, so that a change of machine load meets both.
    for clock_name, clock in (("thread CPU", time.thread_time), ("wall", time.perf_counter)):
        full, node_only = float("inf"), float("inf")
        for _ in range(runs):
            full = min(full, best_of(1, lambda: vossik.scan(root), clock))
            node_only = min(node_only, best_of(1, lambda: vossik.scan(root, ecosystems=["node"]), clock))
        print(f"{clock_name:>10} time: scan {full * 1e3:7.2f} ms, node only {node_only * 1e3:7.2f} ms, "
              f"ratio {full / node_only:5.3f}: the Python side adds {full / node_only - 1:6.2%}")

    driver = build_program("fastapi_discovery", "bench_fastapi_discovery")
    fields = subprocess.run([str(driver), str(root), str(runs)], check=True, capture_output=True,
                            text=True).stdout.split()
    split = dict(zip(fields[::2], fields[1::2]))
    discovery = float(split["discovery"])
    print(f"FastAPI discovery alone, on the walked tree: {discovery * 1e3:7.3f} ms ({split['entrypoint']}), "
          f"{discovery / node_only:6.2%} of the node-only scan (target <= 10%)")

    watcher = OpenedFiles(root)
    try:
        with watcher:
            vossik.scan(root, ecosystems=["node"])
        baseline = set(watcher.opened)
        with watcher:
            vossik.scan(root)
        extra = [path for path in watcher.opened if path not in baseline]
    finally:
        watcher.close()
    sources = [path for path in extra if path.endswith(".py")]
    print(f"files opened: node only {len(baseline)}, full scan {len(baseline) + len(extra)}; "
          f"only by the full scan {len(extra)}: {', '.join(extra)}")
    print(f"Python sources read: {len(sources)} ({', '.join(sources)}); "
          f"only the one discovery names ({entry}): {'yes' if sources == [entry] else 'NO'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=40)
    args = parser.parse_args()
    vossik = import_module()
    for layout, package_root in LAYOUTS.items():
        with tempfile.TemporaryDirectory(prefix="vossik-fastapi-bench-") as scratch:
            root = Path(scratch)
            count, entry = generate(root, package_root)
            print(f"\n{layout}: {count} files")
            measure(vossik, root, entry, args.runs)


if __name__ == "__main__":
    main()
