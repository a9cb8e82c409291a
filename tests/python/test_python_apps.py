"""Python applications through `analyze`: the file request exchange that
brings in manifests, requirements includes and version files over several
calls, and repositories whose requirements files try to loop, leave the tree
or overwhelm the reader."""

import json

import pytest

import _vossik
from repo_trees import analyze_exchange, inventory, requests, scan_and_analyze, write_tree

REPOSITORY = {
    "pyproject.toml": b'[project]\nname = "site"\nrequires-python = ">=3.12"\ndependencies = ["Django>=5"]\n',
    ".python-version": b"3.11\n",
    "site/settings.py": b"DEBUG = True\n",
    "backend/requirements.txt": b"-r ../shared/base.txt\nflask==3.0  # web\n",
    "backend/requirements-dev.txt": b"-r requirements.txt\npytest\n",
    "backend/app.py": b"from flask import Flask\napp = Flask(__name__)\n",
    "shared/base.txt": b"gunicorn\n-r base.txt\n",
}


def run_exchange(tree):
    """Answers every request from `tree` until the result is complete."""
    result, steps = analyze_exchange(tree)
    for step in steps:
        assert step.completeness == "partial"
        # A manifest still on its way is not reported as unreadable.
        assert "VX801" not in [d.code for d in step.diagnostics]
    return result, [requests(step) for step in steps]


def application(result, directory):
    (found,) = [app for app in result.applications if app.application_dir == directory]
    return found


def declared(app):
    # A package.json beside the manifests adds a Node set of its own.
    (dependencies,) = [d for d in app.dependencies if d.ecosystem == "python"]
    return [(d.name, d.specifier, d.group, d.source.path) for d in dependencies.declared]


def test_manifests_includes_and_pins_arrive_over_several_calls():
    result, batches = run_exchange(REPOSITORY)
    assert batches[0] == [
        ("backend/requirements-dev.txt", "application manifest", 10),
        ("backend/requirements.txt", "application manifest", 10),
        ("pyproject.toml", "application manifest", 10),
    ]
    # The version pin and the shared include are only known once the
    # manifests have come, and each arrives in its own priority class.
    assert [(".python-version", "runtime metadata", 20)] in batches
    assert [("shared/base.txt", "application configuration", 30)] in batches
    assert result.completeness == "complete"
    everything = _vossik.analyze(inventory(REPOSITORY), REPOSITORY)
    assert json.loads(result.to_json()) == json.loads(everything.to_json())

    site = application(result, ".")
    assert site.name == "site"
    assert [t.name for t in site.technologies if t.role == "primary"] == ["django"]
    assert site.python.requires_python == ">=3.12"
    assert [(p.source, p.value) for p in site.python.version_pins] == [(".python-version", "3.11")]
    (pin_warning,) = [d for d in result.diagnostics if d.code == "VX700"]
    assert pin_warning.message == (
        "contradictory Python version pins: .python-version pins 3.11 but requires-python is >=3.12"
    )
    assert pin_warning.path == "."

    backend = application(result, "backend")
    assert backend.dependencies[0].package_manager == "pip"
    # requirements.txt is read once, although it is both listed and included.
    assert declared(backend) == [
        ("flask", "==3.0", "project", "backend/requirements.txt"),
        ("gunicorn", "", "project", "shared/base.txt"),
        ("pytest", "", "group:backend/requirements-dev.txt", "backend/requirements-dev.txt"),
    ]


def test_includes_that_loop_or_leave_the_tree_read_nothing_outside(tmp_path):
    tree = {
        "requirements.txt": b"-r requirements.txt\n-r ../../etc/passwd\n-r ../outside.txt\n"
        b"--requirement /abs/requirements.txt\nflask\n",
        "app.py": b"from flask import Flask\napp = Flask(__name__)\n",
    }
    result = scan_and_analyze(tmp_path, tree)
    assert result.status == "complete"
    assert declared(application(result, ".")) == [("flask", "", "project", "requirements.txt")]


def test_scan_never_follows_an_include_out_of_the_root(tmp_path):
    write_tree(tmp_path, {
        "outside.txt": "leaked\n",
        "repo/requirements.txt": "-r ../outside.txt\n-r ../../outside.txt\nflask\n",
        "repo/app.py": "from flask import Flask\napp = Flask(__name__)\n",
    })
    root = tmp_path / "repo"
    result = _vossik.scan(str(root))
    assert declared(application(result, ".")) == [("flask", "", "project", "requirements.txt")]


def test_long_lines_deep_chains_and_many_declarations_are_survived(tmp_path):
    chain = {f"r{i}.txt": f"-r r{i + 1}.txt\npkg{i}\n".encode() for i in range(40)}
    many = "".join(f"p{i}>={i}\n" for i in range(20000)).encode()
    tree = {
        **chain,
        "requirements.txt": b"x" * 1_000_000 + b"\n-r r0.txt\n" + many + b"flask\n" + b"\\\n" * 50000,
        "app.py": b"from flask import Flask\napp = Flask(__name__)\n",
    }
    result = scan_and_analyze(tmp_path, tree)
    names = {name for name, _, _, _ in declared(application(result, "."))}
    # The include chain is followed five files deep below the listed file.
    assert {f"pkg{i}" for i in range(5)} <= names and "pkg5" not in names
    assert {"flask", "p0", "p19999"} <= names
    assert len(names) == 20000 + 5 + 2


# A budget that cuts says so: the source it cut is named by a VX801 and the
# result is partial.
def cuts(result):
    assert result.completeness == "partial"
    return [(d.path, d.message) for d in result.diagnostics if d.code == "VX801"]


def test_the_declaration_budget_names_the_file_it_cut():
    # 200,000 declarations in one call: the third service's file is cut.
    text = b"django\n" + b"".join(b"p%d\n" % n for n in range(70_000))
    tree = {f"svc{i}/requirements.txt": text for i in range(3)}
    result = _vossik.analyze(inventory(tree), tree)
    assert cuts(result) == [("svc2/requirements.txt", "filesystem entry was omitted: dependency declarations past "
                             "the budget of one call (200000 declarations, 33554432 bytes of requirements, Pipfile "
                             "and inline script text) were dropped")]
    assert [app.application_dir for app in result.applications] == ["svc0", "svc1", "svc2"]


def test_the_dependency_group_bound_names_the_pyproject_it_cut(tmp_path):
    # Every small group includes a big one: 200 x 1,000 expansion steps.
    big = ", ".join(["{}"] * 1000)
    groups = "".join(f"g{i} = [{{include-group = 'big'}}]\n" for i in range(200))
    tree = {"pyproject.toml": f"[project]\nname = 'x'\ndependencies = ['django']\n[dependency-groups]\n"
                              f"big = [{big}]\n{groups}".encode()}
    assert cuts(scan_and_analyze(tmp_path, tree)) == [
        ("pyproject.toml", "filesystem entry was omitted: [dependency-groups] expansion stopped after 100000 steps; "
                           "the rest of its groups were dropped")]


BOM = b"\xef\xbb\xbf"


# Bytes that pip, the version managers and uv accept are read as they read
# them: a leading byte order mark is no character, a lone CR ends a
# requirements line; a version holding a control character is no pin.
@pytest.mark.parametrize(
    "tree, names, pins",
    [
        ({"requirements.txt": BOM + b"django\nrequests\n", ".python-version": BOM + b"3.12\n"},
         ["django", "requests"], [(".python-version", "3.12")]),
        ({"requirements.txt": b"django\rrequests\rgunicorn==3\r", ".python-version": b"3.12\x00\n"},
         ["django", "gunicorn", "requests"], []),
        ({"main.py": BOM + b"# /// script\n# dependencies = ['django']\n# ///\nimport django\n",
          ".python-version": b"\x1b[0m3.11 3.12\n"},
         ["django"], [(".python-version", "3.12")]),
        # The TOML and JSON manifests read past a mark too.
        ({"pyproject.toml": BOM + b"[project]\nname = 'x'\ndependencies = ['django']\n",
          "package.json": BOM + b'{"name": "x"}'},
         ["django"], []),
    ],
    ids=["byte-order-mark", "lone-cr-and-nul", "script-marker-after-a-mark", "manifests"],
)
def test_bytes_that_real_tools_accept(tmp_path, tree, names, pins):
    # Given every content at once: a script is only read when its content is
    # at hand, never requested.
    for result in (_vossik.analyze(inventory(tree), tree), _vossik.scan(write_tree(tmp_path, tree))):
        assert [d.code for d in result.diagnostics] == []
        app = application(result, ".")
        assert sorted(name for name, _, _, _ in declared(app)) == names
        assert [(pin.source, pin.value) for pin in app.python.version_pins] == pins
