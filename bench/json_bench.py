#!/usr/bin/env python3
"""Throughput of our JSON reader against json.loads, measured in one run.

Generates a corpus of realistic package.json files and of large lock-file
sized documents, builds the C++ driver (bench/json) into build/bench, then
times both readers on the same bytes and prints MB/s and the ratio.
"""

import json
import pathlib
import random
import string
import subprocess
import sys
import tempfile

from support import build_program, rounds_within

MIN_SECONDS = 2.0


def name(rng):
    base = "".join(rng.choice(string.ascii_lowercase) for _ in range(rng.randint(3, 12)))
    return f"@{base[:4]}/{base}" if rng.random() < 0.2 else base


def sorted_map(pairs):
    # npm, pnpm and yarn write dependency maps and lock-file entries sorted.
    return dict(sorted(pairs))


def version(rng):
    return f"{rng.choice(['^', '~', '', '>='])}{rng.randint(0, 20)}.{rng.randint(0, 30)}.{rng.randint(0, 99)}"


def package_json(rng):
    document = {
        "name": name(rng),
        "version": version(rng).lstrip("^~>="),
        "private": rng.random() < 0.5,
        "description": "A package for " + " ".join(name(rng) for _ in range(rng.randint(2, 12))),
        "scripts": {key: f"{rng.choice(['vite', 'next', 'tsc', 'eslint'])} {key} --flag"
                    for key in rng.sample(["dev", "build", "start", "lint", "test", "preview", "typecheck"], 5)},
        "dependencies": sorted_map((name(rng), version(rng)) for _ in range(rng.randint(3, 40))),
        "devDependencies": sorted_map((name(rng), version(rng)) for _ in range(rng.randint(3, 30))),
        "engines": {"node": ">=20"},
        "packageManager": "pnpm@9.1.0",
        "keywords": [name(rng) for _ in range(rng.randint(0, 8))],
        "author": "Jöns Ångström <jons@example.com>",
    }
    if rng.random() < 0.3:
        document["workspaces"] = ["apps/*", "packages/*"]
    return json.dumps(document, indent=2, ensure_ascii=False)


def lock_file(rng, packages):
    entries = {}
    for _ in range(packages):
        key = "node_modules/" + name(rng)
        entries[key] = {
            "version": version(rng).lstrip("^~>="),
            "resolved": f"https://registry.example.org/{key}/-/{key.rsplit('/', 1)[-1]}-1.0.0.tgz",
            "integrity": "sha512-" + "".join(rng.choice(string.ascii_letters + string.digits + "+/") for _ in range(86)) + "==",
            "dev": rng.random() < 0.5,
            "license": rng.choice(["MIT", "ISC", "Apache-2.0"]),
            "dependencies": sorted_map((name(rng), version(rng)) for _ in range(rng.randint(0, 6))),
            "engines": {"node": ">=14"},
        }
    return json.dumps({"name": "root", "lockfileVersion": 3, "requires": True, "packages": sorted_map(entries.items())}, indent=2)


def measure(driver, label, paths):
    texts = [path.read_text(encoding="utf-8") for path in paths]
    size = sum(path.stat().st_size for path in paths)
    rounds, seconds = rounds_within(MIN_SECONDS, lambda: [json.loads(text) for text in texts])
    baseline = rounds * size / seconds
    out = subprocess.run([str(driver), str(MIN_SECONDS), *map(str, paths)], check=True,
                         capture_output=True, text=True).stdout.split()
    ours = int(out[0]) / float(out[1])
    print(f"{label:<28} {size / 1e6:8.2f} MB  json.loads {baseline / 1e6:8.1f} MB/s  "
          f"ours {ours / 1e6:8.1f} MB/s  ratio {ours / baseline:5.2f}x")


def main():
    rng = random.Random(1214)
    driver = build_program("json", "bench_json")
    with tempfile.TemporaryDirectory() as tmp:
        directory = pathlib.Path(tmp)
        manifests = []
        for i in range(500):
            path = directory / f"package-{i}.json"
            path.write_text(package_json(rng), encoding="utf-8")
            manifests.append(path)
        locks = []
        for i, packages in enumerate([2000, 8000]):
            path = directory / f"lock-{i}.json"
            path.write_text(lock_file(rng, packages), encoding="utf-8")
            locks.append(path)
        measure(driver, "500 package.json files", manifests)
        measure(driver, "2 lock-file documents", locks)
    return 0


if __name__ == "__main__":
    sys.exit(main())
