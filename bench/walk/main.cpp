// Times the directory walk of `scan` on one tree: best of N runs, in
// seconds, with the number of files it recorded.
//
//   bench_walk ROOT [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "walk/walk.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_walk ROOT [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = std::numeric_limits<double>::infinity();
    std::size_t files = 0;
    std::size_t problems = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto set = vossik::walk_scan_root(argv[1], std::nullopt, false, {}, std::nullopt);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() < best) best = elapsed.count();
        files = set->inventory.size();
        problems = set->problems.size();
    }
    std::printf("files %zu problems %zu seconds %.6f\n", files, problems, best);
    return 0;
}
