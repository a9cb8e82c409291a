// What one Node project uses, with the evidence for each finding: the
// meta-frameworks and UI libraries it declares, TypeScript or JavaScript
// from its files and declarations, Vite (and whether the project is a
// standalone Vite application) and Inertia. Decisions rest on the
// package.json record and on paths only; no file is read.
//
// Evidence strings have fixed forms that the assembly turns into evidence
// records: "{section}:{package}@{version}" for a declaration,
// "dependency:typescript", a repository path, "config:{path}",
// "marker:{path}" and "qualification:standalone". They are views: a source
// or configuration file's path is the inventory's own text (a project may own
// thousands, and most projects never become applications), the two fixed
// texts are literals, and every other string is kept in the project's
// EvidenceTexts.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecosystems/node/package_json.h"
#include "fileset/file_set.h"
#include "model/vocabulary.h"

namespace vossik {

// The evidence texts made for one project, copied into blocks that never
// move: views of them stay valid when the owner moves, and a project's few
// texts share one allocation. A copy would leave its views pointing into the
// original, so there is none.
class EvidenceTexts {
public:
    EvidenceTexts() = default;
    EvidenceTexts(EvidenceTexts&& other) noexcept;
    EvidenceTexts& operator=(EvidenceTexts&& other) noexcept;
    EvidenceTexts(const EvidenceTexts&) = delete;
    EvidenceTexts& operator=(const EvidenceTexts&) = delete;
    ~EvidenceTexts();

    std::string_view keep(std::string_view text) { return keep_joined({text}); }
    // The parts written one after the other, kept as one text.
    std::string_view keep_joined(std::initializer_list<std::string_view> parts);

private:
    // A block's characters follow its header in the same allocation.
    struct Block {
        Block* previous;
        std::size_t capacity;
    };

    Block* last_ = nullptr;
    std::size_t used_ = 0;  // of the last block
};

// The kinds of Node technologies; the assembly publishes "ui" as the
// technology kind "ui-framework". Declared in the order of their spellings.
enum class NodeTechnologyKind : std::uint8_t { build_tool, framework, integration, language, ui };
constexpr auto spellings(NodeTechnologyKind) {
    return std::to_array<std::string_view>({"build-tool", "framework", "integration", "language", "ui"});
}
static_assert(spelled_in_order<NodeTechnologyKind>());

struct NodeTechnology {
    std::string name;
    NodeTechnologyKind kind = NodeTechnologyKind::framework;
    std::vector<std::string_view> evidence;  // bytewise, unique
};

// The language of a project. The whole TypeScript and JavaScript evidence is
// that of the "typescript" and "javascript" technologies; it is not kept
// twice, since a project may own thousands of sources.
struct NodeLanguageSummary {
    // "typescript" when there is TypeScript evidence, else "javascript" when
    // there is JavaScript evidence.
    std::optional<std::string> name;
    // The first 32 strings of the TypeScript then the JavaScript evidence,
    // sorted bytewise.
    std::vector<std::string_view> evidence;
    bool has_typescript = false;
    bool has_javascript = false;
};

struct NodeViteSummary {
    std::vector<std::string_view> config_files;  // in configuration-file order
    bool declared = false;
    bool has_index_html = false;
    // Declares "vite" and has an index.html beside its package.json.
    bool standalone = false;
};

struct NodeInertiaSummary {
    std::vector<std::string> adapters;  // bytewise, unique
    std::vector<std::string> packages;  // bytewise, unique
    bool vite_plugin = false;
    bool any = false;
};

// Views of the owned paths, the configuration files, the package.json
// record's texts and `texts`.
struct ProjectTechnologies {
    std::vector<NodeTechnology> technologies;  // by name
    NodeLanguageSummary language;
    NodeViteSummary vite;
    NodeInertiaSummary inertia;
    EvidenceTexts texts;
};

// At most this many language evidence strings go into the summary.
inline constexpr std::size_t kLanguageSummaryEvidence = 32;

// `dir` is the project directory (the root as the empty path); `owned_paths`
// the inventory paths that belong to the project (down to the next directory
// holding a manifest of its own), unique and in bytewise order as the
// inventory lists them; `config_files` the configuration files lying
// directly in `dir` (its tsconfig.json and jsconfig.json among them), in
// bytewise order. The result views the texts of both.
[[nodiscard]] ProjectTechnologies detect_project_technologies(std::string_view dir, const PackageJson& package_json,
                                                              std::span<const std::string_view> owned_paths,
                                                              std::span<const std::string_view> config_files,
                                                              bool has_index_html);

// Whether the technologies hold a meta-framework.
[[nodiscard]] bool has_node_framework(std::span<const NodeTechnology> technologies);

// Whether a project is an application of its own: it has a meta-framework,
// or is a standalone Vite application.
[[nodiscard]] bool makes_node_application(std::span<const NodeTechnology> technologies, const NodeViteSummary& vite);

// The same question asked of a package.json alone, without finding any
// technology: whether it declares a meta-framework, or Vite with an
// index.html beside it. It answers as makes_node_application does for the
// technologies detected from the same record.
[[nodiscard]] bool declares_node_application(const PackageJson& package_json, bool has_index_html);

// The declarations of a record in the order they are looked up:
// "dependencies", "devDependencies", then "optionalDependencies", keys in
// bytewise order. Views of the record's texts, in one array: a project asks
// about some twenty packages, and each question then scans it rather than
// three trees.
struct NodeDeclaration {
    std::string_view section;
    std::string_view key;
    std::string_view version;
};
using NodeDeclarations = std::vector<NodeDeclaration>;
[[nodiscard]] NodeDeclarations list_node_declarations(const PackageJson& package_json);

// The first declaration of `package` (ASCII letter case ignored), or null.
[[nodiscard]] const NodeDeclaration* find_node_declaration(const NodeDeclarations& declarations,
                                                           std::string_view package);

// The technologies found so far, by name, each with its kind and evidence;
// the evidence is sorted and made unique when the technologies are listed,
// and the texts made for it are kept in `texts`. A project has a handful.
struct NodeTechnologyMap {
    std::vector<NodeTechnology> entries;  // by name, unique
    EvidenceTexts texts;
};

// The technology `name`, created with `kind` and no evidence when missing (a
// present name keeps its kind).
NodeTechnology& technology_entry(NodeTechnologyMap& technologies, std::string_view name, NodeTechnologyKind kind);

// Adds the evidence string of `declaration` to `name`, as above.
void add_declaration_evidence(NodeTechnologyMap& technologies, std::string_view name, NodeTechnologyKind kind,
                              const NodeDeclaration& declaration);

// The meta-frameworks declared by the record, TanStack Start included.
void detect_node_meta_frameworks(const NodeDeclarations& declarations, NodeTechnologyMap& technologies);

// "tanstack-start", with the evidence of each of its packages declared.
void detect_tanstack_start(const NodeDeclarations& declarations, NodeTechnologyMap& technologies);

// The configuration files named "vite.config.*", in their order.
[[nodiscard]] std::vector<std::string_view> collect_vite_configs(std::span<const std::string_view> config_files);

}  // namespace vossik
