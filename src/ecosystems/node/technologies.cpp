#include "ecosystems/node/technologies.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/repo_path.h"

namespace vossik {
namespace {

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
constexpr std::array<std::string_view, 3> kTanstackStartPackages{"@tanstack/react-start", "@tanstack/solid-start",
                                                                 "@tanstack/start"};
constexpr std::array<std::string_view, 4> kUiLibraries{"react", "vue", "svelte", "solid-js"};

struct InertiaPackage {
    std::string_view package;
    std::string_view adapter;  // empty for the Vite plugin
};
constexpr std::array<InertiaPackage, 4> kInertiaPackages{{
    {"@inertiajs/react", "react"},
    {"@inertiajs/vue3", "vue3"},
    {"@inertiajs/svelte", "svelte"},
    {"@inertiajs/vite", ""},
}};

enum class SourceLanguage { none, typescript, javascript };

// ".ts", ".tsx", ".mts", ".cts" and ".js", ".jsx", ".mjs", ".cjs", in any
// ASCII letter case.
SourceLanguage source_language(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.size() - dot < 3 || path.size() - dot > 4) return SourceLanguage::none;
    char extension[3] = {};
    for (std::size_t i = dot + 1; i < path.size(); ++i) extension[i - dot - 1] = ascii_lower(path[i]);
    const std::string_view text(extension, path.size() - dot - 1);
    if (text == "ts" || text == "tsx" || text == "mts" || text == "cts") return SourceLanguage::typescript;
    if (text == "js" || text == "jsx" || text == "mjs" || text == "cjs") return SourceLanguage::javascript;
    return SourceLanguage::none;
}

constexpr std::string_view kViteConfigPrefix = "vite.config.";

// Evidence mostly arrives in order (owned paths come in inventory order), so
// only the unsorted tail is sorted and merged in.
template <typename Text>
void sort_unique(std::vector<Text>& texts) {
    const auto tail = std::is_sorted_until(texts.begin(), texts.end());
    if (tail != texts.end()) {
        std::sort(tail, texts.end());
        std::inplace_merge(texts.begin(), tail, texts.end());
    }
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

// Adds `text` to sorted, unique `texts` unless it is there.
void insert_in_order(std::vector<std::string_view>& texts, std::string_view text) {
    const auto at = std::lower_bound(texts.begin(), texts.end(), text);
    if (at == texts.end() || *at != text) texts.insert(at, text);
}

// Both lists arrive sorted and unique.
NodeLanguageSummary language_summary(const std::vector<std::string_view>& typescript,
                                     const std::vector<std::string_view>& javascript) {
    NodeLanguageSummary summary;
    summary.has_typescript = !typescript.empty();
    summary.has_javascript = !javascript.empty();
    if (summary.has_typescript) {
        summary.name = "typescript";
    } else if (summary.has_javascript) {
        summary.name = "javascript";
    }
    for (const auto* list : {&typescript, &javascript}) {
        const std::size_t room = kLanguageSummaryEvidence - summary.evidence.size();
        summary.evidence.insert(summary.evidence.end(), list->begin(),
                                list->begin() + static_cast<std::ptrdiff_t>(std::min(room, list->size())));
    }
    // Two sorted runs: the TypeScript part, then the JavaScript part.
    const std::size_t typescript_part = std::min(kLanguageSummaryEvidence, typescript.size());
    std::inplace_merge(summary.evidence.begin(), summary.evidence.begin() + static_cast<std::ptrdiff_t>(typescript_part),
                       summary.evidence.end());
    return summary;
}

}  // namespace

NodeDeclarations list_node_declarations(const PackageJson& package_json) {
    NodeDeclarations declarations;
    const auto sections = dependency_sections(package_json);
    std::size_t count = 0;
    for (const auto& [section, entries] : sections) count += entries->size();
    declarations.reserve(count);
    for (const auto& [section, entries] : sections) {
        for (const auto& [key, version] : *entries) declarations.push_back({section, key, version});
    }
    return declarations;
}

std::optional<std::string> find_node_dependency(const NodeDeclarations& declarations, std::string_view package) {
    for (const NodeDeclaration& declaration : declarations) {
        if (!ascii_iequal(declaration.key, package)) continue;
        std::string evidence(declaration.section);
        evidence.append(":").append(declaration.key).append("@").append(declaration.version);
        return evidence;
    }
    return std::nullopt;
}

void add_technology_evidence(NodeTechnologyMap& technologies, std::string_view name, NodeTechnologyKind kind,
                             std::string evidence) {
    auto entry = technologies.entries.find(name);
    if (entry == technologies.entries.end()) {
        entry = technologies.entries.emplace(std::string(name), std::make_pair(kind,
                                                                               std::vector<std::string_view>{}))
                    .first;
    }
    entry->second.second.push_back(technologies.texts.keep(std::move(evidence)));
}

void detect_tanstack_start(const NodeDeclarations& declarations, NodeTechnologyMap& technologies) {
    for (const std::string_view package : kTanstackStartPackages) {
        if (auto evidence = find_node_dependency(declarations, package)) {
            add_technology_evidence(technologies, "tanstack-start", NodeTechnologyKind::framework, std::move(*evidence));
        }
    }
}

void detect_node_meta_frameworks(const NodeDeclarations& declarations, NodeTechnologyMap& technologies) {
    for (const Declaration& framework : kMetaFrameworks) {
        if (auto evidence = find_node_dependency(declarations, framework.package)) {
            add_technology_evidence(technologies, framework.technology, NodeTechnologyKind::framework, std::move(*evidence));
        }
    }
    detect_tanstack_start(declarations, technologies);
}

std::vector<std::string> collect_vite_configs(const std::vector<std::string>& config_files) {
    std::vector<std::string> found;
    for (const std::string& path : config_files) {
        const std::string_view name = base_name(path);
        if (name.size() > kViteConfigPrefix.size() && name.starts_with(kViteConfigPrefix)) found.push_back(path);
    }
    return found;
}

ProjectTechnologies detect_project_technologies(std::string_view dir, const PackageJson& package_json,
                                                std::span<const std::string_view> owned_paths,
                                                const std::vector<std::string>& config_files,
                                                bool has_index_html) {
    ProjectTechnologies found;
    const NodeDeclarations declarations = list_node_declarations(package_json);

    NodeTechnologyMap technologies;
    std::vector<std::string_view> typescript;
    std::vector<std::string_view> javascript;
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
    for (const std::string& path : config_files) {
        const std::string_view name = base_name(path);
        if (name == "tsconfig.json") insert_in_order(typescript, technologies.texts.keep(path));
        if (name == "jsconfig.json") insert_in_order(javascript, technologies.texts.keep(path));
    }
    if (find_node_dependency(declarations, "typescript")) insert_in_order(typescript, "dependency:typescript");

    detect_node_meta_frameworks(declarations, technologies);
    for (const std::string_view library : kUiLibraries) {
        if (auto evidence = find_node_dependency(declarations, library)) {
            add_technology_evidence(technologies, library, NodeTechnologyKind::ui, std::move(*evidence));
        }
    }
    found.language = language_summary(typescript, javascript);
    if (!typescript.empty()) technologies.entries["typescript"] = {NodeTechnologyKind::language, std::move(typescript)};
    if (!javascript.empty()) technologies.entries["javascript"] = {NodeTechnologyKind::language, std::move(javascript)};

    NodeViteSummary& vite = found.vite;
    if (auto evidence = find_node_dependency(declarations, "vite")) {
        vite.declared = true;
        add_technology_evidence(technologies, "vite", NodeTechnologyKind::build_tool, std::move(*evidence));
    }
    vite.config_files = collect_vite_configs(config_files);
    for (const std::string& path : vite.config_files) {
        add_technology_evidence(technologies, "vite", NodeTechnologyKind::build_tool, "config:" + path);
    }
    vite.has_index_html = has_index_html;
    vite.standalone = vite.declared && has_index_html;
    if (vite.standalone) {
        add_technology_evidence(technologies, "vite", NodeTechnologyKind::build_tool,
                                "marker:" + join_repository_path(dir, "index.html"));
        add_technology_evidence(technologies, "vite", NodeTechnologyKind::build_tool, "qualification:standalone");
    }

    NodeInertiaSummary& inertia = found.inertia;
    for (const InertiaPackage& row : kInertiaPackages) {
        auto evidence = find_node_dependency(declarations, row.package);
        if (!evidence) continue;
        inertia.packages.emplace_back(row.package);
        if (row.adapter.empty()) {
            inertia.vite_plugin = true;
        } else {
            inertia.adapters.emplace_back(row.adapter);
        }
        add_technology_evidence(technologies, "inertia", NodeTechnologyKind::integration, std::move(*evidence));
    }
    sort_unique(inertia.adapters);
    sort_unique(inertia.packages);
    inertia.any = !inertia.packages.empty();

    for (auto& [name, entry] : technologies.entries) {
        // The language evidence is in order already, and can be long.
        if (entry.first != NodeTechnologyKind::language) sort_unique(entry.second);
        found.technologies.push_back({name, entry.first, std::move(entry.second)});
    }
    found.texts = std::move(technologies.texts);
    return found;
}

}  // namespace vossik
