// Times the ignore engine on one ignore file and a list of paths: reading
// the rules, then deciding every path as a walk asks about an entry. Prints
// the seconds of the best of N runs (reading included), how many paths were
// ignored, and the work the call's matching budget would have been charged;
// matching here is not bounded, so that its speed shows.
//
//   bench_gitignore RULES PATHS [RUNS]     (PATHS: one path per line)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gitignore/ignore_stack.h"

namespace gi = vossik::gitignore;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_gitignore RULES PATHS [RUNS]\n");
        return 2;
    }
    std::stringstream text;
    text << std::ifstream(argv[1], std::ios::binary).rdbuf();
    const std::string rules = text.str();
    std::vector<std::string> paths;
    std::ifstream list(argv[2], std::ios::binary);
    for (std::string line; std::getline(list, line);) paths.push_back(line);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;

    double best = std::numeric_limits<double>::infinity();
    std::size_t ignored = 0;
    std::uint64_t work = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        gi::IgnoreLayer layer;
        gi::IgnoreFile file{".gitignore", {}};
        std::vector<gi::LineError> errors;
        gi::add_text(file.rules, rules, errors);
        gi::add_ignore_file(layer, gi::IgnoreSource::gitignore, std::move(file));
        gi::IgnoreBudget budget;
        budget.match.remaining = std::numeric_limits<std::uint64_t>::max();
        ignored = 0;
        for (const std::string& path : paths) ignored += gi::decide(&layer, path, false, budget).ignored();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        work = std::numeric_limits<std::uint64_t>::max() - budget.match.remaining;
    }
    std::printf("seconds %.6f ignored %zu work %llu\n", best, ignored, static_cast<unsigned long long>(work));
    return 0;
}
