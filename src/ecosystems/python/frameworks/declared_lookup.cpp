#include <algorithm>

#include "ecosystems/python/frameworks/frameworks.h"

namespace vossik {

std::span<const DeclaredDep> find_declared_dependencies(std::span<const DeclaredDep> declared,
                                                        std::string_view name) {
    // Two bisections bound the run, so a package with many declarations costs
    // no more than one with a single declaration.
    const auto by_name = [](const DeclaredDep& dep, std::string_view wanted) {
        return std::string_view(dep.name) < wanted;
    };
    const auto name_before = [](std::string_view wanted, const DeclaredDep& dep) {
        return wanted < std::string_view(dep.name);
    };
    const auto first = std::lower_bound(declared.begin(), declared.end(), name, by_name);
    const auto last = std::upper_bound(first, declared.end(), name, name_before);
    return {first, last};
}

}  // namespace vossik
