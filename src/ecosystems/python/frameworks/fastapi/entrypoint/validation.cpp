/*
 * Checks an explicit FastAPI entrypoint of the form "module:attribute" against the files of an
 * application directory. Both public functions build the same candidate list through module_files.
 * request_entrypoint_module_files marks every candidate as wanted, so that
 * validate_fastapi_entrypoint can later read the first candidate the inventory holds. Validation
 * parses that file, turns its syntax errors into diagnostics, requires the attribute to be bound
 * at module level, and warns when the attribute is neither an application object, a factory, nor
 * re-exported from a package's __init__.py. Any failure before the module's names are known yields
 * only a diagnostic list; otherwise a ResolvedEntrypoint carries the diagnostics and one evidence
 * record.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "base/repo_path.h"
#include "diagnostics/diagnostics.h"
#include "ecosystems/python/frameworks/fastapi/entrypoint/detail/reexport.h"
#include "ecosystems/python/frameworks/fastapi/entrypoint/entrypoint.h"
#include "fileset/file_set.h"

namespace vossik {
namespace {

// A module "a.b" is importable from the directory itself or from its "src",
// as the file a/b.py or the package a/b/__init__.py, tried in this order.
constexpr std::array<std::string_view, 2> kImportRoots{"", "src"};
constexpr std::array<std::string_view, 2> kModuleFileSuffixes{".py", "/__init__.py"};

bool is_dotted_name(std::string_view module) {
    // Splits at each dot and checks every part; when no dot is left, find gives npos, so substr
    // takes the rest. For "a.b" the parts are "a" and then "b". An empty part, as in "a..b" or a
    // trailing dot, goes to is_python_identifier like any other part.
    for (std::size_t start = 0;;) {
        const std::size_t dot = module.find('.', start);
        if (!is_python_identifier(module.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Every early failure reports the whole value under the same VX503 entry, whether the colon, the
// names or the file is the problem.
std::vector<Diagnostic> module_not_found(std::string_view value) {
    return {catalogue_diagnostic(kVX503, {value})};
}

struct ModuleFile {
    std::string path;
    std::string relative_path;  // relative to the application directory
    std::string import_root;
};

// The files that may hold `module`, in lookup order.
std::vector<ModuleFile> module_files(std::string_view app_dir, std::string_view module) {
    const std::string module_path = detail::dotted_to_path(module);
    std::vector<ModuleFile> found;
    // The two roots times the two suffixes give four candidates: the directory's own .py file, its
    // __init__.py package, and then the same two under "src".
    for (const std::string_view root : kImportRoots) {
        std::string import_root = join_repository_path(app_dir, root);
        // An empty app_dir joined with the empty root gives "", and "." stands in for it so that
        // import_root is never empty.
        if (import_root.empty()) import_root = ".";
        for (const std::string_view suffix : kModuleFileSuffixes) {
            std::string relative_path = join_repository_path(root, module_path + std::string(suffix));
            std::string path = join_repository_path(app_dir, relative_path);
            // import_root is copied, not moved, because both suffixes of one root share it.
            found.push_back({std::move(path), std::move(relative_path), import_root});
        }
    }
    return found;
}

}  // namespace

// Every candidate is requested, not only the first, because which listed files have content is not
// known yet. A value without a colon requests nothing; validation then reports it as not found.
void request_entrypoint_module_files(FileSet& files, std::string_view app_dir, std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return;
    for (ModuleFile& file : module_files(app_dir, value.substr(0, colon))) {
        file_set_mark_wanted(files, std::move(file.path));
    }
}

EntrypointValidation validate_fastapi_entrypoint(FileSet& files, std::string_view app_dir, std::string_view value,
                                                 EntrypointSource source) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return module_not_found(value);
    const std::string_view module = value.substr(0, colon);
    const std::string_view attribute = value.substr(colon + 1);
    // Checked before any path is built from the value: identifiers hold no
    // "/" and no empty part, so the module file stays inside the directory.
    if (!is_dotted_name(module) || !is_python_identifier(attribute)) return module_not_found(value);

    std::vector<ModuleFile> candidates = module_files(app_dir, module);
    // The first candidate in the inventory wins, so a.py shadows a/__init__.py and the directory
    // itself shadows "src".
    const auto file = std::find_if(candidates.begin(), candidates.end(), [&](const ModuleFile& candidate) {
        return files.inventory.contains(candidate.path);
    });
    if (file == candidates.end()) return module_not_found(value);
    const std::optional<std::string> text = file_set_read(files, file->path);
    // A file that is listed but gives no text is reported the same way as a missing file.
    if (!text) return module_not_found(value);

    const ModuleFacts facts = analyze_fastapi_module(*text);
    std::vector<Diagnostic> diagnostics;
    // Syntax errors do not stop validation. They travel with the result, at most
    // kMaxSyntaxProblems of them.
    for (const SyntaxProblem& problem : facts.syntax_errors) {
        diagnostics.push_back(python_syntax_error_diagnostic(file->path, problem.message, problem.span));
    }
    // If the attribute is not bound at module level, the syntax diagnostics plus VX504 are
    // returned as a failure list.
    if (!facts.module_names.contains(attribute)) {
        diagnostics.push_back(catalogue_diagnostic(kVX504, {value}));
        return diagnostics;
    }

    const bool is_app = detail::lists_name(facts.app_names, attribute);
    // An application object takes precedence: a name listed as both an app and a factory is
    // treated as an object.
    const bool is_factory = !is_app && detail::lists_name(facts.factory_names, attribute);
    if (!is_app && !is_factory) {
        // A package that re-exports its application object offers it as
        // surely as the module that binds it; discovery accepts it the same way.
        const bool reexported = base_name(file->path) == "__init__.py" &&
                                detail::find_reexported_app(files, app_dir, file->relative_path, facts, attribute);
        // A name that is not an app object is only a diagnostic; the entrypoint is still resolved.
        if (!reexported) diagnostics.push_back(entrypoint_not_app_object_diagnostic(file->path, attribute));
    }

    ResolvedEntrypoint resolved;
    resolved.module = std::string(module);
    resolved.attribute = std::string(attribute);
    resolved.import_root = std::move(file->import_root);
    resolved.is_factory = is_factory;
    // Only a hint keeps the hint origin; every other source is recorded as tool_fastapi.
    resolved.origin = source == EntrypointSource::hint ? EntrypointOrigin::hint : EntrypointOrigin::tool_fastapi;
    resolved.diagnostics = std::move(diagnostics);
    Evidence evidence;
    evidence.kind = EvidenceKind::config_entrypoint;
    // file->path is moved only here, after its last use above.
    evidence.path = std::move(file->path);
    evidence.detail = "validated " + std::string(spelling(source)) + " entrypoint `" + std::string(value) + "`";
    resolved.evidence.push_back(std::move(evidence));
    return resolved;
}

}  // namespace vossik
