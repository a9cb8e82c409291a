// Times our version and specifier code on a corpus file, for bench/pep440.py.
// Each line is "V<TAB>version" (parse and normalise) or
// "C<TAB>specifier set<TAB>version" (parse both, test containment). Prints the
// seconds of one pass over the whole corpus, the best of `passes`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pep440/pep440.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pep440 CORPUS PASSES\n");
        return 2;
    }
    struct Query {
        bool containment;
        std::string set;
        std::string version;
    };
    std::vector<Query> queries;
    std::ifstream in(argv[1], std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find('\t');
        if (line.starts_with("V\t")) {
            queries.push_back({false, "", line.substr(first + 1)});
        } else {
            const std::size_t second = line.find('\t', first + 1);
            queries.push_back({true, line.substr(first + 1, second - first - 1), line.substr(second + 1)});
        }
    }
    const int passes = std::atoi(argv[2]);
    double best = 1e30;
    std::size_t answers = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const Query& q : queries) {
            auto version = vossik::pep440::parse_version(q.version);
            if (!q.containment) {
                answers += version ? vossik::pep440::to_string(*version.value).size() : 0;
                continue;
            }
            auto set = vossik::pep440::parse_specifier_set(q.set);
            answers += (set && version && vossik::pep440::contains(*set.value, *version.value)) ? 1 : 0;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("%.6f %zu\n", best, answers);
    return 0;
}
