/*
 * Works out the Node technologies of one project from its package.json declarations, its owned
 * source paths and its configuration files. The three dependency sections are flattened into one
 * list that is searched by ASCII case-insensitive name; each match adds "section:key@version"
 * evidence to a technology list kept sorted by name. Evidence built here is stored in
 * EvidenceTexts, a chain of raw blocks, and the evidence views point into those blocks, so the
 * result carries the texts along with the technologies. Language, Vite and Inertia summaries are
 * filled alongside the technology list.
 */
#include "ecosystems/node/technologies.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "base/ascii.h"
#include "base/repo_path.h"

namespace vossik {
namespace {

// A package name and the technology name its declaration reveals.
struct Declaration {
    std::string_view package;
    std::string_view technology;
};

constexpr std::array<Declaration, 6> kMetaFrameworks{{
    {"astro", "astro"},
    {"next", "nextjs"},
    {"nuxt", "nuxt"},
    {"@remix-run/dev", "remix"},
    {"@solidjs/start", "solidstart"},
    {"@sveltejs/kit", "sveltekit"},
}};
// Any of these packages adds evidence to the one "tanstack-start" entry.
constexpr std::array<std::string_view, 3> kTanstackStartPackages{"@tanstack/react-start", "@tanstack/solid-start",
                                                                 "@tanstack/start"};
constexpr std::array<std::string_view, 4> kUiLibraries{"react", "vue", "svelte", "solid-js"};

struct InertiaPackage {
    std::string_view package;
    std::string_view adapter;  // empty for the Vite plugin
};
// An empty adapter marks the Vite plugin, which sets `vite_plugin` instead of adding an adapter.
constexpr std::array<InertiaPackage, 4> kInertiaPackages{{
    {"@inertiajs/react", "react"},
    {"@inertiajs/vue3", "vue3"},
    {"@inertiajs/svelte", "svelte"},
    {"@inertiajs/vite", ""},
}};

enum class SourceLanguage { none, typescript, javascript };

// ".ts", ".tsx", ".mts", ".cts" and ".js", ".jsx", ".mjs", ".cjs", in any
// ASCII letter case. Every path a project owns comes through here, so the
// last bytes are tested directly, the last one first: most sources end in
// "s" or "x", most other files fail at once.
SourceLanguage source_language(std::string_view path) {
    const std::size_t size = path.size();
    // Shorter paths cannot hold a dot and two letters.
    if (size < 3) return SourceLanguage::none;
    const auto lowered = [&](std::size_t back) { return ascii_lower(path[size - back]); };
    const auto language_of = [](char letter) {
        return letter == 't' ? SourceLanguage::typescript
                             : letter == 'j' ? SourceLanguage::javascript : SourceLanguage::none;
    };
    const char last = lowered(1);
    if (last == 'x') {
        // ".tsx", ".jsx"
        return size >= 4 && path[size - 4] == '.' && lowered(2) == 's' ? language_of(lowered(3)) : SourceLanguage::none;
    }
    if (last != 's') return SourceLanguage::none;
    // ".ts", ".js", then ".mts", ".cts", ".mjs", ".cjs"
    if (path[size - 3] == '.') return language_of(lowered(2));
    if (size < 4 || path[size - 4] != '.') return SourceLanguage::none;
    const char kind = lowered(3);
    return kind == 'm' || kind == 'c' ? language_of(lowered(2)) : SourceLanguage::none;
}

// A Vite configuration name needs at least one byte after this prefix, so "vite.config." alone
// does not count.
constexpr std::string_view kViteConfigPrefix = "vite.config.";

// Evidence mostly arrives in order (owned paths come in inventory order), so
// only the unsorted tail is sorted and merged in.
template <typename Text>
void sort_unique(std::vector<Text>& texts) {
    // For [a, c, b, d] the sorted prefix ends at b; [b, d] is sorted and merged with [a, c], then
    // duplicates, now adjacent, are dropped.
    const auto tail = std::is_sorted_until(texts.begin(), texts.end());
    if (tail != texts.end()) {
        std::sort(tail, texts.end());
        std::inplace_merge(texts.begin(), tail, texts.end());
    }
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

// Adds `text` to sorted, unique `texts` unless it is there.
void insert_in_order(std::vector<std::string_view>& texts, std::string_view text) {
    // Keeps the lists sorted and unique, as `language_summary` requires of them.
    const auto at = std::lower_bound(texts.begin(), texts.end(), text);
    if (at == texts.end() || *at != text) texts.insert(at, text);
}

// Both lists arrive sorted and unique.
NodeLanguageSummary language_summary(const std::vector<std::string_view>& typescript,
                                     const std::vector<std::string_view>& javascript) {
    NodeLanguageSummary summary;
    summary.has_typescript = !typescript.empty();
    summary.has_javascript = !javascript.empty();
    // TypeScript names the language whenever both kinds of evidence exist.
    if (summary.has_typescript) {
        summary.name = "typescript";
    } else if (summary.has_javascript) {
        summary.name = "javascript";
    }
    for (const auto* list : {&typescript, &javascript}) {
        // TypeScript evidence fills the cap first and JavaScript gets what room is left: with a
        // cap of 3, two TypeScript and five JavaScript texts keep two and one.
        const std::size_t room = kLanguageSummaryEvidence - summary.evidence.size();
        summary.evidence.insert(summary.evidence.end(), list->begin(),
                                list->begin() + static_cast<std::ptrdiff_t>(std::min(room, list->size())));
    }
    // Two sorted runs: the TypeScript part, then the JavaScript part.
    const std::size_t typescript_part = std::min(kLanguageSummaryEvidence, typescript.size());
    // Merging the two sorted runs leaves the capped evidence sorted as a whole.
    std::inplace_merge(summary.evidence.begin(), summary.evidence.begin() + static_cast<std::ptrdiff_t>(typescript_part),
                       summary.evidence.end());
    return summary;
}

}  // namespace

// Sections come in the order `dependency_sections` gives, so a package declared in both
// dependencies and devDependencies is found first under dependencies.
NodeDeclarations list_node_declarations(const PackageJson& package_json) {
    NodeDeclarations declarations;
    declarations.reserve(declaration_count(package_json));
    for (const auto& [section, entries] : dependency_sections(package_json)) {
        for (const auto& [key, version] : *entries) declarations.push_back({section, key, version});
    }
    return declarations;
}

// A linear scan returning the first ASCII case-insensitive match, or null.
const NodeDeclaration* find_node_declaration(const NodeDeclarations& declarations, std::string_view package) {
    for (const NodeDeclaration& declaration : declarations) {
        if (ascii_iequal(declaration.key, package)) return &declaration;
    }
    return nullptr;
}

// Entries stay sorted by name. An existing entry is returned with the kind it was created with,
// whatever `kind` is passed; an insert can invalidate references returned earlier.
NodeTechnology& technology_entry(NodeTechnologyMap& technologies, std::string_view name, NodeTechnologyKind kind) {
    auto& entries = technologies.entries;
    const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const NodeTechnology& held, std::string_view wanted) { return held.name < wanted; });
    if (at != entries.end() && at->name == name) return *at;
    return *entries.insert(at, NodeTechnology{std::string(name), kind, {}});
}

// A "react" dependency at "^18" adds "dependencies:react@^18", kept in the map's texts.
void add_declaration_evidence(NodeTechnologyMap& technologies, std::string_view name, NodeTechnologyKind kind,
                              const NodeDeclaration& declaration) {
    technology_entry(technologies, name, kind)
        .evidence.push_back(
            technologies.texts.keep_joined({declaration.section, ":", declaration.key, "@", declaration.version}));
}

void detect_tanstack_start(const NodeDeclarations& declarations, NodeTechnologyMap& technologies) {
    for (const std::string_view package : kTanstackStartPackages) {
        if (const NodeDeclaration* declaration = find_node_declaration(declarations, package)) {
            add_declaration_evidence(technologies, "tanstack-start", NodeTechnologyKind::framework, *declaration);
        }
    }
}

void detect_node_meta_frameworks(const NodeDeclarations& declarations, NodeTechnologyMap& technologies) {
    for (const Declaration& framework : kMetaFrameworks) {
        if (const NodeDeclaration* declaration = find_node_declaration(declarations, framework.package)) {
            add_declaration_evidence(technologies, framework.technology, NodeTechnologyKind::framework, *declaration);
        }
    }
    detect_tanstack_start(declarations, technologies);
}

// Filters the configuration files by base name, keeping their order.
std::vector<std::string_view> collect_vite_configs(std::span<const std::string_view> config_files) {
    std::vector<std::string_view> found;
    for (const std::string_view path : config_files) {
        const std::string_view name = base_name(path);
        if (name.size() > kViteConfigPrefix.size() && name.starts_with(kViteConfigPrefix)) found.push_back(path);
    }
    return found;
}

ProjectTechnologies detect_project_technologies(std::string_view dir, const PackageJson& package_json,
                                                std::span<const std::string_view> owned_paths,
                                                std::span<const std::string_view> config_files,
                                                bool has_index_html) {
    ProjectTechnologies found;
    const NodeDeclarations declarations = list_node_declarations(package_json);

    NodeTechnologyMap technologies;
    // A language, a framework, a UI library and Vite cover most projects.
    technologies.entries.reserve(4);
    std::vector<std::string_view> typescript;
    std::vector<std::string_view> javascript;
    // Two extra slots for a tsconfig.json path and "dependency:typescript".
    typescript.reserve(owned_paths.size() + 2);
    for (const std::string_view path : owned_paths) {
        switch (source_language(path)) {
            case SourceLanguage::typescript: typescript.emplace_back(path); break;
            case SourceLanguage::javascript: javascript.emplace_back(path); break;
            case SourceLanguage::none: break;
        }
    }
    // The sources are in order already, as the owned paths are; the few
    // other texts are put in their places. The configuration files lie
    // directly in `dir`, so a name decides.
    for (const std::string_view path : config_files) {
        const std::string_view name = base_name(path);
        // Configuration paths and the marker text may sort anywhere among the sources, so they are
        // inserted at their place rather than appended.
        if (name == "tsconfig.json") insert_in_order(typescript, path);
        if (name == "jsconfig.json") insert_in_order(javascript, path);
    }
    if (find_node_declaration(declarations, "typescript")) insert_in_order(typescript, "dependency:typescript");

    detect_node_meta_frameworks(declarations, technologies);
    for (const std::string_view library : kUiLibraries) {
        if (const NodeDeclaration* declaration = find_node_declaration(declarations, library)) {
            add_declaration_evidence(technologies, library, NodeTechnologyKind::ui, *declaration);
        }
    }
    // The summary is taken before the lists are moved into their technology entries below.
    found.language = language_summary(typescript, javascript);
    if (!typescript.empty()) {
        technology_entry(technologies, "typescript", NodeTechnologyKind::language).evidence = std::move(typescript);
    }
    if (!javascript.empty()) {
        technology_entry(technologies, "javascript", NodeTechnologyKind::language).evidence = std::move(javascript);
    }

    NodeViteSummary& vite = found.vite;
    if (const NodeDeclaration* declaration = find_node_declaration(declarations, "vite")) {
        vite.declared = true;
        add_declaration_evidence(technologies, "vite", NodeTechnologyKind::build_tool, *declaration);
    }
    vite.config_files = collect_vite_configs(config_files);
    for (const std::string_view path : vite.config_files) {
        technology_entry(technologies, "vite", NodeTechnologyKind::build_tool)
            .evidence.push_back(technologies.texts.keep_joined({"config:", path}));
    }
    vite.has_index_html = has_index_html;
    // Standalone Vite needs both the declaration and an index.html; a configuration file alone
    // only adds evidence.
    vite.standalone = vite.declared && has_index_html;
    if (vite.standalone) {
        const std::string_view marker =
            technologies.texts.keep_joined({"marker:", join_repository_path(dir, "index.html")});
        NodeTechnology& entry = technology_entry(technologies, "vite", NodeTechnologyKind::build_tool);
        entry.evidence.push_back(marker);
        // A literal, so it needs no copy in the texts.
        entry.evidence.push_back("qualification:standalone");
    }

    NodeInertiaSummary& inertia = found.inertia;
    for (const InertiaPackage& row : kInertiaPackages) {
        const NodeDeclaration* declaration = find_node_declaration(declarations, row.package);
        if (declaration == nullptr) continue;
        // Packages and adapters come in table order and are sorted and deduplicated after the
        // loop.
        inertia.packages.emplace_back(row.package);
        if (row.adapter.empty()) {
            inertia.vite_plugin = true;
        } else {
            inertia.adapters.emplace_back(row.adapter);
        }
        add_declaration_evidence(technologies, "inertia", NodeTechnologyKind::integration, *declaration);
    }
    sort_unique(inertia.adapters);
    sort_unique(inertia.packages);
    inertia.any = !inertia.packages.empty();

    // Evidence of one technology may arrive from several steps, e.g. Vite's declaration then its
    // configuration files, so each list is sorted and deduplicated at the end.
    for (NodeTechnology& technology : technologies.entries) {
        // The language evidence is in order already, and can be long.
        if (technology.kind != NodeTechnologyKind::language) sort_unique(technology.evidence);
    }
    found.technologies = std::move(technologies.entries);
    // Moving the texts moves only block pointers, so the evidence views in the technologies still
    // point into live blocks.
    found.texts = std::move(technologies.texts);
    return found;
}

bool has_node_framework(std::span<const NodeTechnology> technologies) {
    return std::any_of(technologies.begin(), technologies.end(),
                       [](const NodeTechnology& technology) { return technology.kind == NodeTechnologyKind::framework; });
}

// UI libraries alone do not make an application.
bool makes_node_application(std::span<const NodeTechnology> technologies, const NodeViteSummary& vite) {
    return has_node_framework(technologies) || vite.standalone;
}

// Repeats the application test of `detect_project_technologies` from the declarations alone,
// without building evidence: a meta framework, a TanStack Start package, or Vite together with an
// index.html.
bool declares_node_application(const PackageJson& package_json, bool has_index_html) {
    const NodeDeclarations declarations = list_node_declarations(package_json);
    const auto declared = [&](std::string_view package) {
        return find_node_declaration(declarations, package) != nullptr;
    };
    return std::any_of(kMetaFrameworks.begin(), kMetaFrameworks.end(),
                       [&](const Declaration& framework) { return declared(framework.package); }) ||
           std::any_of(kTanstackStartPackages.begin(), kTanstackStartPackages.end(), declared) ||
           (has_index_html && declared("vite"));
}

// The source is left with no blocks, so its destructor frees nothing.
EvidenceTexts::EvidenceTexts(EvidenceTexts&& other) noexcept
    : last_(std::exchange(other.last_, nullptr)), used_(std::exchange(other.used_, 0)) {}

EvidenceTexts& EvidenceTexts::operator=(EvidenceTexts&& other) noexcept {
    // The temporary takes the source's blocks; the swap gives them to this object and leaves its
    // old blocks in the temporary, whose destructor frees them.
    EvidenceTexts taken(std::move(other));
    std::swap(last_, taken.last_);
    std::swap(used_, taken.used_);
    return *this;
}

EvidenceTexts::~EvidenceTexts() {
    // Frees the chain from the newest block back to the first.
    while (last_ != nullptr) {
        Block* previous = last_->previous;
        ::operator delete(last_);
        last_ = previous;
    }
}

std::string_view EvidenceTexts::keep_joined(std::initializer_list<std::string_view> parts) {
    // Enough for the few texts of most projects in their first block.
    constexpr std::size_t kBlockSize = 512;
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    // A text that does not fit in the current block's remaining room gets a new block, and that
    // room is never used again; a text longer than 512 bytes gets a block of exactly its size.
    if (last_ == nullptr || last_->capacity - used_ < size) {
        const std::size_t capacity = std::max(kBlockSize, size);
        void* memory = ::operator new(sizeof(Block) + capacity);
        // The Block header sits at the start of the allocation, and the characters follow it at
        // `last_ + 1`.
        last_ = new (memory) Block{last_, capacity};
        used_ = 0;
    }
    char* start = reinterpret_cast<char*>(last_ + 1) + used_;
    char* out = start;
    for (const std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
    used_ += size;
    // Parts are copied back to back with no terminating zero: {"config:", "vite.config.ts"} takes
    // 21 bytes. Blocks never move, so the view lasts as long as this object.
    return {start, size};
}

}  // namespace vossik
