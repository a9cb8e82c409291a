#include <algorithm>
#include <tuple>
#include <utility>

#include "ecosystems/assembly/assembly.h"
#include "ecosystems/assembly/detail/positional_sort.h"

namespace vossik {

bool evidence_order_less(const Evidence& a, const Evidence& b) {
    return std::tie(a.path, a.kind, a.detail) < std::tie(b.path, b.kind, b.detail);
}

void dedup_evidence(std::vector<Evidence>& evidence) {
    const auto same = [](const Evidence& kept, const Evidence& next) {
        return kept.kind == next.kind && kept.path == next.path && kept.detail == next.detail;
    };
    evidence.erase(std::unique(evidence.begin(), evidence.end(), same), evidence.end());
}

void order_and_dedup_evidence(std::vector<Evidence>& evidence) {
    stable_sort_by_position(evidence, evidence_order_less);
    dedup_evidence(evidence);
}

std::vector<Evidence> collect_cross_inertia_evidence(const std::vector<DependencySet>& dependencies) {
    std::vector<Evidence> found;
    for (const DependencySet& set : dependencies) {
        if (set.ecosystem != Ecosystem::python) continue;
        for (const DeclaredDep& dep : set.declared) {
            if (dep.name != "cross-inertia") continue;
            Evidence evidence = evidence_from_declared_dep(dep);
            evidence.span = dep.source.span;
            found.push_back(std::move(evidence));
        }
    }
    return found;
}

}  // namespace vossik
