"""The module as a whole: registration, the functions' signatures, threads,
and memory staying flat over many calls."""

import inspect
import os
import shutil
import subprocess
import sys
import threading
import time

import pytest

import _vossik

CLASS_ORDER = ["FileRequest", "ScanResult", "Workspace", "Application", "Technology", "BuildScript", "Entrypoint",
               "EnvVar", "DependencySet", "DeclaredDep", "ManifestRef", "SourceRef", "PythonInfo", "NodeInfo",
               "VersionPin", "Diagnostic", "Evidence", "Span"]


def test_module_registration():
    assert _vossik.__name__ == "_vossik"
    assert _vossik.__doc__ == ""
    assert _vossik.__all__ == ["scan", "analyze", *CLASS_ORDER]
    for name in _vossik.__all__:
        assert hasattr(_vossik, name)


def test_only_the_init_function_is_exported():
    # Anything else in the dynamic symbol table could bind to, or be bound
    # by, another extension's symbols of the same name.
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listing = subprocess.run([nm, "-D", "--defined-only", _vossik.__file__], capture_output=True, text=True,
                             check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines() if line.strip()] == ["PyInit__vossik"]


@pytest.mark.parametrize(
    "function, signature, doc",
    [
        (_vossik.scan,
         "(root, *, ecosystems=None, application_dir=None, entrypoint=None, max_files=None, "
         "follow_symlinks=False, extra_ignore_files=None, max_depth=None)",
         "Statically analyze a directory: find applications, technologies,\n"
         "entrypoints, build facts, and problems without executing user code."),
        (_vossik.analyze,
         "(files, contents=None, *, ecosystems=None, inventory_complete=True, hints=None, max_files=None, "
         "max_file_bytes=2097152, max_depth=None)",
         "Analyze a caller-provided repository inventory without filesystem or\n"
         "network access. Missing contents are returned as ordered file requests."),
    ],
)
def test_function_signature_and_doc(function, signature, doc):
    assert function.__text_signature__ == signature
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ == doc
    assert function.__module__ == "_vossik"
    assert function.__self__ is _vossik


def test_calls_from_many_threads_give_whole_results(tmp_path):
    (tmp_path / "pyproject.toml").write_text('[project]\nname = "demo"\n')
    expected_scan = _vossik.scan(tmp_path).to_json()
    expected_analyze = _vossik.analyze([{"path": "a.py", "size": 1}]).to_json()
    failures = []
    barrier = threading.Barrier(8)

    def work(index):
        barrier.wait()
        for _ in range(50):
            if index % 2:
                text = _vossik.scan(tmp_path).to_json()
                ok = text == expected_scan
            else:
                text = _vossik.analyze([{"path": "a.py", "size": 1}]).to_json()
                ok = text == expected_analyze
            if not ok:
                failures.append(text)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def read_everything(value, depth=0):
    """Reads every attribute of a result tree, recursively."""
    assert depth < 20
    if isinstance(value, list):
        for item in value:
            read_everything(item, depth + 1)
    elif type(value).__module__ == "builtins" and type(value).__name__ in CLASS_ORDER:
        repr(value)
        for name in dir(type(value)):
            if not name.startswith("_") and name != "to_json":
                read_everything(getattr(value, name), depth + 1)


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
def test_memory_stays_flat_over_many_calls():
    # Large texts make any leak of a record, a result or the inventory show:
    # one leaked copy per call would be gigabytes over the loop.
    long_root = "r" * 20_000
    content = b"#" * 100_000
    files = [{"path": "pyproject.toml", "size": len(content)}]

    def one_round():
        result = _vossik.scan(long_root)
        read_everything(result)
        result.to_json()
        result = _vossik.analyze(files, {"pyproject.toml": content})
        read_everything(result)
        result.to_json()

    for _ in range(500):
        one_round()
    before = resident_bytes()
    for _ in range(10_000):
        one_round()
    assert resident_bytes() - before < 64 * 1024 * 1024


def test_other_threads_run_while_a_call_runs(tmp_path):
    # With a switch interval far longer than the test, the calling thread
    # gives the interpreter lock away only where it releases it on purpose:
    # a watcher thread that gets to run while a call is under way proves the
    # release. Without it, the watcher would only ever run between calls.
    for index in range(2000):
        (tmp_path / f"file{index}.py").write_text("x = 1\n")
    state = {"in_call": False, "seen": False, "stop": False}

    def watcher():
        while not state["stop"]:
            if state["in_call"]:
                state["seen"] = True
                return
            time.sleep(0)

    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        thread = threading.Thread(target=watcher)
        thread.start()
        for _ in range(200):
            state["in_call"] = True
            _vossik.scan(tmp_path)
            state["in_call"] = False
            if state["seen"]:
                break
        state["stop"] = True
        thread.join()
    finally:
        sys.setswitchinterval(previous)
    assert state["seen"]


# Daemon threads that loop over one function while the main thread ends the
# interpreter: a thread that asks for the interpreter lock back during
# finalisation is ended by CPython, and that must not take the process down.
# An object whose finaliser sleeps holds the finalising interpreter open long
# enough for every looping thread to ask for the lock back.
EXIT_WHILE_CALLING = """
import sys, threading, time, _vossik
function, root = sys.argv[1], sys.argv[2]
files = [{"path": "requirements.txt", "size": 7}]
contents = {"requirements.txt": b"django\\n"}
started = threading.Semaphore(0)

def loop():
    started.release()
    while True:
        if function == "scan":
            _vossik.scan(root)
        else:
            _vossik.analyze(files, contents)

class SlowToFinalise:
    def __del__(self, sleep=time.sleep):
        sleep(0.5)

sys.keep_until_finalisation = SlowToFinalise()  # sys is cleared late in finalisation
for _ in range(4):
    threading.Thread(target=loop, daemon=True).start()
for _ in range(4):
    started.acquire()
"""


@pytest.mark.parametrize("function", ["scan", "analyze"])
def test_interpreter_exit_while_daemon_threads_are_inside_a_call(tmp_path, function):
    (tmp_path / "requirements.txt").write_text("django\n")
    finished = subprocess.run([sys.executable, "-c", EXIT_WHILE_CALLING, function, str(tmp_path)],
                              capture_output=True, timeout=60)
    assert (finished.returncode, finished.stderr) == (0, b"")
