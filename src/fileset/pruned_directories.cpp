/*
 * Decides by name whether a directory is pruned everywhere or only when marked; a name in neither
 * list is never pruned by these checks.
 */
#include "fileset/pruned_directories.h"

#include <algorithm>

namespace vossik {

namespace {

constexpr std::array<std::string_view, 13> kAlwaysPruned{
    ".git",        ".hg",         "venv",          ".venv",        ".tox",          ".nox",         ".eggs",
    "__pycache__", ".mypy_cache", ".ruff_cache",   ".pytest_cache", "node_modules", "site-packages",
};

}  // namespace

bool is_always_pruned_directory(std::string_view name) {
    // The suffix test alone prunes names like "pkg.egg-info", and ".egg-info" itself also matches.
    return name.ends_with(".egg-info") ||
           std::find(kAlwaysPruned.begin(), kAlwaysPruned.end(), name) != kAlwaysPruned.end();
}

bool is_pruned_when_marked(std::string_view name) { return name == "env" || name == "build" || name == "dist"; }

}  // namespace vossik
