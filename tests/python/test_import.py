import _vossik


def test_module_imports():
    assert _vossik.__name__ == "_vossik"
