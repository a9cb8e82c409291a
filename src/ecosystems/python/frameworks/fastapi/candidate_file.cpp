/*
 * Reads one candidate module and analyses it for FastAPI. Its syntax errors are appended to the
 * caller's diagnostics.
 */
#include "diagnostics/diagnostics.h"
#include "ecosystems/python/frameworks/fastapi/module_facts.h"
#include "fileset/file_set.h"

namespace vossik {

std::optional<ModuleFacts> analyze_candidate_file(FileSet& files, std::string_view path,
                                                  std::vector<Diagnostic>& diagnostics, bool& router_usage) {
    const auto text = file_set_read(files, path);
    // An unreadable file leaves both the diagnostics and the router flag untouched.
    if (!text) return std::nullopt;
    ModuleFacts facts = analyze_fastapi_module(*text);
    for (const auto& problem : facts.syntax_errors) {
        diagnostics.push_back(python_syntax_error_diagnostic(path, problem.message, problem.span));
    }
    // The flag is only ever raised, so it accumulates over every file analysed.
    if (facts.router_usage) router_usage = true;
    return facts;
}

}  // namespace vossik
