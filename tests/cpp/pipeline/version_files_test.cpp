/*
 * Tests how runtime version pins are read from .nvmrc, .node-version, .python-version and
 * .tool-versions over an inventory-mode FileSet. For each file name, the search starts at the scan
 * directory and goes up to the root, and the nearest holder decides. File text is split into
 * comment-free tokens, and tokens holding control characters are refused. When the inventory lists
 * a deciding file whose content has not arrived, the file is recorded as a request and no pins
 * come from further up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/version_files/version_files.h"

namespace vossik {
namespace {

// An inventory-mode set: each file is listed with its size; a content of
// nullopt means the caller has not sent it yet.
std::unique_ptr<FileSet> inventory(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
    auto set = std::make_unique<FileSet>();
    set->mode = FileSetMode::inventory;
    for (const auto& [path, content] : files) {
        // Each path is listed with its content size, or 0 when the content is absent. Only present
        // contents are stored, so a nullopt path is listed but unreadable.
        set->inventory.emplace(path, content ? content->size() : 0);
        if (content) set->contents.emplace(path, set->contents.keep(*content));
    }
    return set;
}

using Pins = std::vector<VersionPin>;

TEST(HoldersNearestFirst, OnlyTheDirectoryAndItsAncestorsEndingWithRoot) {
    auto files = inventory({{"apps/web/site/.nvmrc", "1"}, {"apps/.nvmrc", "1"}, {".nvmrc", "1"},
                            {"apps/webby/.nvmrc", "1"}, {"apps/web/site/deeper/.nvmrc", "1"},
                            {"apps/web/.nvmrc.bak", "1"}});
    using Views = std::vector<std::string_view>;
    // Only the directory and its ancestors count, so apps/webby and apps/web/site/deeper are
    // skipped. The match must be exact, so .nvmrc.bak is skipped too. "" names the root.
    EXPECT_EQ(holders_nearest_first(*files, "apps/web/site", ".nvmrc"), (Views{"apps/web/site", "apps", ""}));
    EXPECT_EQ(holders_nearest_first(*files, "apps/web", ".nvmrc"), (Views{"apps", ""}));
    // "." names the root, just as "" does.
    EXPECT_EQ(holders_nearest_first(*files, ".", ".nvmrc"), (Views{""}));
    EXPECT_EQ(holders_nearest_first(*files, "apps", ".node-version"), Views{});
}

// A "#" drops the rest of its line even inside a token, so "v20#x" yields "v20". Tokens split on
// ASCII and Unicode White_Space.
TEST(CommentStrippedTokens, SplitsLinesAndUnicodeWhiteSpaceAndDropsComments) {
    struct Case {
        std::string_view text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"3.12", {"3.12"}},
        {"3.12 3.11", {"3.12", "3.11"}},
        {"3.12\n3.11", {"3.12", "3.11"}},
        {"  20 \r\n\r\n18\r\n", {"20", "18"}},
        {"# use the LTS\n", {}},
        {"lts/iron # comment 1\n#2\n v20#x", {"lts/iron", "v20"}},
        {"a\tb\vc\fd\re", {"a", "b", "c", "d", "e"}},
        // NBSP, U+2003, U+3000, U+0085 separate; U+200B (not White_Space) does not.
        {"a\xc2\xa0" "b\xe2\x80\x83" "c\xe3\x80\x80" "d\xc2\x85" "e\xe2\x80\x8b" "f",
         {"a", "b", "c", "d", "e\xe2\x80\x8b" "f"}},
        {"caf\xc3\xa9 x", {"caf\xc3\xa9", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comment_stripped_tokens(c.text), c.tokens) << c.text;
    }
}

TEST(VersionFiles, NodePinsFromNearestFilesSortedBySource) {
    auto files = inventory({{"apps/web/.node-version", "20"},
                            {".nvmrc", "18.17.0\n"},
                            {".node-version", "16"},
                            {"apps/web/package.json", "{}"}});
    // Each file name is searched separately: apps/web/.node-version hides the root .node-version,
    // while .nvmrc comes from the root. Pins sort by source path, so ".nvmrc" comes before
    // "apps/web/.node-version".
    EXPECT_EQ(node_version_pins(*files, "apps/web"),
              (Pins{{".nvmrc", "18.17.0"}, {"apps/web/.node-version", "20"}}));
    EXPECT_EQ(node_version_pins(*files, "."), (Pins{{".node-version", "16"}, {".nvmrc", "18.17.0"}}));
    EXPECT_EQ(node_version_pins(*files, ""), node_version_pins(*files, "."));
}

TEST(VersionFiles, NearestFileDecidesEvenWhenItHasNoToken) {
    auto files = inventory({{"app/.nvmrc", "# use the LTS"}, {".nvmrc", "18"}});
    // The nearest .nvmrc holds only a comment, yet it still decides, so the root's 18 is hidden.
    EXPECT_EQ(node_version_pins(*files, "app"), Pins{});
    // "other" is not listed in the inventory, yet the search still rises to the root.
    EXPECT_EQ(node_version_pins(*files, "other"), (Pins{{".nvmrc", "18"}}));
}

TEST(VersionFiles, RepeatedTokensGiveOnePin) {
    auto files = inventory({{".python-version", "3.12 3.11\n3.12\n"}});
    // read_version_file_pins keeps every token in file order, repeats included.
    EXPECT_EQ(read_version_file_pins(*files, "", ".python-version"),
              (Pins{{".python-version", "3.12"}, {".python-version", "3.11"},
                    {".python-version", "3.12"}}));
    // python_version_pins sorts the tokens and removes duplicates: 3.12 3.11 3.12 becomes 3.11
    // then 3.12.
    EXPECT_EQ(python_version_pins(*files, ""),
              (Pins{{".python-version", "3.11"}, {".python-version", "3.12"}}));
}

TEST(VersionFiles, ToolVersionsGivesTheLinesOfTheAcceptedTools) {
    auto files = inventory({{"svc/.tool-versions",
                             "# runtimes\nnodejs 20.11.1 18.19.0\npython 3.12.1 # main\n"}});
    // The Node search accepts the nodejs tool name. The versions are sorted as strings, so 18.19.0
    // comes before 20.11.1.
    EXPECT_EQ(node_version_pins(*files, "svc"),
              (Pins{{"svc/.tool-versions", "18.19.0"}, {"svc/.tool-versions", "20.11.1"}}));
    EXPECT_EQ(python_version_pins(*files, "svc"), (Pins{{"svc/.tool-versions", "3.12.1"}}));
    // Line order, not sorted, before the callers sort.
    EXPECT_EQ(tool_versions_pins(*files, "svc", {"node", "nodejs"}),
              (Pins{{"svc/.tool-versions", "20.11.1"}, {"svc/.tool-versions", "18.19.0"}}));
}

TEST(VersionFiles, ToolVersionsSearchGoesUpPastFilesForOtherTools) {
    auto files = inventory({{"a/b/.tool-versions", "ruby 3.3.0\nNode 21\n"},
                            {"a/.tool-versions", "node 20\nnode 18\n"},
                            {".tool-versions", "node 16"}});
    // "Node" is not "node"; only the first matching line counts.
    EXPECT_EQ(node_version_pins(*files, "a/b"), (Pins{{"a/.tool-versions", "20"}}));
}

TEST(VersionFiles, MatchingToolLineWithoutVersionsEndsTheSearch) {
    auto files = inventory({{"a/.tool-versions", "python\n"}, {".tool-versions", "python 3.9"}});
    // A matching line with no versions still ends the search, so the root's python 3.9 is never
    // reached.
    EXPECT_EQ(python_version_pins(*files, "a"), Pins{});
}

TEST(VersionFiles, MissingContentRequestsItAndHidesFilesAbove) {
    auto files = inventory({{"web/.nvmrc", std::nullopt},
                            {"web/.tool-versions", std::nullopt},
                            {".nvmrc", "18"},
                            {".tool-versions", "node 16"}});
    // The nearest holders are listed but unread. They decide nothing yet, and they hide the root
    // files, so there are no pins.
    EXPECT_EQ(node_version_pins(*files, "web"), Pins{});
    EXPECT_TRUE(file_set_is_requested(*files, "web/.nvmrc"));
    EXPECT_TRUE(file_set_is_requested(*files, "web/.tool-versions"));
    // The root .nvmrc has content already, so it is not requested.
    EXPECT_FALSE(file_set_is_requested(*files, ".nvmrc"));
    std::vector<FileRequest> requests = file_set_requests(*files);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (FileRequest{"web/.nvmrc", FileRequestReason::runtime_metadata, 20}));
    EXPECT_EQ(requests[1], (FileRequest{"web/.tool-versions", FileRequestReason::runtime_metadata, 20}));
}

TEST(VersionFiles, TokensHoldingControlCharactersAreNoPins) {
    struct Case {
        std::string text;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {std::string("3.12\0\n", 6), {}},
        {"\x1b[31m3.12", {}},
        {"3.12 3.11\x7f", {"3.12"}},
        {"3.\xC2\x9B" "12 3.13", {"3.13"}},      // a C1 control
        {"3.12\xC2\x85" "3.11", {"3.11", "3.12"}},  // U+0085 is white space: two tokens
        {"caf\xC3\xA9", {"caf\xC3\xA9"}},         // other characters pass
    };
    for (const Case& c : cases) {
        auto files = inventory({{".python-version", c.text}});
        Pins expected;
        for (const std::string& value : c.values) expected.push_back({".python-version", value});
        // A token holding a control character is dropped whole: NUL, ESC, DEL or the C1 byte pair.
        // Other tokens in the same file survive.
        EXPECT_EQ(python_version_pins(*files, ""), expected) << c.text;
    }
    // A nearest file of refused tokens still hides the one above.
    auto files = inventory({{"app/.python-version", std::string("3.12\0", 5)}, {".python-version", "3.11"}});
    // The nearest file decides even when every token in it is refused.
    EXPECT_EQ(python_version_pins(*files, "app"), Pins{});
    auto tools = inventory({{".tool-versions", "python 3.12\x01 3.11\n"}});
    // In .tool-versions, a refused version is dropped, and the next one on the line is kept.
    EXPECT_EQ(python_version_pins(*tools, ""), (Pins{{".tool-versions", "3.11"}}));
}

TEST(VersionFiles, FilesOutsideTheInventoryAreNotRead) {
    // A content sent for a path the inventory does not list is ignored.
    auto files = inventory({});
    files->contents.emplace(".python-version", "3.12");
    // The content is stored without an inventory entry, so it is neither read nor requested.
    EXPECT_EQ(python_version_pins(*files, "."), Pins{});
    EXPECT_FALSE(file_set_is_requested(*files, ".python-version"));
}

}  // namespace
}  // namespace vossik
