"""Helpers shared by the Python tests: a repository described as a dict from
repository path to content, written to disk for `scan` or handed to
`analyze` as an inventory, and the file request exchange that a caller of
`analyze` runs.

A content is bytes, a str (written as UTF-8), or None for a file that the
caller cannot read: `analyze` is given None for it, and on disk it is a file
without read permission."""

import json
import os
import tempfile

import pytest

import _vossik


def as_bytes(content):
    return content.encode() if isinstance(content, str) else content


def write_tree(root, files):
    """Writes `files` below the directory `root` and returns `root`."""
    for relative, content in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(as_bytes(content) or b"")
        if content is None:
            path.chmod(0)
    return root


def inventory(files, links=()):
    """The `files` argument of `analyze` for `files`, plus symbolic links."""
    items = [{"path": path, "size": len(as_bytes(content) or b"")} for path, content in files.items()]
    items += [{"path": path, "size": 1, "is_symlink": True} for path in links]
    return items


def codes(result):
    return [d.code for d in result.diagnostics]


def requests(result):
    return [(r.path, r.reason, r.priority) for r in result.file_requests]


def analyze_exchange(files, **options):
    """Calls `analyze` until its status is "complete", each time supplying
    the contents it requested, and checks the exchange on the way: each
    call asks for one priority class in path order, never for a path that
    was supplied already, and never for one outside the inventory. Returns
    the final result and the results that asked for files, in order."""
    supplied = {}
    steps = []
    for _ in range(len(files) + 2):
        result = _vossik.analyze(inventory(files), supplied, **options)
        if result.status == "complete":
            assert result.file_requests == []
            return result, steps
        batch = requests(result)
        paths = [path for path, _, _ in batch]
        assert batch, "needs_files without requests"
        assert len({priority for _, _, priority in batch}) == 1, batch
        assert paths == sorted(paths)
        assert not set(paths) & supplied.keys(), "a supplied file was requested again"
        assert set(paths) <= files.keys(), "a file outside the inventory was requested"
        steps.append(result)
        supplied.update((path, as_bytes(files[path])) for path in paths)
    pytest.fail("the request exchange did not end")


def permissions_bind():
    """Whether a file without read permission is unreadable to this process
    (not so for a superuser that may override file permissions)."""
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe")
        with open(probe, "w") as handle:
            handle.write("x")
        os.chmod(probe, 0)
        try:
            with open(probe):
                return False
        except PermissionError:
            return True


def comparable(result):
    """The canonical JSON of a result without its root, which is the
    directory for `scan` and "." for `analyze`."""
    document = json.loads(result.to_json())
    del document["root"]
    return document


def without_entry_file_notes(document):
    """`document` without the note that a conventional entry file binds no
    FastAPI application. `scan` searches the sources of every application
    for one; `analyze` asks only for those of an application that declares
    FastAPI or names its entrypoint, so only `scan` notes it elsewhere."""
    def keep(evidence):
        return [e for e in evidence if e["kind"] != "filename-convention"]

    for application in document["applications"]:
        application["evidence"] = keep(application["evidence"])
        for technology in application["technologies"]:
            technology["evidence"] = keep(technology["evidence"])
    return document


def scan_and_analyze(root, files, *, scan_options=None, analyze_options=None, **options):
    """Runs one repository through both entry functions: `scan` of `files`
    written below `root`, and `analyze`, once through the whole request
    exchange and once given every content at the start. `options` go to
    every call, the other two dicts to the calls of one function. Asserts
    that all three give the same result (but for the notes of
    `without_entry_file_notes`) and returns the one of `analyze`.

    Where file permissions do not bind (a superuser), a file that the
    caller cannot read is readable on disk, so only `analyze` is run. An
    unreadable ignore file is no case for this helper: `scan` names it in a
    diagnostic, while `analyze` only calls its result partial."""
    analyze_options = {**options, **(analyze_options or {})}
    analysed, _ = analyze_exchange(files, **analyze_options)
    everything = {path: as_bytes(content) for path, content in files.items()}
    assert comparable(_vossik.analyze(inventory(files), everything, **analyze_options)) == comparable(analysed)
    if None in files.values() and not permissions_bind():
        return analysed
    write_tree(root, files)
    try:
        scanned = _vossik.scan(root, **options, **(scan_options or {}))
    finally:
        for relative, content in files.items():
            if content is None:
                (root / relative).chmod(0o600)
    assert without_entry_file_notes(comparable(scanned)) == without_entry_file_notes(comparable(analysed))
    return analysed
