"""The README's Python examples run as written, on a repository at the path
they name and with that path mistyped."""

import pathlib
import re

import pytest

from repo_trees import write_tree

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
EXAMPLES = re.findall(r"```python\n(.*?)```", README.read_text(), re.DOTALL)


@pytest.mark.parametrize("present", [True, False])
@pytest.mark.parametrize("example", EXAMPLES)
def test_example_runs(tmp_path, monkeypatch, capsys, example, present):
    if present:
        write_tree(tmp_path / "path/to/repo", {
            ".gitignore": "build/\n",
            "requirements.txt": "flask\n",
            "app.py": "from flask import Flask\napp = Flask(__name__)\n",
        })
    monkeypatch.chdir(tmp_path)
    exec(compile(example, str(README), "exec"), {})
    assert "complete" in capsys.readouterr().out
