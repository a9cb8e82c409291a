"""`analyze` over a caller's inventory: the refusals of an inconsistent
inventory, the ignore rules read from the supplied contents, and the file
request exchange that a caller runs until the status is "complete"."""

import json
import subprocess
import sys
import threading

import pytest

import _vossik
from repo_trees import analyze_exchange, codes, inventory, requests, scan_and_analyze

NOT_NORMALIZED = "file paths must be normalized repository-relative POSIX paths: "
LFS_LINE = b"version https://git-lfs.github.com/spec/v1\n"


def refusal(files, contents=None, **kwargs):
    with pytest.raises(ValueError) as caught:
        _vossik.analyze(files, contents, **kwargs)
    return str(caught.value)


FILE = {"path": "a.py", "size": 1}


@pytest.mark.parametrize(
    "files, contents, patterns, message",
    [
        ([{"path": "./a.py", "size": 1}], None, None, NOT_NORMALIZED + '"./a.py"'),
        ([{"path": "/etc/passwd", "size": 1}], None, None, NOT_NORMALIZED + '"/etc/passwd"'),
        ([{"path": "a//b", "size": 1}], None, None, NOT_NORMALIZED + '"a//b"'),
        ([{"path": "a/", "size": 1}], None, None, NOT_NORMALIZED + '"a/"'),
        ([{"path": "", "size": 1}], None, None, NOT_NORMALIZED + '""'),
        ([{"path": "a/../b", "size": 1}], None, None, NOT_NORMALIZED + '"a/../b"'),
        ([{"path": "a\\b", "size": 1}], None, None, NOT_NORMALIZED + '"a\\\\b"'),
        ([{"path": 'q"\t\n\x00\x7f/..', "size": 1}], None, None, NOT_NORMALIZED + '"q\\"\\t\\n\\0\\u{7f}/.."'),
        ([FILE, {"path": "b", "size": 1}, FILE], None, None, "duplicate file inventory path: a.py"),
        ([FILE, {"path": "a.py", "size": 1, "is_symlink": True}], None, None, "duplicate file inventory path: a.py"),
        ([FILE], {"./a.py": b""}, None, NOT_NORMALIZED + '"./a.py"'),
        ([FILE], {"b.py": b""}, None, "content path is not present in the inventory: b.py"),
        ([FILE], None, [""], "invalid script pattern: "),
        ([FILE], None, ["*.py", "../x.py"], "invalid script pattern: ../x.py"),
        ([FILE], None, ["/x.py"], "invalid script pattern: /x.py"),
        ([FILE], None, ["a\\b.py"], "invalid script pattern: a\\b.py"),
        ([FILE], None, ["a/./b.py"], "invalid script pattern: a/./b.py"),
        # The first fault in the order entries, contents, patterns wins.
        ([FILE, FILE], {"zz": b""}, ["../x"], "duplicate file inventory path: a.py"),
        ([FILE], {"zz": b""}, ["../x"], "content path is not present in the inventory: zz"),
    ],
)
def test_inconsistent_inventory_is_refused(files, contents, patterns, message):
    hints = None if patterns is None else {"script_patterns": patterns}
    assert refusal(files, contents, hints=hints) == message


def test_pattern_syntax_error_quotes_the_pattern():
    message = refusal([FILE], hints={"script_patterns": ["src/a**.py"]})
    assert message.startswith('invalid script pattern "src/a**.py": Pattern syntax error near position ')


def test_inventory_is_checked_before_the_ecosystems():
    assert refusal([FILE, FILE], ecosystems=[]) == "duplicate file inventory path: a.py"


def test_nothing_missing_gives_a_complete_result():
    result = _vossik.analyze(inventory({"README.md": b"hi"}), {"README.md": b"hi"})
    assert (result.status, result.completeness) == ("complete", "complete")
    assert (result.root, result.upload_root, result.scan_origin) == (".", ".", ".")
    assert result.file_requests == []
    assert codes(result) == ["VX100"]
    assert _vossik.analyze([]).completeness == "complete"
    assert _vossik.analyze([], inventory_complete=False).completeness == "partial"


def test_missing_ignore_file_is_requested_before_any_analysis():
    tree = {".gitignore": b"build/\n", "web/.gitignore": b"x", "pyproject.toml": b"[project]\n"}
    result = _vossik.analyze(inventory(tree), {"web/.gitignore": b"[bad\n"})
    assert (result.status, result.completeness) == ("needs_files", "partial")
    assert [(r.path, r.reason, r.priority) for r in result.file_requests] == [(".gitignore", "ignore rules", 0)]
    assert result.applications == [] and result.diagnostics == [] and result.workspace is None


def test_ignore_request_beyond_the_budget():
    tree = {".gitignore": b"x", "a.py": b"x"}
    result = _vossik.analyze(inventory(tree), {"a.py": b"x"}, max_files=1)
    assert (result.status, result.completeness, result.file_requests) == ("complete", "partial", [])


def test_symbolic_link_items_are_dropped_with_their_contents():
    result = _vossik.analyze(inventory({"a.py": b"x"}, links=[".gitignore"]), {".gitignore": b"*\n", "a.py": b"x"})
    # The link's rules would have ignored everything; it is no ignore file.
    assert (result.status, result.completeness) == ("complete", "complete")


@pytest.mark.parametrize(
    "content, size, problem",
    [
        (LFS_LINE + b"oid sha256:0\n", None, "Git LFS pointer does not contain the file content"),
        (b"caf\xe9\n", None, "ignore file is not valid UTF-8"),
        (b"*.log\n[unclosed\n", None, "invalid ignore rule on line 2: "),
        (None, None, None),
        (b"*.log\n", 5000, None),
        (b"#" * 5000, None, None),
    ],
)
def test_unusable_ignore_files_make_the_result_partial(content, size, problem):
    files = [{"path": ".gitignore", "size": size if size is not None else 3}, {"path": "x.log", "size": 1}]
    result = _vossik.analyze(files, {".gitignore": content}, max_file_bytes=4096)
    assert result.status == "complete"
    assert result.completeness == "partial"
    omitted = [d for d in result.diagnostics if d.code == "VX801"]
    if problem is None:
        assert omitted == []
    else:
        assert len(omitted) == 1
        assert omitted[0].path == ".gitignore"
        assert omitted[0].message.startswith("filesystem entry was omitted: " + problem)


REPOSITORY = {
    ".gitignore": b"build/\n*.log\n",
    "logs/.gitignore": b"!keep.log\n",
    "logs/keep.log": b"",
    "logs/drop.log": b"",
    "build/.gitignore": b"!kept.py\n",
    "build/kept.py": b"",
    "pyproject.toml": b'[project]\nname = "svc"\ndependencies = ["fastapi"]\n',
    "app/main.py": b"from fastapi import FastAPI\napp = FastAPI()\n",
    "manage.py": b"",
    ".python-version": b"3.12\n",
    "web/package.json": b'{"name": "web", "dependencies": {"next": "14.0.0"}}',
    "web/next.config.mjs": b"export default {}\n",
    "requirements/dev.txt": b"pytest\n",
}


def run_exchange(tree, **kwargs):
    result, steps = analyze_exchange(tree, **kwargs)
    return result, [requests(step) for step in steps]


def test_request_exchange_ends_with_the_same_result_as_full_contents():
    # Python sources are asked for only where the caller's script patterns
    # point: here the FastAPI entry file.
    hints = {"script_patterns": ["main.py"]}
    result, batches = run_exchange(REPOSITORY, hints=hints)
    assert batches[0] == [
        (".gitignore", "ignore rules", 0),
        ("build/.gitignore", "ignore rules", 0),
        ("logs/.gitignore", "ignore rules", 0),
    ]
    assert result.completeness == "complete"
    assert result.applications[0].entrypoint.as_string == "main:app"
    everything = _vossik.analyze(inventory(REPOSITORY), REPOSITORY, hints=hints)
    assert json.loads(result.to_json()) == json.loads(everything.to_json())


def test_request_exchange_within_a_file_budget():
    result, batches = run_exchange(REPOSITORY, max_files=2)
    assert all(len(batch) <= 2 for batch in batches)
    assert len(batches[0]) == 2
    assert (result.status, result.completeness) == ("complete", "partial")


def analyzed(tree):
    return _vossik.analyze(inventory(tree), tree)


DJANGO = b'[project]\nname = "site"\ndependencies = ["django"]\n'


def test_what_was_found_decides_between_vx100_and_vx102():
    assert codes(analyzed({"README.md": b""})) == ["VX100"]
    no_framework = analyzed({"pyproject.toml": b'[project]\nname = "x"\ndependencies = ["requests"]\n'})
    assert (codes(no_framework), no_framework.completeness) == (["VX102"], "complete")
    invalid = analyzed({"pyproject.toml": b"[project\n"})
    assert (codes(invalid), invalid.completeness) == (["VX102", "VX201"], "partial")
    found = analyzed({"pyproject.toml": DJANGO, "manage.py": b""})
    assert [a.application_dir for a in found.applications] == ["."]
    assert codes(found) == []


def test_a_diagnostic_of_a_record_and_its_application_is_reported_once():
    result = analyzed({"pyproject.toml": DJANGO, "requirements.txt": b"django\n"})
    assert [d.code for d in result.applications[0].diagnostics] == ["VX300"]
    assert codes(result) == ["VX300"]


FLASK = b'[project]\nname = "svc"\ndependencies = ["flask"]\n'

# Trees on which the walk of `scan` and the inventory filter of `analyze`
# must keep the same files: ignore rules at several levels, pruned and
# marker-pruned directories, hidden files.
AGREEMENT_TREES = [
    {".gitignore": b"ignored/\n", "ignored/pyproject.toml": FLASK, "kept/pyproject.toml": FLASK},
    {".gitignore": b"*.toml\n!keep/*.toml\n", "drop/pyproject.toml": FLASK, "keep/pyproject.toml": FLASK},
    {"a/.gitignore": b"/b/\n", "a/b/pyproject.toml": FLASK, "b/pyproject.toml": FLASK, "a/c/b/pyproject.toml": FLASK},
    {"node_modules/x/pyproject.toml": FLASK, ".venv/pyproject.toml": FLASK, "x.egg-info/pyproject.toml": FLASK,
     "y/pyproject.toml": FLASK},
    {"build/PKG-INFO": b"", "build/pyproject.toml": FLASK, "dist/pyproject.toml": FLASK,
     "env/bin/activate": b"", "env/pyproject.toml": FLASK, "src/env/pyproject.toml": FLASK},
    {".hidden/pyproject.toml": FLASK, ".gitignore": b"# only a comment\n\n"},
]


@pytest.mark.parametrize("tree", AGREEMENT_TREES)
@pytest.mark.parametrize("max_depth", [None, 1])
def test_scan_and_analyze_keep_the_same_files(tmp_path, tree, max_depth):
    analysed = scan_and_analyze(tmp_path, tree, max_depth=max_depth)
    assert analysed.status == "complete"


# Looking above a directory (for version files, for a pyproject.toml that
# covers it) must cost in proportion to its path, not to the path squared:
# one path of 100,000 components (200 KB) is analysed within a 1 GB address
# space, where building each ancestor as a path of its own took gigabytes.
LONG_PATH_UNDER_A_MEMORY_CAP = """
import json, resource, _vossik
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
deep = "a/" * 100_000 + "app"
files = {".python-version": b"3.12\\n", deep + "/.python-version": b"3.11\\n", "a/a/pyproject.toml": b"",
         deep + "/requirements.txt": b"django\\n", deep + "/pyproject.toml": b"[project]\\nname = 'x'\\n"}
result = _vossik.analyze([{"path": p, "size": len(c)} for p, c in files.items()], files)
[app] = result.applications
print(json.dumps([app.application_dir == deep, [(p.source == deep + "/.python-version", p.value)
                  for p in app.python.version_pins], result.completeness]))
"""


def test_a_path_of_a_hundred_thousand_components_fits_in_bounded_memory():
    finished = subprocess.run([sys.executable, "-c", LONG_PATH_UNDER_A_MEMORY_CAP], capture_output=True, timeout=120)
    assert finished.returncode == 0, finished.stderr.decode()[-2000:]
    assert json.loads(finished.stdout) == [True, [[True, "3.11"]], "complete"]


def test_texts_read_in_place_survive_the_caller_changing_them_during_the_call():
    # Paths and `bytes` contents are read where the caller keeps them while
    # the call runs without the interpreter lock, and a bytearray is copied.
    # A thread keeps swapping them for equal texts and fills the memory freed
    # by the swap with junk: the result must not change.
    tree = {}
    for i in range(100):
        tree[f"svc{i:03}/pyproject.toml"] = b'[project]\nname = "svc%d"\ndependencies = ["django"]\n' % i
        tree.update({f"svc{i:03}/src/m{j:03}.py": b"x = 1\n" for j in range(300)})
    expected = json.loads(_vossik.analyze(inventory(tree), tree).to_json())

    def fresh(text):  # an equal object that nothing else holds
        return type(text)(bytearray(text)) if isinstance(text, bytes) else "".join(list(text))

    files = [{"path": fresh(item["path"]), "size": item["size"]} for item in inventory(tree)]
    manifests = [path for path in tree if path.endswith(".toml")]
    contents = {path: fresh(data) if i % 2 else bytearray(data) for i, (path, data) in enumerate(tree.items())}
    running = True

    def disturb():
        while running:
            junk = []
            for path in manifests:
                if isinstance(contents[path], bytearray):
                    contents[path][:] = tree[path] + b"#" * (len(contents[path]) % 7 + 1)  # moves the buffer
                else:
                    contents[path] = fresh(tree[path])
                junk.append(b"[" * len(tree[path]))
            for item in files[::50]:
                item["path"] = fresh(item["path"])
                junk.append("q" * len(item["path"]))

    thread = threading.Thread(target=disturb)
    thread.start()
    try:
        for _ in range(3):
            assert json.loads(_vossik.analyze(files, contents).to_json()) == expected
    finally:
        running = False
        thread.join()
