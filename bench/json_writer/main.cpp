// Writes one synthetic result of N applications as canonical JSON to stdout,
// then prints to stderr the best time in seconds of `rounds` renderings.
// Usage: bench_json_writer <applications> <rounds>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/json_writer.h"

namespace {

using vossik::Application;

// Strings carry what the writer must escape: a quote and tab in the name, a backslash and newline
// in the diagnostic message, a two-byte UTF-8 sequence in its path; `i` keeps each record
// distinct.
Application make_application(int i) {
    Application app;
    app.application_dir = "services/app-" + std::to_string(i);
    app.name = "app \"" + std::to_string(i) + "\"\tweb";
    app.technologies.push_back({"FastAPI", vossik::TechnologyKind::framework, vossik::TechnologyRole::primary,
                                vossik::Confidence::high,
                                {{vossik::EvidenceKind::dependency_declared, app.application_dir + "/pyproject.toml",
                                  vossik::Span{3, 1, 3, 20}, "fastapi>=0.110 declared"}}});
    app.entrypoint = vossik::Entrypoint{vossik::EntrypointKind::asgi, "app.main", "app", false, "src",
                                        vossik::EntrypointSource::inferred, "app.main:app"};
    vossik::DependencySet deps{vossik::Ecosystem::python, vossik::PackageManager::uv, std::nullopt,
                               {{app.application_dir + "/pyproject.toml", vossik::ManifestKind::pyproject}}, {}};
    // Twenty declared packages per application, each with a quoted marker and an extra, make
    // dependencies the bulk of the output.
    for (int d = 0; d < 20; ++d) {
        std::string name = "package-" + std::to_string(d);
        deps.declared.push_back({name, name + ">=1.0; python_version<'3.12'", ">=1.0", {"extra"},
                                 "python_version<'3.12'", "main",
                                 {app.application_dir + "/pyproject.toml", std::nullopt}});
    }
    app.dependencies.push_back(std::move(deps));
    app.build_scripts.push_back({"build", "vite build --mode \"prod\"", vossik::PackageManager::pnpm, "9.0.0",
                                 std::vector<std::string>{"vite", "build"},
                                 {app.application_dir + "/package.json", std::nullopt}});
    app.python = vossik::PythonInfo{">=3.11", {{".python-version", "3.12"}}};
    app.diagnostics.push_back({"VX505", vossik::Severity::warning, "entrypoint attribute `app` exists but \\ odd\n",
                               app.application_dir + "/m\xc3\xa9.py", vossik::Span{1, 2, 3, 4}});
    return app;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for a non-numeric argument, so such a count writes a result with no
    // applications and such rounds time nothing.
    int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    vossik::ScanResult result;
    for (int i = 0; i < count; ++i) result.applications.push_back(make_application(i));

    // This first, untimed rendering is the one written out, so the rounds time repeated rendering
    // only.
    std::string text = vossik::scan_result_to_json(result);
    // 1e9 seeds the minimum and is what gets printed when rounds is zero or negative.
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        std::string again = vossik::scan_result_to_json(result);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        // A rendering whose size differs from the first ends the run with status 1 before any JSON
        // is written.
        if (again.size() != text.size()) return 1;
    }
    // The document goes to stdout and the time to stderr, so redirecting stdout captures the JSON
    // alone.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fprintf(stderr, "%.9f\n", best);
    return 0;
}
