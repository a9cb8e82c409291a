// The readers of every place a Python application declares dependencies:
// the tables of pyproject.toml, Pipfile, inline script metadata and
// requirements files with their includes. Each turns its texts into
// DeclaredDep records whose source is the file that holds the text and whose
// group says where in that file the text stood. They report nothing: a table
// of the wrong kind, an unreadable or invalid file and a rejected requirement
// text are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/manifest/pyproject.h"
#include "fileset/file_problem.h"
#include "fileset/file_set.h"
#include "model/records.h"

namespace vossik {

// A chain of requirements includes reaches at most this far below the listed
// file; includes found deeper are ignored.
inline constexpr int kMaxRequirementsIncludeDepth = 5;

// Include-group expansion of [dependency-groups] may revisit every group once
// per group that includes it, so a small file can ask for a vast amount of
// work and output. This many array elements are looked at per pyproject.toml;
// the expansion stops there, and the file is named among the budget's cuts.
inline constexpr std::size_t kMaxDependencyGroupSteps = 100'000;

// Declarations are the output that grows with the repository: a requirements
// file shared through includes is read once per directory that includes it,
// and every source can hold hundreds of thousands of lines. One budget serves
// every source of a discovery run. The text of the files read only for their
// declarations (requirements files, Pipfile, the TOML block of an inline
// script) is charged before it is parsed, and a file that no longer fits is
// not read; every declaration, pyproject.toml's included, is counted, and
// those beyond the count are dropped. Each source the budget cut is named, so
// that the cut reaches the result instead of a silently shorter list.
inline constexpr std::uint64_t kMaxDeclarationBytesPerRun = 32ull << 20;
inline constexpr std::size_t kMaxDeclarationsPerRun = 200'000;

struct DeclarationBudget {
    std::uint64_t bytes_left = kMaxDeclarationBytesPerRun;
    std::size_t declarations_left = kMaxDeclarationsPerRun;
    // Each source that lost declarations to a budget, with what cut it, in
    // the order of the cuts; a source is named again only after another.
    // Whoever reports the cuts takes them out.
    std::vector<FileProblem> cuts;
};

// Charges `bytes` of source text read for its declarations. False, with the
// source named among the cuts, when the text does not fit in the bytes left
// or no declaration is left.
[[nodiscard]] bool charge_declaration_text(DeclarationBudget& budget, std::string_view source, std::uint64_t bytes);

struct InlineScriptMetadata {
    std::vector<DeclaredDep> declared;
    std::optional<std::string> requires_python;  // as written
};

// [project] dependencies and extras, [dependency-groups], uv dev
// dependencies, poetry and pdm tables, in that order.
[[nodiscard]] std::vector<DeclaredDep> collect_pyproject_dependencies(const PyProject& pyproject,
                                                                     std::string_view path,
                                                                     DeclarationBudget& budget);

// The keys of a poetry dependency table as requirement texts (values are not
// read); "python" is not a package.
void collect_poetry_dependency_table(const TomlValue& table, std::string_view group,
                                     std::string_view source_path, std::vector<DeclaredDep>& out,
                                     DeclarationBudget& budget);

// The keys of [packages] ("project") and [dev-packages] ("dev").
[[nodiscard]] std::vector<DeclaredDep> read_pipfile_dependencies(std::string_view text, std::string_view path,
                                                                 DeclarationBudget& budget);

// Whether some line of the text, trimmed, is exactly "# /// script".
[[nodiscard]] bool has_inline_script_marker(std::string_view text);

// The first "# /// script" block of a Python script.
[[nodiscard]] InlineScriptMetadata parse_inline_script_metadata(std::string_view text, std::string_view path,
                                                                DeclarationBudget& budget);

// Each listed file in order, with one visited set for all of them.
void parse_requirements_files(FileSet& files, const std::vector<std::string>& paths,
                              std::vector<DeclaredDep>& out, DeclarationBudget& budget);

// One requirements file at `depth` includes below a listed one. A path is
// visited at most once, whether or not it could be read.
void parse_requirements_file(FileSet& files, std::string_view path, int depth,
                             std::vector<DeclaredDep>& out, std::set<std::string, std::less<>>& visited,
                             DeclarationBudget& budget);

// "group:<path>" for a development requirements file (a word of its name is
// dev, doc, docs, lint, test or tests), else "project".
[[nodiscard]] std::string requirements_file_group(std::string_view normalized_path);

}  // namespace vossik
