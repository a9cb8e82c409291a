// The one way the dependency readers add a declaration: a text that is no
// package requirement adds nothing, and every declaration passes the run's
// budget.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/sources/dependency_sources.h"
#include "model/records.h"

namespace vossik::detail {

// Names `source` among the budget's cuts with `reason`, unless the last cut
// already names it for that reason.
void note_cut(DeclarationBudget& budget, std::string_view source, std::string reason);

// Names `source` among the cuts for the spent declaration budget.
void note_budget_spent(DeclarationBudget& budget, std::string_view source);

// The message of a cut by the [dependency-groups] step bound.
[[nodiscard]] std::string dependency_group_steps_message();

void declare(std::vector<DeclaredDep>& out, DeclarationBudget& budget, std::string_view text, std::string group,
             std::string_view source_path);

}  // namespace vossik::detail
