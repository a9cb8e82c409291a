"""Argument checks of `scan` and `analyze`: exception type, exact message,
the order in which checks run, and where the "while processing" note goes."""

import json
import os
import re

import numpy as np
import pytest

import _vossik

SIZE_MSG = "files[{}].size must be a non-negative integer or None"
PATH_MSG = "files[{}].path must be a string"
SYMLINK_MSG = "files[{}].is_symlink must be a bool"
DEPTH_MSG = "max_depth must be a non-negative integer or None"
ECO_STR = "ecosystems must be an iterable of ecosystem names, not a string"
ECO_ITER = "ecosystems must be an iterable of ecosystem names"
ECO_ITEMS = "ecosystems must contain only strings"
ECO_EMPTY = "ecosystems must contain at least one of: 'python', 'node'"


def unknown_ecosystem(name):
    return f"unknown ecosystem '{name}'; expected 'python' or 'node'"


def note(parameter):
    return [f"while processing '{parameter}'"]


class Boom(Exception):
    pass


def exploding_iterable(first):
    yield first
    raise Boom("from the caller")


def give(value):
    """Returns `value`, or raises it when it is an exception."""
    if isinstance(value, BaseException):
        raise value
    return value


class Index:
    """An integer through __index__ (an exception given as the value is raised)."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return give(self.value)


class PathLike:
    """What os.fspath gives (an exception given as the value is raised)."""

    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return give(self.value)


def numpy_like_bool(truth):
    """An object taken for numpy's scalar bool by its type's module and name,
    whose truth value is `truth` (raised when it is an exception)."""
    return type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: give(truth)})()


class Text(str):
    pass


class StrictMapping:
    """A mapping whose lookups of one key fail with the caller's exception."""

    def __init__(self, data, failing_key, error=None):
        self.data, self.failing_key, self.error = data, failing_key, error

    def __getitem__(self, key):
        if key == self.failing_key:
            raise self.error or Boom(key)
        return self.data[key]


class NotIterable:
    """Fails inside iter() with the given exception."""

    def __init__(self, error):
        self.error = error

    def __iter__(self):
        raise self.error


def raises(call, exc_type, message=None, notes=None):
    with pytest.raises(BaseException) as info:
        call()
    assert type(info.value) is exc_type, repr(info.value)
    if message is not None:
        assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == notes
    return info.value


# (keyword arguments, exception type, exact message or None, note parameter or None)
SCAN_FAILURES = [
    ({"ecosystems": "python"}, TypeError, ECO_STR, None),
    ({"ecosystems": 3}, TypeError, ECO_ITER, None),
    ({"ecosystems": ["python", 1]}, TypeError, ECO_ITEMS, None),
    ({"ecosystems": ["Python"]}, ValueError, unknown_ecosystem("Python"), None),
    ({"ecosystems": [" node"]}, ValueError, unknown_ecosystem(" node"), None),
    ({"ecosystems": ["Python", 1]}, ValueError, unknown_ecosystem("Python"), None),
    ({"ecosystems": []}, ValueError, ECO_EMPTY, None),
    ({"ecosystems": ()}, ValueError, ECO_EMPTY, None),
    ({"max_depth": True}, ValueError, DEPTH_MSG, None),
    ({"max_depth": -1}, ValueError, DEPTH_MSG, None),
    ({"max_depth": 1.5}, ValueError, DEPTH_MSG, None),
    ({"max_depth": "2"}, ValueError, DEPTH_MSG, None),
    ({"max_depth": 2**64}, ValueError, DEPTH_MSG, None),
    ({"max_files": -1}, OverflowError, None, "max_files"),
    ({"max_files": 2**64}, OverflowError, None, "max_files"),
    ({"max_files": 1.5}, TypeError, None, "max_files"),
    ({"max_files": "3"}, TypeError, None, "max_files"),
    ({"follow_symlinks": None}, TypeError, None, "follow_symlinks"),
    ({"follow_symlinks": 1}, TypeError, None, "follow_symlinks"),
    ({"extra_ignore_files": ".myignore"}, TypeError, None, "extra_ignore_files"),
    ({"extra_ignore_files": {".a"}}, TypeError, None, "extra_ignore_files"),
    ({"extra_ignore_files": [".a", 3]}, TypeError, None, "extra_ignore_files"),
    ({"application_dir": 3}, TypeError, None, "application_dir"),
    ({"entrypoint": b"main:app"}, TypeError, None, "entrypoint"),
    ({"entrypoint": "main:app", "ecosystems": ["node"]}, ValueError,
     "entrypoint requires the 'python' ecosystem", None),
    # Order: binding conversions, then max_depth, then ecosystems, then the entrypoint rule.
    ({"entrypoint": "main:app", "ecosystems": ["node"], "max_depth": -1}, ValueError, DEPTH_MSG, None),
    ({"max_depth": -1, "ecosystems": "python"}, ValueError, DEPTH_MSG, None),
    ({"extra_ignore_files": "x", "max_depth": -1}, TypeError, None, "extra_ignore_files"),
    ({"max_files": -1, "follow_symlinks": None}, OverflowError, None, "max_files"),
    ({"application_dir": 1, "entrypoint": 2}, TypeError, None, "application_dir"),
    # The caller's own objects inside a conversion: their exception keeps its
    # type and gains the note, except where a check replaces it.
    ({"max_files": Index(Boom("index"))}, Boom, "index", "max_files"),
    ({"max_files": Index(1.5)}, TypeError, None, "max_files"),
    ({"max_files": 10**100}, OverflowError, None, "max_files"),
    ({"follow_symlinks": numpy_like_bool(Boom("truth"))}, Boom, "truth", "follow_symlinks"),
    ({"follow_symlinks": numpy_like_bool(2)}, TypeError, None, "follow_symlinks"),
    ({"max_depth": Index(Boom("index"))}, ValueError, DEPTH_MSG, None),
    ({"max_depth": Index(-1)}, ValueError, DEPTH_MSG, None),
    ({"max_depth": 10**100}, ValueError, DEPTH_MSG, None),
    ({"ecosystems": Text("python")}, TypeError, ECO_STR, None),
    ({"ecosystems": [b"python"]}, TypeError, ECO_ITEMS, None),
    ({"ecosystems": ["python\0"]}, ValueError, unknown_ecosystem("python\0"), None),
]


@pytest.mark.parametrize("kwargs, exc_type, message, noted", SCAN_FAILURES)
def test_scan_refuses(tmp_path, kwargs, exc_type, message, noted):
    raises(lambda: _vossik.scan(tmp_path, **kwargs), exc_type, message, note(noted) if noted else None)


@pytest.mark.parametrize(
    "root, exc_type",
    [
        (3, TypeError),
        (None, TypeError),
        (b".", TypeError),
        (PathLike(b"."), TypeError),
        (PathLike(3), TypeError),
        (PathLike(Boom("fspath")), Boom),
        # A file name ends at its first NUL: the walk would see another root.
        (".\0/elsewhere", ValueError),
        (PathLike("\0"), ValueError),
    ],
)
def test_scan_root_must_give_text(root, exc_type):
    raises(lambda: _vossik.scan(root), exc_type, notes=note("root"))


@pytest.mark.parametrize("wrap", [str, Text, PathLike, lambda path: PathLike(Text(path))])
def test_scan_root_through_fspath_and_str_subclasses(tmp_path, wrap):
    assert _vossik.scan(wrap(str(tmp_path))).root == str(tmp_path)


@pytest.mark.parametrize(
    "call",
    [
        lambda: _vossik.scan(),
        lambda: _vossik.scan(".", ["python"]),
        lambda: _vossik.scan(".", root="."),
        lambda: _vossik.scan(".", colour="blue"),
        lambda: _vossik.analyze(),
        lambda: _vossik.analyze([], None, ["python"]),
        lambda: _vossik.analyze([], files=[]),
    ],
)
def test_binding_errors_are_type_errors_without_note(call):
    raises(call, TypeError)


def test_binding_is_checked_before_any_conversion():
    raises(lambda: _vossik.scan(3, colour="blue"), TypeError)


@pytest.mark.parametrize(
    "kwargs",
    [
        {"ecosystems": ["node", "node"]},
        {"ecosystems": ("python",)},
        {"ecosystems": iter(["python", "node"])},
        {"ecosystems": None, "application_dir": None, "entrypoint": None, "max_files": None,
         "extra_ignore_files": None, "max_depth": None},
        {"max_files": True},
        {"max_files": Index(5)},
        {"max_files": 2**64 - 1},
        {"max_depth": 0},
        {"max_depth": Index(2)},
        {"follow_symlinks": np.True_},
        {"follow_symlinks": np.bool_(False)},
        {"follow_symlinks": numpy_like_bool(True)},
        {"ecosystems": [Text("python")]},
        {"extra_ignore_files": (".a", ".b")},
        {"entrypoint": "main:app", "ecosystems": ["python"]},
    ],
)
def test_scan_accepts(tmp_path, kwargs):
    assert type(_vossik.scan(str(tmp_path), **kwargs)) is _vossik.ScanResult


@pytest.mark.parametrize("name", ["plain", "caf\u00e9 \U0001f600"])
def test_scan_root_keeps_the_callers_text(tmp_path, name):
    root = os.path.join(tmp_path, name)
    assert _vossik.scan(root).root == root
    assert json.loads(_vossik.scan(root).to_json())["root"] == root


def test_scan_root_that_no_file_name_can_hold():
    raises(lambda: _vossik.scan("lone-\ud800"), UnicodeEncodeError, notes=note("root"))


def test_scan_passes_the_callers_iteration_failure_unchanged(tmp_path):
    raises(lambda: _vossik.scan(tmp_path, ecosystems=exploding_iterable("python")), Boom, "from the caller")


def test_scan_checks_ecosystems_before_reading_anything(tmp_path):
    raises(lambda: _vossik.scan(tmp_path / "missing", ecosystems=[]), ValueError, ECO_EMPTY)


FILE = {"path": "a.py", "size": 1}

# (positional files, keyword arguments, exception type, exact message or None, note parameter or None)
ANALYZE_FAILURES = [
    (5, {"max_file_bytes": 0}, ValueError, "max_file_bytes must be a positive integer", None),
    ([], {"max_file_bytes": 0, "max_depth": -1}, ValueError, "max_file_bytes must be a positive integer", None),
    ([], {"max_file_bytes": None}, TypeError, None, "max_file_bytes"),
    ([], {"max_file_bytes": -1}, OverflowError, None, "max_file_bytes"),
    ([], {"max_file_bytes": 2**64}, OverflowError, None, "max_file_bytes"),
    ([], {"inventory_complete": None}, TypeError, None, "inventory_complete"),
    ([], {"inventory_complete": 0}, TypeError, None, "inventory_complete"),
    ([], {"max_files": -1}, OverflowError, None, "max_files"),
    ([], {"hints": []}, TypeError, None, "hints"),
    ([], {"hints": {"script_patterns": "*.py"}}, TypeError, None, "hints"),
    ([], {"hints": {"script_patterns": 5}}, TypeError, None, "hints"),
    ([], {"hints": {"script_patterns": ["*.py", 5]}}, TypeError, None, "hints"),
    ([], {"hints": {1: []}}, TypeError, None, "hints"),
    ([], {"max_depth": True}, ValueError, DEPTH_MSG, None),
    ([FILE, {"path": "b.py"}], {}, TypeError, SIZE_MSG.format(1), None),
    ([{"path": "a.py"}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": True}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": -1}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": 2**64}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": 1.0}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": "1"}], {}, TypeError, SIZE_MSG.format(0), None),
    ([StrictMapping(FILE, "size")], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"size": 1}], {}, TypeError, PATH_MSG.format(0), None),
    ([{"path": b"a.py", "size": 1}], {}, TypeError, PATH_MSG.format(0), None),
    ([7], {}, TypeError, PATH_MSG.format(0), None),
    ([StrictMapping(FILE, "path")], {}, TypeError, PATH_MSG.format(0), None),
    ([{**FILE, "is_symlink": 1}], {}, TypeError, SYMLINK_MSG.format(0), None),
    ([{**FILE, "is_symlink": np.True_}], {}, TypeError, SYMLINK_MSG.format(0), None),
    ([{**FILE, "is_symlink": None}], {}, TypeError, SYMLINK_MSG.format(0), None),
    ([{"path": "a.py", "size": Index(Boom("index"))}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": Index("1")}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": "a.py", "size": 10**100}], {}, TypeError, SIZE_MSG.format(0), None),
    ([{"path": Text("a.py"), "size": 1}, {"path": PathLike("b.py"), "size": 1}], {}, TypeError,
     PATH_MSG.format(1), None),
    ([], {"max_file_bytes": Index(Boom("index"))}, Boom, "index", "max_file_bytes"),
    ([], {"max_file_bytes": Index(0)}, ValueError, "max_file_bytes must be a positive integer", None),
    ([], {"inventory_complete": numpy_like_bool(Boom("truth"))}, Boom, "truth", "inventory_complete"),
    # max_depth is checked before the files, the files before the contents,
    # the contents before unknown hints, and ecosystems after everything.
    ([{"path": "a.py"}], {"max_depth": -1}, ValueError, DEPTH_MSG, None),
    ([{"path": "a.py"}], {"hints": {"zeta": []}, "ecosystems": []}, TypeError, SIZE_MSG.format(0), None),
    ([FILE], {"hints": {"script_patterns": [], "zeta": [], "alpha": []}}, ValueError,
     "unknown analysis hint: alpha", None),
    ([FILE], {"hints": {"b": [], "B": []}}, ValueError, "unknown analysis hint: B", None),
    ([FILE, FILE], {"hints": {"zeta": []}}, ValueError, "unknown analysis hint: zeta", None),
    ([FILE], {"ecosystems": []}, ValueError, ECO_EMPTY, None),
    ([FILE], {"ecosystems": "node"}, TypeError, ECO_STR, None),
    ([FILE], {"ecosystems": ["python", "ruby"]}, ValueError, unknown_ecosystem("ruby"), None),
]


@pytest.mark.parametrize("files, kwargs, exc_type, message, noted", ANALYZE_FAILURES)
def test_analyze_refuses(files, kwargs, exc_type, message, noted):
    raises(lambda: _vossik.analyze(files, **kwargs), exc_type, message, note(noted) if noted else None)


# (contents, keyword arguments, exception type, exact message or None): all without a note.
CONTENT_FAILURES = [
    ({"a.py": "print()"}, {}, TypeError, None),
    ({"a.py": Text("print()")}, {}, TypeError, None),
    ({"a.py": 5}, {}, TypeError, None),
    ({"a.py": [1, 256]}, {}, ValueError, None),
    ({"a.py": [-1]}, {}, ValueError, None),
    ({"a.py": [10**100]}, {}, OverflowError, None),
    ({"a.py": [1, "x"]}, {}, TypeError, None),
    ([("a.py", b"")], {}, AttributeError, None),
    # Contents are checked before unknown hints and the ecosystems.
    ({"a.py": "x"}, {"hints": {"zeta": []}, "ecosystems": []}, TypeError, None),
]


@pytest.mark.parametrize("contents, kwargs, exc_type, message", CONTENT_FAILURES)
def test_analyze_refuses_contents(contents, kwargs, exc_type, message):
    raises(lambda: _vossik.analyze([FILE], contents, **kwargs), exc_type, message)


class ItemsOf:
    """An object whose items() yields whatever it was given."""

    def __init__(self, elements):
        self.elements = elements

    def items(self):
        return self.elements


@pytest.mark.parametrize(
    "elements, exc_type",
    [
        (["a.py"], TypeError),
        ([("a.py",)], ValueError),
        ([("a.py", b"", b"")], ValueError),
        ([(1, b"")], TypeError),
        ([("a.py", b""), ("b.py", "text")], TypeError),
        ([["a.py", b""]], TypeError),
        (5, TypeError),
        (None, TypeError),
    ],
)
def test_analyze_refuses_content_elements(elements, exc_type):
    raises(lambda: _vossik.analyze([FILE], ItemsOf(elements)), exc_type)


@pytest.mark.parametrize(
    "call",
    [
        lambda: _vossik.analyze(exploding_iterable(FILE)),
        lambda: _vossik.analyze([StrictMapping(FILE, "is_symlink")]),
        lambda: _vossik.analyze([FILE], ItemsOf(exploding_iterable(("a.py", b"")))),
        lambda: _vossik.analyze([FILE], ecosystems=exploding_iterable("node")),
        lambda: _vossik.analyze([FILE], {"a.py": FailingSequence()}),
    ],
)
def test_analyze_passes_the_callers_failures_unchanged(call):
    raises(call, Boom)


class FailingSequence:
    """Claims two items, then fails to give the second."""

    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index:
            raise Boom(index)
        return 120


class NoItems:
    def items(self):
        raise Boom("items")


# Where a check replaces a failed lookup or conversion with its own message,
# an interruption or exit from the caller's object still passes unchanged
# (no replacement, no note).
@pytest.mark.parametrize(
    "call",
    [
        lambda stop: _vossik.analyze([StrictMapping(FILE, "path", stop)]),
        lambda stop: _vossik.analyze([StrictMapping(FILE, "size", stop)]),
        lambda stop: _vossik.analyze([{"path": "a.py", "size": Index(stop)}]),
        lambda stop: _vossik.analyze([], max_depth=Index(stop)),
        lambda stop: _vossik.analyze([], max_files=Index(stop)),
        lambda stop: _vossik.analyze([FILE], ecosystems=NotIterable(stop)),
        lambda stop: _vossik.scan(".", max_depth=Index(stop)),
        lambda stop: _vossik.scan(".", ecosystems=NotIterable(stop)),
        lambda stop: _vossik.scan(".", follow_symlinks=numpy_like_bool(stop)),
    ],
)
@pytest.mark.parametrize("stop", [KeyboardInterrupt, SystemExit, GeneratorExit])
def test_interruptions_from_the_callers_objects_pass_unchanged(call, stop):
    raises(lambda: call(stop("from the caller")), stop, "from the caller")


def test_analyze_passes_a_failing_items_method_unchanged():
    raises(lambda: _vossik.analyze([FILE], NoItems()), Boom, "items")


def test_analyze_files_must_be_iterable():
    error = raises(lambda: _vossik.analyze(5), TypeError)
    assert re.search("not iterable", str(error))


class HintsWithoutItems(dict):
    """The hints are read from the dict itself, never through items()."""

    def items(self):
        raise Boom("items")


@pytest.mark.parametrize(
    "files, contents, kwargs",
    [
        ([], None, {}),
        ([{"path": "a.py", "size": None}], None, {}),
        ([{"path": "a.py", "size": 0, "is_symlink": False, "mode": "ignored"}], None, {}),
        (iter([FILE]), {"a.py": b"x"}, {}),
        ([FILE], {"a.py": bytearray(b"x")}, {}),
        ([FILE], {"a.py": [120]}, {}),
        ([FILE], {"a.py": None}, {}),
        ([FILE], ItemsOf([("a.py", None), ("a.py", b"later")]), {}),
        ([FILE], None, {"hints": {}}),
        ([FILE], None, {"hints": {"script_patterns": ("*.py",)}}),
        ([FILE], None, {"hints": HintsWithoutItems({Text("script_patterns"): [Text("*.py")]})}),
        ([{"path": Text("a.py"), "size": Index(1), "is_symlink": False}], {Text("a.py"): memoryview(b"x")}, {}),
        ([FILE], {"a.py": type("Bytes", (bytes,), {})(b"x")}, {}),
        ([{"path": "a.py", "size": 2**64 - 1}], None, {"max_file_bytes": 2**64 - 1, "max_depth": 2**64 - 1}),
        ([FILE], None, {"inventory_complete": np.False_, "max_files": True, "max_file_bytes": 1}),
        ([FILE], None, {"ecosystems": ["node", "node"], "max_depth": 0}),
    ],
)
def test_analyze_accepts(files, contents, kwargs):
    assert type(_vossik.analyze(files, contents, **kwargs)) is _vossik.ScanResult


def test_no_parameter_is_positional_only(tmp_path):
    assert _vossik.scan(root=tmp_path).root == str(tmp_path)
    assert type(_vossik.analyze(files=[FILE], contents={"a.py": b""})) is _vossik.ScanResult


VALID = b'[project]\nname = "x"\ndependencies = ["flask"]\n'


@pytest.mark.parametrize(
    "values, codes",
    [
        ([b"[project\n", VALID], []),
        ([VALID, b"[project\n"], ["VX102", "VX201"]),
        ([None, VALID], []),
        ([VALID, None], ["VX102", "VX801"]),
    ],
)
def test_analyze_contents_keep_the_last_value_of_a_path(values, codes):
    files = [{"path": "pyproject.toml", "size": len(VALID)}]
    result = _vossik.analyze(files, ItemsOf([("pyproject.toml", value) for value in values]))
    assert [d.code for d in result.diagnostics] == codes
