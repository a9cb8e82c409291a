/*
 * Keeps an application's technology and dependency lists in shape. It merges a technology into an
 * existing entry with the same name and kind, and orders technologies by role, kind and name. It
 * orders dependency sets by ecosystem and package manager, and drops applications that have no
 * primary technology.
 */
#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "ecosystems/assembly/assembly.h"
#include "ecosystems/assembly/detail/positional_sort.h"

namespace vossik {

void merge_technology(std::vector<Technology>& technologies, Technology technology) {
    const auto same = std::find_if(technologies.begin(), technologies.end(), [&](const Technology& existing) {
        return existing.name == technology.name && existing.kind == technology.kind;
    });
    // An unseen (name, kind) pair is appended as given. Otherwise the existing entry absorbs the
    // new one.
    if (same == technologies.end()) {
        technologies.push_back(std::move(technology));
        return;
    }
    // A role can only be raised to primary, never lowered, and the incoming confidence is
    // discarded in favour of the existing one.
    if (technology.role == TechnologyRole::primary) same->role = TechnologyRole::primary;
    same->evidence.insert(same->evidence.end(), std::make_move_iterator(technology.evidence.begin()),
                          std::make_move_iterator(technology.evidence.end()));
    // Both entries' evidence is pooled and then passed to order_and_dedup_evidence, so merging the
    // same technology twice does not just double its list.
    order_and_dedup_evidence(same->evidence);
}

void sort_technologies(std::vector<Technology>& technologies) {
    stable_sort_by_position(technologies, [](const Technology& a, const Technology& b) {
        return std::tie(a.role, a.kind, a.name) < std::tie(b.role, b.kind, b.name);
    });
}

void sort_dependency_sets(std::vector<DependencySet>& dependencies) {
    // std::optional orders an absent value before any present one.
    stable_sort_by_position(dependencies, [](const DependencySet& a, const DependencySet& b) {
        return std::tie(a.ecosystem, a.package_manager) < std::tie(b.ecosystem, b.package_manager);
    });
}

// Names are returned in the list's current order and keep any duplicates.
std::vector<std::string> collect_primary_names(const std::vector<Technology>& technologies) {
    std::vector<std::string> names;
    for (const Technology& technology : technologies) {
        if (technology.role == TechnologyRole::primary) names.push_back(technology.name);
    }
    return names;
}

bool has_primary_technology(const std::vector<Technology>& technologies) {
    return std::any_of(technologies.begin(), technologies.end(),
                       [](const Technology& technology) { return technology.role == TechnologyRole::primary; });
}

void retain_with_primary(std::vector<Application>& applications) {
    // Any application with no primary technology is removed in place, and the remaining
    // applications keep their order.
    std::erase_if(applications,
                  [](const Application& application) { return !has_primary_technology(application.technologies); });
}

}  // namespace vossik
