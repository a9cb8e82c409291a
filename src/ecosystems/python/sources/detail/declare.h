// The one way the dependency readers add a declaration: a text that is no
// package requirement adds nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/norm/requirement.h"
#include "model/records.h"

namespace vossik::detail {

inline void declare(std::vector<DeclaredDep>& out, std::string_view text, std::string group,
                    std::string_view source_path) {
    if (auto dep = make_declared_dep(text, std::move(group), std::string(source_path))) out.push_back(std::move(*dep));
}

}  // namespace vossik::detail
