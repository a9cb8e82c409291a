// Reads every file named on the command line into memory, then parses them
// all over and over for at least the given number of seconds. Prints
// "<bytes parsed> <seconds>" so the caller can compute a throughput.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "json/json.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_json MIN_SECONDS FILE...\n");
        return 2;
    }
    const double min_seconds = std::atof(argv[1]);
    std::vector<std::string> texts;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    double elapsed = 0;
    std::size_t bytes = 0;
    std::size_t checksum = 0;
    do {
        for (const auto& text : texts) {
            const auto result = vossik::json::parse(text);
            if (result.error) {
                std::fprintf(stderr, "refused: %s\n", vossik::json::error_text(*result.error).c_str());
                return 1;
            }
            checksum += result.document.items.size();
            bytes += text.size();
        }
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < min_seconds);
    std::printf("%zu %.6f %zu\n", bytes, elapsed, checksum);
    return 0;
}
