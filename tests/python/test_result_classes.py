"""The 18 result classes: read-only, not instantiable or subclassable, fresh
objects on every read, and the representations and JSON of a result."""

import gc
import json
import types
import weakref

import pytest

import _vossik

ATTRIBUTES = {
    "ScanResult": ["schema_version", "root", "upload_root", "scan_origin", "status", "completeness",
                   "file_requests", "workspace", "applications", "diagnostics"],
    "Application": ["application_dir", "name", "technologies", "entrypoint", "dependencies", "build_scripts",
                    "env_vars", "python", "node", "evidence", "diagnostics"],
    "Technology": ["name", "kind", "role", "confidence", "evidence"],
    "Evidence": ["kind", "path", "span", "detail"],
    "Entrypoint": ["kind", "module", "attribute", "is_factory", "import_root", "source", "as_string"],
    "PythonInfo": ["requires_python", "version_pins"],
    "NodeInfo": ["requires_node", "version_pins"],
    "VersionPin": ["source", "value"],
    "BuildScript": ["name", "command", "package_manager", "package_manager_version", "argv", "source"],
    "DeclaredDep": ["name", "raw", "specifier", "extras", "markers", "group", "source"],
    "DependencySet": ["ecosystem", "package_manager", "package_manager_version", "manifests", "declared"],
    "ManifestRef": ["path", "kind"],
    "SourceRef": ["path", "span"],
    "FileRequest": ["path", "reason", "priority"],
    "Workspace": ["kind", "path", "virtual_root", "members"],
    "Span": ["start_line", "start_col", "end_line", "end_col"],
    "EnvVar": ["names", "required", "case_sensitive", "value_kind", "has_default", "default_is_computed", "source",
               "origin_path", "origin_span", "origin_symbol", "confidence"],
    "Diagnostic": ["code", "severity", "message", "path", "span"],
}
CLASSES = list(ATTRIBUTES)
EMPTY_JSON = (
    '{"schema_version":3,"root":".","upload_root":".","scan_origin":".","status":"complete",'
    '"completeness":"complete","file_requests":[],"workspace":null,"applications":[],"diagnostics":['
)


@pytest.fixture
def result():
    return _vossik.analyze([])


@pytest.mark.parametrize("name", CLASSES)
def test_class_identity(name):
    cls = getattr(_vossik, name)
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("builtins", name, name)
    assert cls.__doc__ is None
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("name", CLASSES)
def test_class_attributes_are_getters_in_field_order(name):
    cls = getattr(_vossik, name)
    getters = [key for key, value in vars(cls).items() if isinstance(value, types.GetSetDescriptorType)]
    assert getters == ATTRIBUTES[name]
    methods = {key for key, value in vars(cls).items() if callable(value) and not key.startswith("__")}
    assert methods == ({"to_json"} if name == "ScanResult" else set())


@pytest.mark.parametrize("name", CLASSES)
def test_class_cannot_be_instantiated_or_subclassed(name):
    cls = getattr(_vossik, name)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_class_objects_accept_attributes_but_instances_do_not(result):
    _vossik.Span.extra = 1
    try:
        assert _vossik.Span.extra == 1
    finally:
        del _vossik.Span.extra


def test_instances_are_read_only_and_have_no_dict(result):
    diagnostic = result.diagnostics[0]
    for instance, attribute in ((result, "root"), (diagnostic, "code"), (diagnostic, "span")):
        with pytest.raises(AttributeError):
            setattr(instance, attribute, "x")
        with pytest.raises(AttributeError):
            delattr(instance, attribute)
    with pytest.raises(AttributeError):
        result.color = "red"
    assert not hasattr(result, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(result)
    assert not gc.is_tracked(result) and not gc.is_tracked(diagnostic)


def test_scan_result_values(result):
    assert result.schema_version == 3 and type(result.schema_version) is int
    assert (result.root, result.upload_root, result.scan_origin) == (".", ".", ".")
    assert (result.status, result.completeness) == ("complete", "complete")
    assert result.file_requests == [] and result.applications == []
    assert result.workspace is None
    diagnostic = result.diagnostics[-1]
    assert type(diagnostic) is _vossik.Diagnostic
    assert diagnostic.path is None and diagnostic.span is None
    assert all(type(getattr(diagnostic, key)) is str for key in ("code", "severity", "message"))


def test_every_read_builds_new_objects(result):
    assert result.applications is not result.applications
    assert result.diagnostics is not result.diagnostics
    assert result.diagnostics[0] is not result.diagnostics[0]
    listed = result.diagnostics
    listed.append("stranger")
    listed.clear()
    assert len(result.diagnostics) == 1


def test_instances_compare_and_hash_by_identity(result):
    first, second = result.diagnostics[0], result.diagnostics[0]
    assert first != second and first == first
    assert len({first, second, first}) == 2


def test_scan_result_repr(result):
    assert repr(result) == f"ScanResult(applications=0, diagnostics={len(result.diagnostics)})"


def test_diagnostic_repr_without_path(result):
    diagnostic = result.diagnostics[0]
    assert repr(diagnostic) == f"Diagnostic({diagnostic.code} [{diagnostic.severity}] {diagnostic.message})"


def test_other_classes_use_the_default_repr():
    assert _vossik.Span.__repr__ is object.__repr__
    assert _vossik.Application.__repr__ is object.__repr__


def test_to_json(result):
    text = result.to_json()
    assert type(text) is str
    assert text == result.to_json()
    assert text.startswith(EMPTY_JSON)
    assert list(json.loads(text)) == ATTRIBUTES["ScanResult"]
    assert json.loads(text)["diagnostics"] == [
        {key: getattr(diagnostic, key) for key in ATTRIBUTES["Diagnostic"]} for diagnostic in result.diagnostics
    ]


def test_to_json_signature_and_doc():
    method = _vossik.ScanResult.to_json
    assert method.__text_signature__ == "($self)"
    assert method.__doc__ == "Canonical JSON: UTF-8, struct-declaration key order, compact."
    with pytest.raises(TypeError):
        _vossik.analyze([]).to_json(1)


def test_empty_directory_and_empty_inventory_give_real_results(tmp_path):
    for result in (_vossik.scan(tmp_path), _vossik.analyze([])):
        assert type(result) is _vossik.ScanResult
        assert result.applications == [] and result.status == "complete"
        assert [d.code for d in result.diagnostics] == ["VX100"]
