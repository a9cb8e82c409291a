// The one level of re-export that a package's __init__.py may add: `from
// .server import app` makes the package offer the application object that
// server.py binds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/frameworks/fastapi/module_facts.h"

namespace vossik {
struct FileSet;
}

namespace vossik::detail {

struct Reexport {
    std::string bound_name;   // the name the package offers the object under
    std::string target_path;  // the module that binds it
};

// The first from-import of the __init__.py at `relative_path` (relative to
// `app_dir`) that imports an application object of a module within the
// package: relative imports, and absolute ones inside the package's own
// top-level package. With `bound_name`, only imports binding that name count.
// Targets are marked wanted before they are read, so that in inventory mode
// a missing content is asked for; their syntax problems are not reported.
[[nodiscard]] std::optional<Reexport> find_reexported_app(FileSet& files, std::string_view app_dir,
                                                          std::string_view relative_path, const ModuleFacts& facts,
                                                          std::optional<std::string_view> bound_name = std::nullopt);

// Whether `names` lists `name`.
[[nodiscard]] bool lists_name(const std::vector<std::string>& names, std::string_view name);

// "a.b" as the path "a/b".
[[nodiscard]] std::string dotted_to_path(std::string_view dotted);

}  // namespace vossik::detail
