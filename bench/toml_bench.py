#!/usr/bin/env python3
"""Throughput of the TOML reader against tomllib on pyproject.toml files.

Builds the C++ driver into build/bench, writes a corpus of generated
pyproject.toml documents, adds the pyproject.toml files found in this
interpreter's installation, and times both parsers over the same bytes in one
run. Prints bytes per second of each and the ratio (ours / tomllib).
"""
import json
import pathlib
import random
import subprocess
import sys
import sysconfig
import tomllib

from support import build_program, rounds_within

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"
CORPUS = BUILD / "toml_corpus"


def generated_document(rng, index):
    names = ["fastapi", "django", "flask", "uvicorn", "pydantic", "sqlalchemy", "httpx", "pytest", "ruff",
             "mypy", "black", "requests", "celery", "redis", "alembic", "jinja2", "numpy", "pandas"]
    def deps(n):
        return ",\n".join(f'    "{rng.choice(names)}>={rng.randint(0, 9)}.{rng.randint(0, 30)}"' for _ in range(n))
    lines = [
        "[build-system]",
        'requires = ["hatchling>=1.18"]',
        'build-backend = "hatchling.build"',
        "",
        "[project]",
        f'name = "service-{index}"',
        f'version = "{rng.randint(0, 5)}.{rng.randint(0, 20)}.{rng.randint(0, 9)}"',
        f'description = "Generated service number {index} with a longer description text"',
        'readme = "README.md"',
        'requires-python = ">=3.10"',
        'license = { text = "MIT" }',
        'authors = [{ name = "Someone", email = "someone@example.com" }]',
        'classifiers = ["Programming Language :: Python :: 3", "Framework :: FastAPI"]',
        f"dependencies = [\n{deps(rng.randint(3, 15))},\n]",
        "",
        "[project.optional-dependencies]",
        f"test = [\n{deps(rng.randint(1, 5))},\n]",
        "",
        "[project.scripts]",
        f'serve = "service_{index}.main:run"',
        "",
        "[dependency-groups]",
        f"dev = [\n{deps(rng.randint(1, 6))},\n    {{ include-group = \"lint\" }},\n]",
        f"lint = [\n{deps(2)},\n]",
        "",
        "[tool.uv]",
        "package = true",
        "",
        "[tool.ruff]",
        "line-length = 100",
        'target-version = "py311"',
        "",
        "[tool.ruff.lint]",
        'select = ["E", "F", "I", "UP", "B"]',
        'ignore = ["E501"]',
        "",
        "[tool.pytest.ini_options]",
        'addopts = "-ra -q"',
        'testpaths = ["tests"]',
        "",
        "[tool.mypy]",
        "strict = true",
        f"# generated {index}",
    ]
    return "\n".join(lines) + "\n"


def corpus_files():
    CORPUS.mkdir(parents=True, exist_ok=True)
    rng = random.Random(1214)
    files = []
    for i in range(300):
        path = CORPUS / f"pyproject_{i}.toml"
        path.write_text(generated_document(rng, i), encoding="utf-8")
        files.append(path)
    roots = {pathlib.Path(p) for p in (sys.prefix, sysconfig.get_paths()["purelib"], sysconfig.get_paths()["stdlib"])}
    found = set()
    for root in roots:
        found.update(root.rglob("pyproject.toml"))
    for path in sorted(found):
        try:
            tomllib.loads(path.read_text(encoding="utf-8"))
        except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError):
            continue
        files.append(path)
    return files, len(found)


def main():
    driver = build_program("toml_bench", "bench_toml")
    files, found = corpus_files()
    texts = [p.read_text(encoding="utf-8") for p in files]
    total = sum(len(p.read_bytes()) for p in files)
    py_rounds, py_seconds = rounds_within(2.0, lambda: [tomllib.loads(text) for text in texts])
    py_rate = total * py_rounds / py_seconds
    ours_rounds = max(10, int(py_rounds * 40))
    out = subprocess.run([str(driver), str(ours_rounds), *map(str, files)], check=True, capture_output=True,
                         text=True).stdout
    result = json.loads(out)
    if result["reader_failures"]:
        print(f"warning: the reader rejected {result['reader_failures'] // ours_rounds} files", file=sys.stderr)
    reader_rate = result["bytes"] * result["rounds"] / result["reader_seconds"]
    pyproject_rate = result["bytes"] * result["rounds"] / result["pyproject_seconds"]
    print(f"corpus: {len(files)} files ({found} found on this machine, 300 generated), {total} bytes")
    print(f"tomllib:          {py_rate / 1e6:8.2f} MB/s")
    print(f"reader:           {reader_rate / 1e6:8.2f} MB/s  ratio {reader_rate / py_rate:6.1f}x")
    print(f"parse_pyproject:  {pyproject_rate / 1e6:8.2f} MB/s  ratio {pyproject_rate / py_rate:6.1f}x")


if __name__ == "__main__":
    main()
