// The line-based subset of YAML that pnpm-workspace.yaml files need: the
// root key "packages" with a block or flow list of globs. Anything outside
// the subset is reported as a message, never guessed at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/workspace/text.h"

namespace vossik {

struct PnpmWorkspaceFile {
    // Decoded globs, sorted bytewise, without duplicates.
    std::vector<std::string> patterns;
    // One text per problem, in line order.
    std::vector<std::string> messages;
};

[[nodiscard]] PnpmWorkspaceFile parse_pnpm_workspace_yaml(std::string_view text);

// Decodes one list item (plain, single- or double-quoted scalar) into a glob.
[[nodiscard]] TextOrError parse_workspace_glob_scalar(std::string_view text);

}  // namespace vossik
