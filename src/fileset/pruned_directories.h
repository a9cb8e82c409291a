// Directories that neither the walk of `scan` nor the inventory of `analyze`
// looks into: version-control, tool-cache, dependency and virtual-environment
// directories.
#pragma once

#include <array>
#include <string_view>

namespace vossik {

// Names pruned wherever they occur (compared exactly), and every name ending
// in ".egg-info".
bool is_always_pruned_directory(std::string_view name);

// "env", "build" and "dist" are pruned only when one of the marker files
// below exists inside them (tested in this order).
bool is_pruned_when_marked(std::string_view name);
inline constexpr std::array<std::string_view, 3> kPruneMarkerFiles{"pyvenv.cfg", "bin/activate", "PKG-INFO"};

}  // namespace vossik
