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

#include "base/line_index.h"
#include "base/utf8.h"
#include "ecosystems/python/frameworks/fastapi/module_facts.h"
#include "pysource/pysource.h"

namespace {

// Blank lines on stdin are skipped; every other line is opened as a path and read whole in binary,
// and a file that cannot be opened gives an empty text, which still counts as an input.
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
    // check is the default mode; a mode other than check or time prints usage and returns 2.
    const std::string mode = argc > 1 ? argv[1] : "check";
    const auto files = read_inputs();
    if (mode == "check") {
        for (const auto& [path, text] : files) {
            // Text that is not valid UTF-8 is reported as skip and never handed to the parser.
            if (!vossik::is_valid_utf8(text)) {
                std::printf("%s\tskip\n", path.c_str());
                continue;
            }
            const auto module = vossik::pysource::parse_module(text);
            if (module.errors.empty()) {
                std::printf("%s\tok\n", path.c_str());
            } else {
                // Only the first error is printed; its byte offset becomes a 1-based line by one
                // scan of the text.
                const auto& e = module.errors.front();
                std::printf("%s\terror\t%zu\t%s\n", path.c_str(), static_cast<std::size_t>(vossik::text_position(text, e.range.begin).line), e.message.c_str());
            }
        }
        return 0;
    }
    if (mode == "time") {
        // A zero, negative or non-numeric count still runs one pass.
        const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
        // UTF-8 validation is done here, outside the timed loop; the pointers stay valid because
        // `files` is not changed while they are used.
        std::vector<const std::string*> texts;
        for (const auto& f : files) {
            if (vossik::is_valid_utf8(f.second)) texts.push_back(&f.second);
        }
        std::size_t sink = 0;
        double best = 1e300;
        for (int r = 0; r < passes; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            // Summing the module-name counts uses each analysis result, and the sum is printed
            // beside the best time.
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
