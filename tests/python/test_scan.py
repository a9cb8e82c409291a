"""`scan` over real trees: what the result says about an unusable root, the
walk budget, entries that cannot be used, and application_dir."""

import os

import pytest

import _vossik
from repo_trees import codes, inventory, permissions_bind, write_tree

FLASK_PROJECT = b'[project]\nname = "svc"\ndependencies = ["flask"]\n'
UNAVAILABLE = "scan root is unavailable: scan root does not exist or is not a directory"


needs_permissions = pytest.mark.skipif(not permissions_bind(), reason="file permissions are not enforced here")


@pytest.mark.parametrize(
    "make_root", [lambda tmp: tmp / "missing", lambda tmp: write_tree(tmp, {"file.txt": b""}) / "file.txt"]
)
def test_unusable_root(tmp_path, make_root):
    root = str(make_root(tmp_path))
    result = _vossik.scan(root)
    assert codes(result) == ["VX100", "VX800"]
    assert (result.diagnostics[1].path, result.diagnostics[1].message) == (root, UNAVAILABLE)
    assert (result.status, result.completeness, result.root) == ("complete", "partial", root)


def test_empty_directory_is_complete(tmp_path):
    result = _vossik.scan(tmp_path)
    assert codes(result) == ["VX100"]
    assert (result.status, result.completeness, result.file_requests) == ("complete", "complete", [])
    assert (result.upload_root, result.scan_origin, result.workspace) == (".", ".", None)


def test_walk_budget(tmp_path):
    write_tree(tmp_path, {f"f{i}.txt": b"" for i in range(10)})
    assert _vossik.scan(tmp_path, max_files=10).completeness == "complete"
    stopped = _vossik.scan(tmp_path, max_files=9)
    assert codes(stopped) == ["VX100", "VX802"]
    assert stopped.diagnostics[1].message == "scan budget exceeded (max_files=9); result is partial"
    assert stopped.completeness == "partial"


def test_fifo_named_like_an_ignore_file_does_not_block(tmp_path):
    os.mkfifo(tmp_path / ".gitignore")
    os.mkfifo(tmp_path / "pyproject.toml")
    write_tree(tmp_path, {"a.py": b""})
    assert _vossik.scan(tmp_path).status == "complete"


def test_name_that_is_not_utf8(tmp_path):
    os.close(os.open(os.path.join(os.fsencode(tmp_path), b"caf\xe9.py"), os.O_CREAT | os.O_WRONLY, 0o600))
    result = _vossik.scan(tmp_path)
    omitted = [d for d in result.diagnostics if d.code == "VX801"]
    assert [(d.path, d.message) for d in omitted] == [
        ("caf\ufffd.py", "filesystem entry was omitted: path is not valid UTF-8")
    ]
    assert result.completeness == "partial"


@needs_permissions
def test_unreadable_manifest_makes_the_result_partial(tmp_path):
    manifest = write_tree(tmp_path, {"pyproject.toml": FLASK_PROJECT}) / "pyproject.toml"
    manifest.chmod(0)
    try:
        result = _vossik.scan(tmp_path)
    finally:
        manifest.chmod(0o600)
    assert result.applications == []
    assert result.completeness == "partial"


@needs_permissions
def test_unreadable_directory_is_reported(tmp_path):
    locked = tmp_path / "locked"
    write_tree(tmp_path, {"locked/a.py": b""})
    locked.chmod(0)
    try:
        result = _vossik.scan(tmp_path)
    finally:
        locked.chmod(0o700)
    assert "VX801" in codes(result)
    assert result.completeness == "partial"


@pytest.mark.parametrize(
    "application_dir, code",
    [
        (".", "VX502"),
        ("", "VX502"),
        ("svc/./", "VX502"),
        ("svc/notes.txt", "VX500"),
        ("nowhere", "VX500"),
        ("..", "VX501"),
        ("svc/../..", "VX501"),
        ("/tmp", "VX501"),
        ("C:\\x", "VX501"),
    ],
)
def test_application_dir(tmp_path, application_dir, code):
    write_tree(tmp_path, {"svc/notes.txt": b""})
    result = _vossik.scan(tmp_path, application_dir=application_dir)
    assert codes(result) == ["VX100", code]
    assert result.diagnostics[1].message.split("`")[1] == application_dir
    assert result.diagnostics[1].path is None


def test_application_dir_that_is_a_detected_application(tmp_path):
    write_tree(tmp_path, {"svc/pyproject.toml": FLASK_PROJECT})
    assert codes(_vossik.scan(tmp_path, application_dir="svc")) == []
    assert codes(_vossik.scan(tmp_path / "svc", application_dir=".")) == []
    assert codes(_vossik.scan(tmp_path, application_dir=".")) == ["VX502"]


def test_followed_link_inside_the_root_is_read(tmp_path):
    write_tree(tmp_path, {"real/pyproject.toml": FLASK_PROJECT})
    (tmp_path / "svc").mkdir()
    os.symlink(tmp_path / "real" / "pyproject.toml", tmp_path / "svc" / "pyproject.toml")
    followed = _vossik.scan(tmp_path, follow_symlinks=True)
    assert [a.application_dir for a in followed.applications] == ["real", "svc"]
    assert followed.completeness == "complete"
    assert [a.application_dir for a in _vossik.scan(tmp_path).applications] == ["real"]


def omitted(result):
    return [(d.path, d.message.removeprefix("filesystem entry was omitted: ")) for d in result.diagnostics
            if d.code == "VX801"]


def test_ignore_file_over_the_cap_is_reported(tmp_path):
    write_tree(tmp_path, {".gitignore": b"*.py\n" * 500_000, "a.py": b""})
    result = _vossik.scan(tmp_path)
    assert omitted(result) == [(".gitignore", "ignore file is larger than 2097152 bytes; its rules were not applied")]
    assert result.completeness == "partial"


@needs_permissions
def test_unreadable_ignore_file_is_reported(tmp_path):
    write_tree(tmp_path, {"sub/.gitignore": None, "sub/a.py": b""})
    try:
        result = _vossik.scan(tmp_path)
    finally:
        (tmp_path / "sub" / ".gitignore").chmod(0o600)
    assert omitted(result) == [
        ("sub/.gitignore", "ignore file cannot be read: Permission denied; its rules were not applied")
    ]
    assert result.completeness == "partial"


def test_followed_link_out_of_the_root_is_reported(tmp_path):
    outside = write_tree(tmp_path / "outside", {"pyproject.toml": FLASK_PROJECT})
    root = write_tree(tmp_path / "root", {"a.py": b""})
    os.symlink(outside, root / "out")
    followed = _vossik.scan(root, follow_symlinks=True)
    assert omitted(followed) == [("out", "symlink target escapes the scan root")]
    assert (followed.applications, followed.completeness) == ([], "partial")
    assert _vossik.scan(root).completeness == "complete"


# Rules that each cost little but together more than one call may spend:
# every line holds the bytes of the file names but in another order, so only
# matching tells that it fails. The ignore file is named and the result is
# partial, in both functions.
def test_matching_budget_cuts_hostile_ignore_rules(tmp_path):
    files = {".gitignore": b"*y*p*.*e*l*i*f*\n" * 20_000}
    files.update({f"d{i // 50}/file{i}.py": b"" for i in range(2_500)})
    write_tree(tmp_path, files)
    cut = [(".gitignore", "ignore rules not all applied: the matching work allowed for one call is spent")]
    scanned = _vossik.scan(tmp_path)
    assert (omitted(scanned), scanned.completeness) == (cut, "partial")
    analysed = _vossik.analyze(inventory(files), {".gitignore": files[".gitignore"]})
    assert (omitted(analysed), analysed.completeness) == (cut, "partial")


# Ignore files whose compiled rules take more memory than one call may
# spend: a chain of directories, each with an ignore file of 2 MiB of tiny
# rules ("*a", "?b", ...) that ignore none of the directories. The files
# past the budget, and only the deepest, are named, and the result is
# partial, in both functions.
def test_rule_memory_budget_cuts_deep_ignore_files(tmp_path):
    rules = "".join("*?"[i % 2] + chr(97 + i % 26) + "\n" for i in range(2_097_152 // 3)).encode()
    depth = 6
    ignore_files = ["d0/" * level + ".gitignore" for level in range(depth)]
    files = {path: rules for path in ignore_files} | {"d0/" * depth + "app.py": b""}
    write_tree(tmp_path, files)
    message = "ignore rules not all applied: the memory allowed for the ignore rules of one call is spent"
    scanned = _vossik.scan(tmp_path)
    analysed = _vossik.analyze(inventory(files), {path: rules for path in ignore_files})
    for result in (scanned, analysed):
        cut = omitted(result)
        assert cut and cut == [(path, message) for path in ignore_files[-len(cut):]]
        assert cut[0][0] != ".gitignore"
        assert result.completeness == "partial"
    assert omitted(scanned) == omitted(analysed)
