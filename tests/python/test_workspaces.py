"""The workspace at the top of a repository (uv, Node or both), on layouts
written the way such repositories are, through `scan` and `analyze`."""

import json
import os
import re

import pytest

import _vossik
from repo_trees import analyze_exchange, codes, comparable, scan_and_analyze, write_tree


def workspace(result):
    w = result.workspace
    return None if w is None else (w.kind, w.path, w.virtual_root, w.members)


def apps(result):
    return [app.application_dir for app in result.applications]


def diagnostics(result):
    return [(d.code, d.path, d.message) for d in result.diagnostics]


PYPROJECT_MEMBER = '[project]\nname = "{}"\nversion = "0.1.0"\ndependencies = [{}]\n'

UV_WORKSPACE = {
    "pyproject.toml": '[project]\nname = "platform"\nversion = "1.0.0"\nrequires-python = ">=3.12"\n'
                      'dependencies = ["django>=5.1", "platform-core"]\n\n'
                      '[tool.uv.sources]\nplatform-core = { workspace = true }\n\n'
                      '[tool.uv.workspace]\nmembers = ["libs/*", "apps/*"]\nexclude = ["apps/legacy"]\n',
    "uv.lock": "version = 1\n",
    "manage.py": "import django\n",
    "platform/settings.py": "INSTALLED_APPS = []\n",
    "libs/core/pyproject.toml": PYPROJECT_MEMBER.format("platform-core", '"pydantic>=2"'),
    "libs/core/src/platform_core/__init__.py": "",
    "libs/utils/pyproject.toml": PYPROJECT_MEMBER.format("platform-utils", ""),
    "apps/api/pyproject.toml": PYPROJECT_MEMBER.format("platform-api", '"flask>=3", "platform-core"'),
    "apps/api/app.py": "from flask import Flask\napp = Flask(__name__)\n",
    "apps/legacy/setup.py": "from setuptools import setup\nsetup(name='legacy')\n",
    "apps/docs/mkdocs.yml": "site_name: docs\n",
    ".venv/lib/python3.12/site-packages/x/pyproject.toml": "[project]\nname = 'x'\n",
}


def test_uv_workspace_with_a_project_at_the_root(tmp_path):
    result = scan_and_analyze(tmp_path, UV_WORKSPACE)
    assert workspace(result) == ("uv", ".", False, [".", "apps/api", "libs/core", "libs/utils"])
    assert apps(result) == [".", "apps/api"]
    assert diagnostics(result) == [
        ("VX400", ".", "workspace member `apps/docs` is missing a pyproject.toml")]


VIRTUAL_UV_ROOT = {
    "pyproject.toml": '[tool.uv.workspace]\nmembers = ["packages/*"]\n',
    "uv.lock": "version = 1\n",
    "packages/api/pyproject.toml": PYPROJECT_MEMBER.format("api", '"flask"'),
    "packages/api/app.py": "from flask import Flask\napp = Flask(__name__)\n",
    "packages/worker/pyproject.toml": PYPROJECT_MEMBER.format("worker", '"celery"')
                                  + '\n[tool.uv.workspace]\nmembers = []\n',
}


def test_virtual_uv_root(tmp_path):
    result = scan_and_analyze(tmp_path, VIRTUAL_UV_ROOT)
    assert workspace(result) == ("uv", ".", True, [".", "packages/api", "packages/worker"])
    assert apps(result) == ["packages/api"]
    assert diagnostics(result) == [
        ("VX401", "packages/worker", "nested workspace: member declares its own [tool.uv.workspace]")]


FULL_STACK = {
    "pyproject.toml": '[tool.uv.workspace]\nmembers = ["backend"]\n',
    "uv.lock": "version = 1\n",
    "package.json": '{"name": "stack", "private": true, "workspaces": ["frontend", "e2e"]}\n',
    "bun.lock": '{"lockfileVersion": 1}\n',
    "backend/pyproject.toml": PYPROJECT_MEMBER.format("backend", '"django>=5"'),
    "backend/manage.py": "import django\n",
    "frontend/package.json": '{"name": "frontend", "scripts": {"build": "next build"},'
                             ' "dependencies": {"next": "15.0.3", "react": "19.0.0"}}\n',
    "frontend/app/page.tsx": "export default () => null\n",
}


def test_full_stack_root_is_a_mixed_workspace(tmp_path):
    result = scan_and_analyze(tmp_path, FULL_STACK)
    assert workspace(result) == ("mixed", ".", True, [".", "backend", "frontend"])
    assert apps(result) == ["backend", "frontend"]
    assert result.applications[1].dependencies[0].package_manager == "bun"
    assert diagnostics(result) == [("VX402", ".", "workspace members glob `e2e` matched nothing")]
    # Each ecosystem alone sees its own half.
    assert workspace(_vossik.scan(tmp_path, ecosystems=["node"]))[:2] == ("bun", ".")
    assert workspace(_vossik.scan(tmp_path, ecosystems=["python"]))[:2] == ("uv", ".")


def large_pnpm_workspace(packages):
    tree = {
        "package.json": '{"name": "acme", "private": true, "packageManager": "pnpm@9.12.3"}\n',
        "pnpm-workspace.yaml": "packages:\n  - 'apps/*'\n  - 'packages/**'\n  - '!packages/legacy-*'\n"
                               "  - '!**/test-fixtures/**'\n",
        "pnpm-lock.yaml": "lockfileVersion: '9.0'\n",
    }
    for i in range(packages):
        name = f"legacy-{i}" if i % 10 == 0 else f"pkg-{i}"
        tree[f"packages/{name}/package.json"] = '{"name": "@acme/%s"}\n' % name
        tree[f"packages/{name}/src/index.ts"] = "export {}\n"
    tree["packages/pkg-1/test-fixtures/app/package.json"] = '{"name": "fixture"}\n'
    for app in ("web", "admin"):
        tree[f"apps/{app}/package.json"] = '{"dependencies": {"next": "15.0.3"}}\n'
    return tree


def test_large_pnpm_workspace_with_exclusions(tmp_path):
    tree = large_pnpm_workspace(200)
    result = scan_and_analyze(tmp_path, tree)
    kind, _, virtual, members = workspace(result)
    assert (kind, virtual) == ("pnpm", True)
    expected = ["."] + sorted(["apps/admin", "apps/web"] + [f"packages/pkg-{i}" for i in range(200) if i % 10])
    assert members == expected
    assert apps(result) == ["apps/admin", "apps/web"]


def test_uv_member_matching_is_bounded(tmp_path):
    # 500 member globs over 10,000 directories: more glob tests than one
    # summary may spend. What was left untested is named, and the answer is
    # partial.
    globs = ", ".join(f'"d{i}/*/x"' for i in range(500))
    tree = {"pyproject.toml": f"[tool.uv.workspace]\nmembers = [{globs}]\n"}
    for i in range(10_000):
        tree[f"d{i % 100}/{i}/f"] = ""
    analysed, _ = analyze_exchange(tree)
    scanned = _vossik.scan(write_tree(tmp_path, tree))
    for result in (analysed, scanned):
        (cut,) = [d for d in result.diagnostics if d.code == "VX203"]
        assert cut.path == "pyproject.toml"
        assert re.fullmatch(r"Node manifest or workspace metadata could not be parsed: workspace members are "
                            r"incomplete: the budget of 4194304 glob tests was spent before `d\d+/\*/x` and \d+ "
                            r"more pattern\(s\) could be matched", cut.message)
        assert result.completeness == "partial"
        assert json.loads(result.to_json())["workspace"]["kind"] == "uv"


# A scan pointed at one member starts at the workspace root that accepts it:
# the result is the whole workspace's, placed by `upload_root` and
# `scan_origin`.

def without_placement(result):
    document = comparable(result)
    del document["upload_root"], document["scan_origin"]
    return document


def placement(result):
    return result.upload_root, result.scan_origin


@pytest.mark.parametrize("tree, member", [
    (UV_WORKSPACE, "apps/api"),
    (UV_WORKSPACE, "libs/core/src/platform_core"),
    (VIRTUAL_UV_ROOT, "packages/api"),
    (FULL_STACK, "backend"),
    (FULL_STACK, "frontend/app"),
    (large_pnpm_workspace(30), "packages/pkg-1"),
    # An excluded directory inside a member is still within that member.
    (large_pnpm_workspace(30), "packages/pkg-1/test-fixtures/app"),
], ids=["uv", "uv-deep", "uv-virtual", "mixed-uv", "mixed-node", "pnpm", "pnpm-inside-member"])
def test_scan_of_a_member_reports_the_whole_workspace(tmp_path, tree, member):
    # `analyze` of the whole repository agrees with `scan` of its root, and
    # the scan of the member with both.
    whole = scan_and_analyze(tmp_path, tree)
    assert placement(whole) == (".", ".")
    scanned = _vossik.scan(tmp_path / member)
    assert placement(scanned) == ("/".join([".."] * (member.count("/") + 1)), member)
    assert scanned.root == str(tmp_path / member)
    assert without_placement(scanned) == without_placement(_vossik.scan(tmp_path))
    assert workspace(scanned) == workspace(whole)
    assert apps(scanned) == apps(whole)


@pytest.mark.parametrize("tree, directory", [
    (UV_WORKSPACE, "apps/legacy"),        # excluded
    (UV_WORKSPACE, "apps/docs"),          # selected, but no pyproject.toml
    (UV_WORKSPACE, "platform"),           # selected by no member glob
    (large_pnpm_workspace(30), "packages/legacy-0"),
], ids=["uv-excluded", "uv-no-manifest", "uv-unselected", "pnpm-excluded"])
def test_a_workspace_root_that_does_not_accept_ends_the_climb(tmp_path, tree, directory):
    write_tree(tmp_path, tree)
    result = _vossik.scan(tmp_path / directory)
    assert placement(result) == (".", ".")
    assert result.workspace is None
    assert result.completeness == "complete"


def test_relative_scan_roots_are_climbed_as_written(tmp_path, monkeypatch):
    write_tree(tmp_path / "repo", UV_WORKSPACE)
    monkeypatch.chdir(tmp_path / "repo")
    for root in ("apps/api", "apps/api/", "./apps//api/.", "apps/../apps/api"):
        result = _vossik.scan(root)
        assert (placement(result), result.root) == (("../..", "apps/api"), root)
        assert workspace(result)[0] == "uv"
    # A ".." is never taken away: what lies above it is unknown without
    # resolving links, so the scan stands alone.
    assert placement(_vossik.scan("apps/api/src/..")) == (".", ".")
    # The text ends at the working directory: nothing above it is looked at.
    monkeypatch.chdir(tmp_path / "repo/apps")
    assert placement(_vossik.scan("api")) == (".", ".")
    monkeypatch.chdir(tmp_path)
    assert placement(_vossik.scan("repo/apps/api")) == ("../..", "apps/api")
    monkeypatch.chdir(tmp_path / "repo/libs")
    assert placement(_vossik.scan("../apps/api")) == ("../..", "apps/api")


def test_application_dir_is_read_from_the_scan_root(tmp_path):
    write_tree(tmp_path, UV_WORKSPACE)
    result = _vossik.scan(tmp_path / "apps/api", application_dir=".")
    assert codes(result) == ["VX400"]
    assert [app.application_dir for app in result.applications] == [".", "apps/api"]
    result = _vossik.scan(tmp_path / "apps/api", application_dir="..")
    assert codes(result) == ["VX501", "VX400"]


def test_ecosystem_selection_hides_the_other_workspace(tmp_path):
    write_tree(tmp_path, FULL_STACK)
    assert placement(_vossik.scan(tmp_path / "backend", ecosystems=["node"])) == (".", ".")
    assert placement(_vossik.scan(tmp_path / "frontend", ecosystems=["python"])) == (".", ".")
    assert placement(_vossik.scan(tmp_path / "frontend", ecosystems=["node"])) == ("..", "frontend")


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no named pipes here")
def test_named_pipes_in_an_ancestor_do_not_block_the_climb(tmp_path):
    write_tree(tmp_path, UV_WORKSPACE)
    for name in ("pyproject.toml", "package.json", "pnpm-workspace.yaml"):
        os.mkfifo(tmp_path / "apps" / name)
    result = _vossik.scan(tmp_path / "apps/api", ecosystems=["python"])
    assert placement(result) == ("../..", "apps/api")


def test_climb_matching_is_bounded_and_reported(tmp_path):
    # Long patterns against twelve long candidate prefixes spend the glob
    # budget before the last pattern, which would have accepted the scan
    # root: the scan stands alone and says why.
    names = ["z" * 250] * 12
    member = "/".join(names)
    tree = {"package.json": json.dumps({"workspaces": ["x" * 250_000 + str(i) for i in range(4)] + ["z*"]})}
    for depth in range(1, 13):
        tree["/".join(names[:depth]) + "/package.json"] = "{}"
    write_tree(tmp_path, tree)
    result = _vossik.scan(tmp_path / member, ecosystems=["node"])
    assert placement(result) == (".", ".")
    (cut,) = [d for d in result.diagnostics if d.code == "VX203"]
    assert cut.path == "/".join([".."] * 12)
    assert re.fullmatch(r"Node manifest or workspace metadata could not be parsed: workspace members are incomplete: "
                        r"the budget of 4194304 glob tests was spent before `x+3` and 1 more pattern\(s\) could be "
                        r"matched", cut.message)
    assert result.completeness == "partial"
