/*
 * Exercises the string-only path helpers: joining, parent and last component, shared prefix
 * length, whole-component name and containment tests, component walking and lexical normalisation.
 * Most tests are tables in which a failing row is named by streaming its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/repo_path.h"

namespace vossik {
namespace {

TEST(RepoPath, JoinParentAndBaseName) {
    struct Case {
        std::string_view dir, name, joined;
    };
    // An empty or "." directory adds no prefix and an empty name adds nothing, so "." joined with
    // "" is empty while "apps" joined with "" stays "apps".
    for (const Case c : {Case{"", "a.txt", "a.txt"}, Case{".", "a.txt", "a.txt"}, Case{"apps/web", "a.txt", "apps/web/a.txt"},
                         Case{"apps", "requirements/dev.txt", "apps/requirements/dev.txt"},
                         Case{"apps", "", "apps"}, Case{".", "", ""}}) {
        EXPECT_EQ(join_repository_path(c.dir, c.name), c.joined) << c.dir;
    }
    EXPECT_EQ(parent_path("a/b/c"), "a/b");
    EXPECT_EQ(parent_path("a"), "");
    EXPECT_EQ(parent_path(""), "");
    EXPECT_EQ(base_name("a/b/c.txt"), "c.txt");
    EXPECT_EQ(base_name("c.txt"), "c.txt");
    // A trailing slash leaves an empty last component rather than the one before it.
    EXPECT_EQ(base_name("a/"), "");
}

TEST(RepoPath, CommonPrefixFindsTheFirstDifferenceAtEveryOffset) {
    // Every length up to three words, differing at every offset, either way
    // round, and one text a prefix of the other.
    const std::string base = "packages/pkg0001/src/mod1/f.py";
    // Sizes run from 0 to the full length, so both the empty text and base itself are checked.
    for (std::size_t size = 0; size <= base.size(); ++size) {
        const std::string text = base.substr(0, size);
        EXPECT_EQ(common_prefix_length(text, text), size);
        EXPECT_EQ(common_prefix_length(text, base), size);
        EXPECT_EQ(common_prefix_length(base, text), size);
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = text;
            // XOR with 0x80 flips the top bit, so this byte always differs from the original and
            // the first mismatch is exactly at; with size 3 and at 1 the expected prefix length is
            // 1.
            other[at] = static_cast<char>(other[at] ^ 0x80);
            EXPECT_EQ(common_prefix_length(text, other), at) << size << " " << at;
            // Here the longer string is the first argument, checking that argument order does not
            // change the result.
            EXPECT_EQ(common_prefix_length(other + "tail", text), at) << size << " " << at;
        }
    }
    EXPECT_EQ(common_prefix_length("", ""), 0U);
}

TEST(RepoPath, IsNamedNeedsTheWholeLastComponent) {
    struct Case {
        std::string_view path, name;
        bool named;
    };
    for (const Case c : {Case{"package.json", "package.json", true}, Case{"a/b/package.json", "package.json", true},
                         Case{"a/xpackage.json", "package.json", false}, Case{"xpackage.json", "package.json", false},
                         Case{"package.json/a", "package.json", false}, Case{"json", "package.json", false},
                         Case{"a/package.jsoN", "package.json", false}}) {
        EXPECT_EQ(is_named(c.path, c.name), c.named) << c.path;
    }
}

TEST(RepoPath, LiesUnderNeedsAWholeComponent) {
    struct Case {
        std::string_view path, dir;
        bool under, within;
    };
    for (const Case c : {
             // under needs the path to sit a whole component below dir, within also accepts the
             // path equal to dir; neither accepts "apps2" for "apps", and an empty dir holds every
             // non-empty path.
             Case{"apps/api", "apps", true, true},
             Case{"apps", "apps", false, true},
             Case{"apps2", "apps", false, false},
             Case{"apps2/x", "apps", false, false},
             Case{"apps", "apps/api", false, false},
             Case{"a", "", true, true},
             Case{"", "", false, true},
             Case{"/srv/repo/x", "/srv/repo", true, true},
             Case{"/srv/repository", "/srv/repo", false, false},
             Case{"/x", "/", true, true},
             Case{"/", "/", false, true},
         }) {
        EXPECT_EQ(path_lies_under(c.path, c.dir), c.under) << c.path << " under " << c.dir;
        EXPECT_EQ(path_is_within(c.path, c.dir), c.within) << c.path << " within " << c.dir;
    }
}

TEST(RepoPath, ComponentsKeepEmptyOnesAndStopWhenAsked) {
    const auto components = [](std::string_view path) {
        std::vector<std::string> seen;
        EXPECT_TRUE(for_each_path_component(path, [&](std::string_view c) {
            seen.emplace_back(c);
            return true;
        }));
        return seen;
    };
    EXPECT_EQ(components(""), std::vector<std::string>{});
    EXPECT_EQ(components("a"), (std::vector<std::string>{"a"}));
    // Leading, doubled and trailing slashes each produce an empty component, giving four
    // components for "a//b/".
    EXPECT_EQ(components("a//b/"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(components("/a"), (std::vector<std::string>{"", "a"}));

    std::vector<std::string_view> visited;
    // The callback returning false stops the walk at "..", so "b" is never seen and the walk
    // itself reports false.
    EXPECT_FALSE(for_each_path_component("a/../b", [&](std::string_view c) {
        visited.push_back(c);
        return c != "..";
    }));
    EXPECT_EQ(visited, (std::vector<std::string_view>{"a", ".."}));
}

TEST(RepoPath, Normalisation) {
    struct Case {
        std::string_view path, normalized;
        bool climbs_out;
    };
    for (const Case c : {
             // ".." steps above the start are dropped and set climbs_out, so "../../x.txt" gives
             // "x.txt" with the flag set, while "a/.." cancels out without it.
             Case{"a/./b/../c.txt", "a/c.txt", false},
             Case{"../../x.txt", "x.txt", true},
             Case{"//a//b/", "a/b", false},
             Case{"..", "", true},
             Case{"a/..", "", false},
             Case{"a/../..", "", true},
             Case{".", "", false},
             Case{"", "", false},
         }) {
        const NormalizedPath result = normalize_path(c.path);
        EXPECT_EQ(result.path, c.normalized) << c.path;
        EXPECT_EQ(result.climbs_out, c.climbs_out) << c.path;
    }
}

}  // namespace
}  // namespace vossik
