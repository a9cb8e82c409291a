#pragma once

// The facts of one Python module that the FastAPI entrypoint analysis needs,
// read statically from its top-level statements: application objects,
// application factories, module-level names, `from` imports that may
// re-export an application, router use and the first syntax errors.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "pysource/identifier.h"
#include "pysource/pysource.h"

namespace vossik {

struct FileSet;

// The syntax errors a module's facts keep.
inline constexpr std::size_t kMaxSyntaxProblems = 5;

struct SyntaxProblem {
    std::string message;  // the parser's text, without a position
    Span span;            // 1-based lines and character columns

    friend bool operator==(const SyntaxProblem&, const SyntaxProblem&) = default;
};

struct FromImport {
    std::string bound_name;  // `as` name, else the imported name
    std::string module;      // without the leading dots; "" for `from . import x`
    std::string name;
    std::uint32_t level = 0;  // 0 or 1

    friend bool operator==(const FromImport&, const FromImport&) = default;
};

using NameSet = std::set<std::string, std::less<>>;

struct ModuleFacts {
    std::vector<SyntaxProblem> syntax_errors;
    std::vector<std::string> app_names;
    std::vector<std::string> factory_names;
    std::vector<FromImport> from_imports;
    NameSet module_names;
    bool router_usage = false;
};

// The name sets that live for one walk over a module.
struct FastapiNameSets {
    NameSet fastapi_aliases;  // names bound to `FastAPI` imported from `fastapi`
    NameSet router_aliases;   // the same for `APIRouter`
    NameSet module_aliases;   // names bound to the module `fastapi`
    NameSet factories;        // names of the application factories
};

ModuleFacts analyze_fastapi_module(std::string_view source);

// Reads `path` through the inventory and analyses it; syntax problems become
// VX200 diagnostics appended to `diagnostics`, router use sets `router_usage`.
// Nothing when the file gives no text.
std::optional<ModuleFacts> analyze_candidate_file(FileSet& files, std::string_view path,
                                                  std::vector<Diagnostic>& diagnostics, bool& router_usage);

// Whether `expr` names the class `wanted` ("FastAPI" or "APIRouter"): a plain
// name in `aliases`, or `M.wanted` with M a plain name in `module_aliases`.
bool refers_to_fastapi_name(const pysource::ExprOutline& expr, const NameSet& aliases,
                            const NameSet& module_aliases, std::string_view wanted);

// One target of a module-level assignment with its value.
void visit_fastapi_assignment(const FastapiNameSets& sets, ModuleFacts& facts, const pysource::ExprOutline& target,
                              const pysource::ExprOutline& value);

// Adds the names that `statements` bind at module level, descending into
// `if` and `try` statements only.
void collect_module_level_names(const std::vector<pysource::Statement>& statements, NameSet& names);

using pysource::is_python_identifier;

}  // namespace vossik
