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
    return {EvidenceKind::marker_file, text.find_first_of("/.") == std::string_view::npos, 0};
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

// The published form of a Node technology: "solid-js" is "solid".
Technology technology_from_node(const NodeTechnology& node, TechnologyRole role, std::string_view manifest_path) {
    Technology technology;
    technology.name = node.name == "solid-js" ? "solid" : node.name;
    technology.kind = published_kind(node.kind);
    technology.role = role;
    technology.confidence = Confidence::high;
    technology.evidence = build_evidence_list(node.evidence, manifest_path);
    return technology;
}

DependencySet node_dependency_set(const NodeProjectRecord& project) {
    DependencySet set;
    set.ecosystem = Ecosystem::node;
    if (const auto& decided = project.package_manager.decided) {
        set.package_manager = decided->manager;
        set.package_manager_version = decided->version;
    }
    set.manifests = {{project.manifest_path, ManifestKind::package_json}};
    set.declared.reserve(declaration_count(project.package_json));
    for (const auto& [section, entries] : dependency_sections(project.package_json)) {
        for (const auto& [name, version] : *entries) {
            DeclaredDep dep;
            dep.name = name;
            dep.raw.reserve(name.size() + 1 + version.size());
            dep.raw.append(name).append("@").append(version);
            dep.specifier = version;
            dep.group = std::string(section);
            dep.source.path = project.manifest_path;
            set.declared.push_back(std::move(dep));
        }
    }
    // The sections come in the order of their names and each lists its keys
    // in order, so the declarations are mostly in order already.
    const auto by_group_and_name = [](const DeclaredDep& a, const DeclaredDep& b) {
        return std::tie(a.group, a.name) < std::tie(b.group, b.name);
    };
    stable_sort_by_position(set.declared, by_group_and_name);
    return set;
}

const NodeTechnology* find_node_technology(const std::vector<NodeTechnology>& technologies, std::string_view name) {
    const auto found = std::find_if(technologies.begin(), technologies.end(),
                                    [&](const NodeTechnology& technology) { return technology.name == name; });
    return found == technologies.end() ? nullptr : &*found;
}

bool has_node_framework(const NodeProjectRecord& project) {
    return std::any_of(project.technologies.begin(), project.technologies.end(),
                       [](const NodeTechnology& technology) { return technology.kind == NodeTechnologyKind::framework; });
}

}  // namespace

std::vector<Evidence> build_evidence_list(const std::vector<std::string_view>& evidence,
                                          std::string_view manifest_path) {
    // The texts, the manifest's path first, are copied into one shared
    // allocation of which every path and detail is a slice: a technology may
    // list thousands of sources.
    std::size_t total = manifest_path.size();
    for (const std::string_view text : evidence) total += text.size();
    const SharedText texts = SharedText::written(total, [&](char* out) {
        out = std::copy(manifest_path.begin(), manifest_path.end(), out);
        for (const std::string_view text : evidence) out = std::copy(text.begin(), text.end(), out);
    });

    // No slice leaves this function before the list is complete.
    std::vector<Evidence> built;
    built.reserve(evidence.size());
    std::size_t offset = manifest_path.size();
    for (const std::string_view text : evidence) {
        const EvidenceTarget target = evidence_target(text);
        SharedText detail = texts.unshared_slice(offset, text.size());
        SharedText path = target.at_manifest
                              ? texts.unshared_slice(0, manifest_path.size())
                              : texts.unshared_slice(offset + target.path_at, text.size() - target.path_at);
        offset += text.size();
        built.push_back(Evidence{target.kind, std::move(path), std::nullopt, std::move(detail)});
    }
    return built;
}

bool node_project_makes_application(const NodeProjectRecord& project) {
    return has_node_framework(project) || project.vite.standalone;
}

void merge_node_project(std::vector<Application>& applications, Application* joined,
                        const NodeProjectRecord& project) {
    const bool has_framework = has_node_framework(project);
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

    for (const NodeTechnology& node : project.technologies) {
        // Inertia is published only as "cross-inertia", with its Python side.
        if (node.name == "inertia") continue;
        const bool primary = node.kind == NodeTechnologyKind::framework ||
                             (node.name == "vite" && project.vite.standalone && !has_framework && !had_primary);
        merge_technology(target.technologies,
                         technology_from_node(node, primary ? TechnologyRole::primary : TechnologyRole::supporting,
                                              project.manifest_path));
    }

    std::vector<Evidence> python_side = collect_cross_inertia_evidence(target.dependencies);
    if (!python_side.empty() && project.inertia.any) {
        Technology cross{"cross-inertia", TechnologyKind::integration, TechnologyRole::supporting, Confidence::high, {}};
        if (const NodeTechnology* inertia = find_node_technology(project.technologies, "inertia")) {
            cross.evidence = build_evidence_list(inertia->evidence, project.manifest_path);
        }
        std::move(python_side.begin(), python_side.end(), std::back_inserter(cross.evidence));
        merge_technology(target.technologies, std::move(cross));
    }

    DependencySet dependencies = node_dependency_set(project);
    if (const auto build = project.package_json.scripts.find("build")) {
        target.build_scripts.push_back(make_build_script(std::string(*build), dependencies.package_manager,
                                                         dependencies.package_manager_version, project.manifest_path));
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
