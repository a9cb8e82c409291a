/*
 * Records budget cuts and adds declarations while the run's count lasts. note_cut skips a cut that
 * repeats the last one recorded, so a source hit many times in a row is named once. declare
 * charges one declaration per accepted text, and charge_declaration_text charges a file's bytes
 * before it is parsed.
 */
#include "ecosystems/python/sources/detail/declare.h"

#include <utility>

#include "ecosystems/python/norm/requirement.h"

namespace vossik {

namespace detail {

void note_cut(DeclarationBudget& budget, std::string_view source, std::string reason) {
    if (!budget.cuts.empty() && budget.cuts.back().path == source && budget.cuts.back().message == reason) return;
    budget.cuts.push_back(FileProblem{std::string(source), std::move(reason)});
}

void note_budget_spent(DeclarationBudget& budget, std::string_view source) {
    note_cut(budget, source,
             "dependency declarations past the budget of one call (" + std::to_string(kMaxDeclarationsPerRun) +
                 " declarations, " + std::to_string(kMaxDeclarationBytesPerRun) +
                 " bytes of requirements, Pipfile and inline script text) were dropped");
}

std::string dependency_group_steps_message() {
    return "[dependency-groups] expansion stopped after " + std::to_string(kMaxDependencyGroupSteps) +
           " steps; the rest of its groups were dropped";
}

void declare(std::vector<DeclaredDep>& out, DeclarationBudget& budget, std::string_view text, std::string group,
             std::string_view source_path) {
    // Once the count is spent, every further text names its source again, and note_cut keeps
    // consecutive repeats to one entry.
    if (budget.declarations_left == 0) {
        note_budget_spent(budget, source_path);
        return;
    }
    if (auto dep = make_declared_dep(text, std::move(group), std::string(source_path))) {
        out.push_back(std::move(*dep));
        // Texts that make_declared_dep rejects cost nothing.
        --budget.declarations_left;
    }
}

}  // namespace detail

bool charge_declaration_text(DeclarationBudget& budget, std::string_view source, std::uint64_t bytes) {
    // Text whose size equals the bytes left still fits and leaves zero.
    if (budget.declarations_left == 0 || bytes > budget.bytes_left) {
        detail::note_budget_spent(budget, source);
        return false;
    }
    budget.bytes_left -= bytes;
    return true;
}

}  // namespace vossik
