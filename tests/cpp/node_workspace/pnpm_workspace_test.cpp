/*
 * Tests the pnpm workspace YAML reader and its scalar decoder. parse_pnpm_workspace_yaml takes a
 * file's text and returns sorted, unique patterns from the root packages key, plus messages with
 * physical line numbers in line order. parse_workspace_glob_scalar turns one plain, single- or
 * double-quoted scalar into glob text or an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/workspace/pnpm_workspace.h"

namespace {

using vossik::parse_pnpm_workspace_yaml;
using vossik::parse_workspace_glob_scalar;
using Texts = std::vector<std::string>;

struct FileCase {
    std::string_view name;
    std::string_view text;
    Texts patterns;
    Texts messages;
};

TEST(PnpmWorkspaceYaml, LinesOfTheSubset) {
    // An indented hyphen needs no blank, but an unindented one without a blank closes the block. A
    // duplicate key still adds its items. A flow list with any bad piece adds none of its items,
    // and only the first error is reported. Document markers, comments and CRLF endings are
    // skipped, and the key must start the line with its own colon.
    const std::vector<FileCase> cases = {
        {"empty", "", {}, {"missing root `packages` key"}},
        {"block list with comment",
         "packages:\n  - apps/*\n  - 'libs/*' # shared\n",
         {"apps/*", "libs/*"},
         {}},
        {"indented hyphen without blank", "packages:\n  -apps/*\n", {"apps/*"}, {}},
        {"unindented hyphen without blank closes the block", "packages:\n-apps/*\n  - b\n", {}, {}},
        {"unindented item directly under the key", "packages:\n- apps/*\n-\n",
         {"apps/*"}, {"line 3: workspace glob is empty"}},
        {"unindented item after another key is ignored", "packages:\nname: x\n- apps/*\n", {}, {}},
        {"duplicate key still adds its items",
         "packages:\n  - a\npackages:\n  - b\n",
         {"a", "b"},
         {"duplicate `packages` key at line 3"}},
        {"flow list with three kinds of scalar",
         "packages: [apps/*, 'libs/*', \"tools/\\u002a\"]\n",
         {"apps/*", "libs/*", "tools/*"},
         {}},
        {"flow list with a trailing comma adds nothing",
         "packages: [a, b,]\n",
         {},
         {"line 1: workspace glob is empty"}},
        {"flow list with an open quote", "packages: [a, 'b]\n", {}, {"line 1: unterminated quoted scalar"}},
        {"flow list: a bad piece before an open quote is the error",
         "packages: [[x], 'b]\n",
         {},
         {"line 1: unsupported YAML workspace glob construct"}},
        {"comment after the key opens the block", "packages: # members\n  - a\n", {"a"}, {}},
        {"flow list with a comma inside quotes", "packages: ['a,b', \"c\\\",d\"]\n", {"a,b", "c\",d"}, {}},
        {"plain word after the key",
         "packages: apps/*\n",
         {},
         {"line 1: only a YAML list is supported after `packages:`"}},
        {"non-item line inside the block",
         "packages:\n  - a\n  name: x\n  - b\n",
         {"a", "b"},
         {"line 3: expected a `- <workspace glob>` list item"}},
        {"indented line after a flow list is ignored", "packages: [a]\n  name: x\n", {"a"}, {}},
        {"indented line after an empty list is ignored", "packages: []\n  name: x\n", {}, {}},
        {"hyphen alone", "packages:\n  -\n", {}, {"line 2: workspace glob is empty"}},
        {"hash inside quotes is kept, glued hash cuts",
         "packages:\n  - \"a#b\"\n  - c#d\n  - 'e#'f\n",
         {"a#b", "c"},
         {"line 4: unterminated single-quoted workspace glob"}},
        {"CRLF lines and physical line numbers",
         "# comment\r\n\r\npackages:\r\n  - a\r\n  bad\r\n",
         {"a"},
         {"line 5: expected a `- <workspace glob>` list item"}},
        {"document markers are skipped everywhere",
         "---\npackages:\n  - a\n...\n---\n  - b\n",
         {"a", "b"},
         {}},
        {"patterns sorted without duplicates, messages in line order",
         "packages:\n  - z\n  - 'a'\n  - z\n  - [x]\n  - {y: 1}\n",
         {"a", "z"},
         {"line 5: unsupported YAML workspace glob construct",
          "line 6: unsupported YAML workspace glob construct"}},
        {"packages key needs its colon at the start", "  packages:\n- a\npackagesx: [a]\n", {},
         {"missing root `packages` key"}},
        {"last line without a feed", "packages: [a]", {"a"}, {}},
    };
    for (const auto& c : cases) {
        const auto file = parse_pnpm_workspace_yaml(c.text);
        // Both lists are compared whole, so order and duplicates matter.
        EXPECT_EQ(file.patterns, c.patterns) << c.name;
        EXPECT_EQ(file.messages, c.messages) << c.name;
    }
}

TEST(PnpmWorkspaceYaml, GlobScalars) {
    struct Case {
        std::string_view text;
        std::string_view glob;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"  apps/*,, ", "apps/*", ""},
        {"!apps/legacy", "!apps/legacy", ""},
        {"a*&|", "a*&|", ""},
        {"'it''s'", "it's", ""},
        {"'a'b'", "a'b", ""},
        {"''''", "'", ""},
        {"\"caf\\u00e9/*\"", "caf\xc3\xa9/*", ""},
        {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80", ""},
        {"", "", "workspace glob is empty"},
        {" , ", "", "workspace glob is empty"},
        {"''", "", "workspace glob is empty"},
        {"\"\"", "", "workspace glob is empty"},
        {"'", "", "unterminated single-quoted workspace glob"},
        {"'abc", "", "unterminated single-quoted workspace glob"},
        {"\"a\" b", "", "invalid double-quoted workspace glob: unexpected character after the string at line 1 column 5"},
        {"\"\\ud800\"", "", "invalid double-quoted workspace glob: unpaired surrogate in \\u escape at line 1 column 2"},
        {"\"abc", "", "invalid double-quoted workspace glob: unterminated string at line 1 column 1"},
        {"[a]", "", "unsupported YAML workspace glob construct"},
        {"{a}", "", "unsupported YAML workspace glob construct"},
        {"a\nb", "", "unsupported YAML workspace glob construct"},
    };
    for (const auto& c : cases) {
        const auto result = parse_workspace_glob_scalar(c.text);
        if (c.error.empty()) {
            EXPECT_FALSE(result.error) << c.text << ": " << result.error.value_or("");
            EXPECT_EQ(result.text, c.glob) << c.text;
        } else {
            // On an unexpected success the mismatch shows the decoded glob.
            EXPECT_EQ(result.error.value_or("<glob " + result.text + ">"), c.error) << c.text;
        }
    }
}

}  // namespace
