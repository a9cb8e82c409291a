"""The installed type stubs agree with the module: every name, signature and
attribute, as mypy's stubtest compares them."""

import subprocess
import sys

import pytest


def test_stubs_match_the_module(tmp_path):
    pytest.importorskip("mypy.stubtest", reason="mypy is not installed (pip install '.[test]')")
    check = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "--mypy-config-file", "/dev/null", "_vossik"],
        cwd=tmp_path, capture_output=True, text=True, timeout=300,
    )
    assert check.returncode == 0, check.stdout + check.stderr
