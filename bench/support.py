"""What every benchmark shares: building the drivers and the module into
build/bench, and the two ways of timing a baseline."""

import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"


def build_target(target):
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DVOSSIK_BUILD_BENCH=ON", "-DVOSSIK_BUILD_MODULE=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j3", "--target", target], check=True,
                   stdout=subprocess.DEVNULL)


def build_program(folder, target):
    """Builds the driver program `target` of bench/<folder>/ and returns its path."""
    build_target(target)
    return BUILD / "bench" / folder / target


def import_module():
    """The installed `_vossik`, or one built from this checkout when none is installed."""
    try:
        import _vossik
        return _vossik
    except ImportError:
        pass
    build_target("_vossik")
    sys.path.insert(0, str(BUILD / "src" / "python_module"))
    import _vossik
    return _vossik


def best_of(runs, action, clock=time.perf_counter):
    """The fastest of `runs` calls of `action`, in seconds of `clock` (wall
    time unless another clock is given)."""
    best = float("inf")
    for _ in range(runs):
        start = clock()
        action()
        best = min(best, clock() - start)
    return best


def rounds_within(min_seconds, action):
    """Calls `action` until `min_seconds` have passed: (calls, seconds)."""
    start, rounds = time.perf_counter(), 0
    while True:
        action()
        rounds += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds:
            return rounds, elapsed
