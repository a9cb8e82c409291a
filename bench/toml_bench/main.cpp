// Parses every file named on the command line `rounds` times with the TOML
// reader, then with parse_pyproject, and prints the bytes and seconds of
// each as one JSON line. Files are read once, before timing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ecosystems/python/manifest/pyproject.h"
#include "toml/toml.h"

namespace {

template <typename Parse>
double seconds_for(const std::vector<std::string>& texts, int rounds, Parse parse, std::size_t& failures) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& text : texts) failures += parse(text) ? 0 : 1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_toml ROUNDS FILE...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        texts.push_back(s.str());
        bytes += texts.back().size();
    }
    std::size_t reader_failures = 0;
    std::size_t pyproject_failures = 0;
    const double reader = seconds_for(
        texts, rounds, [](const std::string& t) { return vossik::toml::parse(t).ok(); }, reader_failures);
    const double pyproject = seconds_for(
        texts, rounds, [](const std::string& t) { return vossik::parse_pyproject(t).ok(); }, pyproject_failures);
    std::printf(
        "{\"bytes\": %zu, \"rounds\": %d, \"reader_seconds\": %.6f, \"pyproject_seconds\": %.6f, "
        "\"reader_failures\": %zu, \"pyproject_failures\": %zu}\n",
        bytes, rounds, reader, pyproject, reader_failures, pyproject_failures);
    return 0;
}
