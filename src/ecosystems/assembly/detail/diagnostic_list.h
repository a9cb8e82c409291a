// An application's diagnostics in the common order, each once.
#pragma once

#include <algorithm>
#include <vector>

#include "diagnostics/diagnostics.h"

namespace vossik::detail {

inline void order_and_dedup_diagnostics(std::vector<Diagnostic>& diagnostics) {
    std::stable_sort(diagnostics.begin(), diagnostics.end(), diagnostic_order_less);
    dedup_diagnostics(diagnostics);
}

}  // namespace vossik::detail
