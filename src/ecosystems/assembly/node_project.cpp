#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "ecosystems/assembly/assembly.h"
#include "ecosystems/assembly/detail/positional_sort.h"

namespace vossik {

namespace {

// What a Node evidence string stands for: its kind, and whether it points
// at the manifest or at a path within itself (from `path_at` to its end).
struct EvidenceTarget {
    EvidenceKind kind = EvidenceKind::marker_file;
    bool at_manifest = false;
    std::size_t path_at = 0;
};

EvidenceTarget evidence_target(std::string_view text) {
    constexpr std::string_view config = "config:";
    constexpr std::string_view marker = "marker:";
    // Every prefixed form holds a ":"; the many source paths mostly do not,
    // and go straight to the path rule.
    if (text.find(':') != std::string_view::npos) {
        if (text.starts_with(config)) return {EvidenceKind::marker_file, false, config.size()};
        if (text.starts_with(marker)) return {EvidenceKind::marker_file, false, marker.size()};
        if (text.starts_with("script:")) return {EvidenceKind::build_script, true, 0};
        // "devDependencies:..." and "optionalDependencies:..." contain this.
        if (text.find("Dependencies:") != std::string_view::npos || text.starts_with("dependencies:") ||
            text.starts_with("dependency:")) {
            return {EvidenceKind::dependency_declared, true, 0};
        }
    }
    // A path names its own file, and is then its detail as well; a bare name
    // stands for the manifest.
    // (A plain loop: find_first_of searches its set once per byte.)
    const bool bare = std::none_of(text.begin(), text.end(), [](char c) { return c == '/' || c == '.'; });
    return {EvidenceKind::marker_file, bare, 0};
}

// The UI libraries are published as "ui-framework"s.
TechnologyKind published_kind(NodeTechnologyKind kind) {
    switch (kind) {
        case NodeTechnologyKind::build_tool: return TechnologyKind::build_tool;
        case NodeTechnologyKind::framework: return TechnologyKind::framework;
        case NodeTechnologyKind::integration: return TechnologyKind::integration;
        case NodeTechnologyKind::language: return TechnologyKind::language;
        case NodeTechnologyKind::ui: break;
    }
    return TechnologyKind::ui_framework;
}

// The published form of a Node technology, "solid-js" as "solid", without
// its evidence.
Technology technology_from_node(const NodeTechnology& node, TechnologyRole role) {
    Technology technology;
    technology.name = node.name == "solid-js" ? "solid" : node.name;
    technology.kind = published_kind(node.kind);
    technology.role = role;
    technology.confidence = Confidence::high;
    return technology;
}

std::size_t total_size(const std::vector<std::string_view>& texts) {
    std::size_t total = 0;
    for (const std::string_view text : texts) total += text.size();
    return total;
}

char* write_texts(const std::vector<std::string_view>& texts, char* out) {
    for (const std::string_view text : texts) out = std::copy(text.begin(), text.end(), out);
    return out;
}

// The evidence records of `evidence`, whose texts lie one after another in
// `texts` from `offset` on, the manifest's path at its start; `offset` moves
// past them. No slice leaves before the whole of `texts` is cut.
std::vector<Evidence> cut_evidence(const SharedText& texts, std::size_t manifest_size, std::size_t& offset,
                                   const std::vector<std::string_view>& evidence) {
    std::vector<Evidence> built;
    built.reserve(evidence.size());
    for (const std::string_view text : evidence) {
        const EvidenceTarget target = evidence_target(text);
        // The path, from the same allocation, borrows the detail's reference
        // when there is one: a record then costs one atomic step to drop.
        const auto path = [&](std::size_t at, std::size_t size) {
            return text.empty() ? texts.unshared_slice(at, size) : texts.borrowed_slice(at, size);
        };
        built.emplace_back(target.kind,
                           target.at_manifest ? path(0, manifest_size)
                                              : path(offset + target.path_at, text.size() - target.path_at),
                           std::nullopt, texts.unshared_slice(offset, text.size()));
        offset += text.size();
    }
    return built;
}

// The manifest path, each section's name and every "name@version", in one
// allocation: a declaration's name and specifier are slices of its raw
// text, and its group and source are slices that every declaration shares.
// The raw text, never empty, holds the declaration's reference; the other
// slices borrow it, so that a declaration costs one atomic step to drop.
DependencySet node_dependency_set(const NodeProjectRecord& project) {
    DependencySet set;
    set.ecosystem = Ecosystem::node;
    if (const auto& decided = project.package_manager.decided) {
        set.package_manager = decided->manager;
        set.package_manager_version = decided->version;
    }
    const std::string_view manifest_path = project.manifest_path;
    const auto sections = dependency_sections(project.package_json);
    std::size_t total = manifest_path.size();
    for (const auto& [section, entries] : sections) {
        if (entries->empty()) continue;
        total += section.size();
        for (const auto& [name, version] : *entries) total += name.size() + 1 + version.size();
    }
    const SharedText texts = SharedText::written(total, [&](char* out) {
        out = std::copy(manifest_path.begin(), manifest_path.end(), out);
        for (const auto& [section, entries] : sections) {
            if (entries->empty()) continue;
            out = std::copy(section.begin(), section.end(), out);
            for (const auto& [name, version] : *entries) {
                out = std::copy(name.begin(), name.end(), out);
                *out++ = '@';
                out = std::copy(version.begin(), version.end(), out);
            }
        }
    });

    set.manifests = {{texts.unshared_slice(0, manifest_path.size()), ManifestKind::package_json}};
    set.declared.reserve(declaration_count(project.package_json));
    std::size_t offset = manifest_path.size();
    for (const auto& [section, entries] : sections) {
        if (entries->empty()) continue;
        const std::size_t group_at = offset;
        offset += section.size();
        for (const auto& [name, version] : *entries) {
            const std::size_t raw_size = name.size() + 1 + version.size();
            // Made in place: a record built aside would be moved and then
            // destroyed.
            set.declared.emplace_back(texts.borrowed_slice(offset, name.size()), texts.unshared_slice(offset, raw_size),
                                      texts.borrowed_slice(offset + name.size() + 1, version.size()),
                                      std::vector<std::string>{}, std::nullopt,
                                      texts.borrowed_slice(group_at, section.size()),
                                      SourceRef{texts.borrowed_slice(0, manifest_path.size()), std::nullopt});
            offset += raw_size;
        }
    }
    // The sections come in the order of their names and each lists its keys
    // in order, so the declarations are mostly in order already.
    stable_sort_by_position(set.declared, [](const DeclaredDep& a, const DeclaredDep& b) {
        const auto by_group = a.group <=> b.group;
        return by_group != 0 ? by_group < 0 : a.name < b.name;
    });
    return set;
}

}  // namespace

std::vector<Evidence> build_evidence_list(const std::vector<std::string_view>& evidence,
                                          std::string_view manifest_path) {
    // The texts, the manifest's path first, are copied into one shared
    // allocation of which every path and detail is a slice: a technology may
    // list thousands of sources.
    const SharedText texts = SharedText::written(manifest_path.size() + total_size(evidence), [&](char* out) {
        write_texts(evidence, std::copy(manifest_path.begin(), manifest_path.end(), out));
    });
    std::size_t offset = manifest_path.size();
    return cut_evidence(texts, manifest_path.size(), offset, evidence);
}

bool node_project_makes_application(const NodeProjectRecord& project) {
    return makes_node_application(project.technologies, project.vite);
}

void merge_node_project(std::vector<Application>& applications, Application* joined,
                        const NodeProjectRecord& project) {
    const bool has_framework = has_node_framework(project.technologies);
    // A project without a framework of its own still describes the
    // application of its directory, but does not make one.
    const bool makes_application = node_project_makes_application(project);
    if (joined == nullptr) {
        if (!makes_application) return;
        Application created;
        created.application_dir = project.dir;
        created.name = project.package_json.name;
        joined = &applications.emplace_back(std::move(created));
    }
    Application& target = *joined;

    target.node = NodeInfo{project.package_json.engines_node, project.version_pins};
    const bool had_primary = has_primary_technology(target.technologies);
    if (project.package_json.name && (!target.name || (!had_primary && makes_application))) {
        target.name = project.package_json.name;
    }

    // The evidence of all the project's technologies is cut from one
    // allocation, the manifest's path first, as build_evidence_list does for
    // one technology.
    std::size_t total = project.manifest_path.size();
    for (const NodeTechnology& node : project.technologies) total += total_size(node.evidence);
    const SharedText texts = SharedText::written(total, [&](char* out) {
        out = std::copy(project.manifest_path.begin(), project.manifest_path.end(), out);
        for (const NodeTechnology& node : project.technologies) out = write_texts(node.evidence, out);
    });
    const std::size_t manifest_size = project.manifest_path.size();
    std::size_t offset = manifest_size;
    const NodeTechnology* inertia = nullptr;
    std::size_t inertia_at = 0;

    target.technologies.reserve(target.technologies.size() + project.technologies.size() + 1);
    for (const NodeTechnology& node : project.technologies) {
        // Inertia is published only as "cross-inertia", with its Python side.
        if (node.name == "inertia") {
            if (inertia == nullptr) {
                inertia = &node;
                inertia_at = offset;
            }
            offset += total_size(node.evidence);
            continue;
        }
        const bool primary = node.kind == NodeTechnologyKind::framework ||
                             (node.name == "vite" && project.vite.standalone && !has_framework && !had_primary);
        Technology technology = technology_from_node(node, primary ? TechnologyRole::primary : TechnologyRole::supporting);
        technology.evidence = cut_evidence(texts, manifest_size, offset, node.evidence);
        merge_technology(target.technologies, std::move(technology));
    }

    std::vector<Evidence> python_side = collect_cross_inertia_evidence(target.dependencies);
    if (!python_side.empty() && project.inertia.any) {
        Technology cross{"cross-inertia", TechnologyKind::integration, TechnologyRole::supporting, Confidence::high, {}};
        if (inertia != nullptr) cross.evidence = cut_evidence(texts, manifest_size, inertia_at, inertia->evidence);
        std::move(python_side.begin(), python_side.end(), std::back_inserter(cross.evidence));
        merge_technology(target.technologies, std::move(cross));
    }

    DependencySet dependencies = node_dependency_set(project);
    if (const auto build = project.package_json.scripts.find("build")) {
        target.build_scripts.push_back(make_build_script(std::string(*build), dependencies.package_manager,
                                                         dependencies.package_manager_version,
                                                         dependencies.manifests.front().path));
    }
    target.dependencies.push_back(std::move(dependencies));

    if (project.package_manager.candidates.size() > 1) {
        std::vector<std::string> names;
        for (const PackageManager manager : project.package_manager.candidates) names.emplace_back(spelling(manager));
        target.diagnostics.push_back(ambiguous_node_package_manager_diagnostic(project.dir, names));
    }
    finish_joined_application(target);
}

}  // namespace vossik
