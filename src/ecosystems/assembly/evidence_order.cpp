#include <algorithm>
#include <compare>
#include <utility>

#include "ecosystems/assembly/assembly.h"
#include "ecosystems/assembly/detail/positional_sort.h"

namespace vossik {

namespace {

// One three-way comparison per text: a tuple's `<` would compare each
// equal path twice. Inlined into the sorts: a call costs about as much as
// the comparison of two paths that differ early.
[[gnu::always_inline]] inline std::strong_ordering evidence_order(const Evidence& a, const Evidence& b) {
    if (const auto by_path = a.path <=> b.path; by_path != 0) return by_path;
    if (a.kind != b.kind) return a.kind <=> b.kind;
    return a.detail <=> b.detail;
}

bool same_evidence(const Evidence& kept, const Evidence& next) {
    return kept.kind == next.kind && kept.path == next.path && kept.detail == next.detail;
}

}  // namespace

void dedup_evidence(std::vector<Evidence>& evidence) {
    evidence.erase(std::unique(evidence.begin(), evidence.end(), same_evidence), evidence.end());
}

void order_and_dedup_evidence(std::vector<Evidence>& evidence) {
    stable_sort_by_position(evidence, [](const Evidence& a, const Evidence& b) { return evidence_order(a, b) < 0; });
    dedup_evidence(evidence);
}

std::vector<Evidence> ordered_technology_evidence(const std::vector<Technology>& technologies) {
    // The records are ordered through pointers and copied once, in order and
    // without repeats, rather than copied, moved into order and thinned.
    std::vector<const Evidence*> all;
    std::size_t count = 0;
    for (const Technology& technology : technologies) count += technology.evidence.size();
    all.reserve(count);
    for (const Technology& technology : technologies) {
        for (const Evidence& evidence : technology.evidence) all.push_back(&evidence);
    }
    const std::vector<std::size_t> order = stable_positions(all.size(), 1, [&](std::size_t a, std::size_t b) {
        return evidence_order(*all[a], *all[b]) < 0;
    });
    std::vector<Evidence> ordered;
    ordered.reserve(all.size());
    for (const std::size_t position : order) {
        const Evidence& next = *all[position];
        if (!ordered.empty() && same_evidence(ordered.back(), next)) continue;
        // Borrowed from the technology's record, which holds the references:
        // no atomic step to copy it or to drop it.
        ordered.emplace_back(next.kind, next.path.borrowed(), next.span, next.detail.borrowed());
    }
    return ordered;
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
