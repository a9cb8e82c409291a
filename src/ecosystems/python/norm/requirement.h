// Requirement texts and package names: every Python dependency declaration
// goes through here. Only the head of a requirement (name and extras) is
// understood; version specifiers and markers stay text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace vossik {

struct RequirementHead {
    std::string name;                 // normalised, never empty
    std::vector<std::string> extras;  // trimmed, empty ones dropped, as written
    std::string remainder;            // what follows name and extras, trimmed
};

// The name and extras of a requirement text, or nothing when the text is no
// package requirement (empty, a comment, an option line, a path, a name with
// characters other than ASCII letters, digits, "-", "." and "_").
[[nodiscard]] std::optional<RequirementHead> parse_requirement_head(std::string_view text);

// The canonical form under which names are compared: ASCII letters lowered,
// each run of "-", "_" and "." one "-", none at either end.
[[nodiscard]] std::string normalize_package_name(std::string_view name);

// One declaration from a requirement text; nothing when the head is rejected.
// The remainder splits at its first ";" into specifier and markers.
[[nodiscard]] std::optional<DeclaredDep> make_declared_dep(std::string_view text, std::string group,
                                                           std::string source_path);

}  // namespace vossik
