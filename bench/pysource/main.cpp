// Driver over a list of Python files (one path per line on stdin).
//   bench_pysource check   prints "<path>\tok", "<path>\tskip" (not UTF-8)
//                          or "<path>\terror\t<line>\t<message>" per file
//   bench_pysource time N  runs the FastAPI module analysis over every UTF-8
//                          file, N passes; prints the best pass in seconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ecosystems/python/frameworks/fastapi/module_facts.h"
#include "pysource/detail/utf8.h"
#include "pysource/pysource.h"

namespace {

bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto d = vossik::pysource::detail::decode_utf8(s, i);
        if (d.cp == vossik::pysource::detail::kInvalidCodePoint) return false;
        i += d.length;
    }
    return true;
}

std::size_t line_of(const std::string& s, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < s.size(); ++i) {
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
    }
    return line;
}

std::vector<std::pair<std::string, std::string>> read_inputs() {
    std::vector<std::pair<std::string, std::string>> files;
    std::string path;
    while (std::getline(std::cin, path)) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream buf;
        buf << in.rdbuf();
        files.emplace_back(path, buf.str());
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "check";
    const auto files = read_inputs();
    if (mode == "check") {
        for (const auto& [path, text] : files) {
            if (!valid_utf8(text)) {
                std::printf("%s\tskip\n", path.c_str());
                continue;
            }
            const auto module = vossik::pysource::parse_module(text);
            if (module.errors.empty()) {
                std::printf("%s\tok\n", path.c_str());
            } else {
                const auto& e = module.errors.front();
                std::printf("%s\terror\t%zu\t%s\n", path.c_str(), line_of(text, e.range.begin), e.message.c_str());
            }
        }
        return 0;
    }
    if (mode == "time") {
        const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
        std::vector<const std::string*> texts;
        for (const auto& f : files) {
            if (valid_utf8(f.second)) texts.push_back(&f.second);
        }
        std::size_t sink = 0;
        double best = 1e300;
        for (int r = 0; r < passes; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            for (const auto* text : texts) sink += vossik::analyze_fastapi_module(*text).module_names.size();
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        }
        std::printf("%.6f\t%zu\n", best, sink);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_pysource check|time [rounds] < paths\n");
    return 2;
}
