// Times the directory walk of `scan` on one tree: best of N runs, in
// seconds, with the number of files it recorded and a digest of their paths
// (so that two builds can be shown to record the same files).
//
//   bench_walk ROOT [RUNS]
#include <chrono>
#include <cstdint>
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
    std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a over every path and its end
    const auto recorded = vossik::walk_scan_root(argv[1], std::nullopt, false, {}, std::nullopt);
    for (const auto& [path, size] : recorded->inventory) {
        for (const char c : path) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        digest = (digest ^ static_cast<unsigned char>('\n')) * 1099511628211ULL;
    }
    std::printf("files %zu problems %zu seconds %.6f digest %016llx\n", files, problems, best,
                static_cast<unsigned long long>(digest));
    return 0;
}
