// FastAPI discovery in the root directory of one walked tree, alone: best of
// N runs, in seconds, beside the walk that built the tree's file set.
//
//   bench_fastapi_discovery ROOT [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ecosystems/python/frameworks/fastapi/entrypoint/entrypoint.h"
#include "walk/walk.h"

namespace {

template <class Action>
double best_of(int runs, Action&& action) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() < best) best = elapsed.count();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_fastapi_discovery ROOT [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
    const auto walk = [&] { return vossik::walk_scan_root(argv[1], std::nullopt, false, {}, std::nullopt); };
    const auto files = walk();
    const double walk_seconds = best_of(runs, walk);
    const auto found = vossik::discover_fastapi_entrypoint(*files, "");
    const double discovery_seconds = best_of(runs, [&] { return vossik::discover_fastapi_entrypoint(*files, ""); });
    std::printf("walk %.6f discovery %.6f entrypoint %s\n", walk_seconds, discovery_seconds,
                found.entrypoint ? (found.entrypoint->module + ":" + found.entrypoint->attribute).c_str() : "none");
    return 0;
}
