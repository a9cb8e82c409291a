/*
 * Tests DirectoryIndex, a set of directories that answers which prefixes of a given directory are
 * members. Ancestry is counted by whole path components, and members are reported as prefix
 * lengths, with 0 standing for the root. `members_along` lists every member length from the root
 * down. `nearest_member_along` gives the longest such length, or nullopt when there is none. The
 * later tests load the index with a very deep path and with thousands of entries, and they also
 * check that a copy answers like the original.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fileset/directory_index.h"

namespace vossik {
namespace {

using Lengths = std::vector<std::size_t>;

TEST(DirectoryIndex, MembersAlongADirectoryFromTheRootDown) {
    DirectoryIndex index;
    EXPECT_TRUE(index.empty());
    // Inserting "" makes the root a member, which is reported as length 0 in every case below.
    for (const char* dir : {"a/b", "a/b/c/d", "a/bc", "x", ""}) index.insert(dir);
    EXPECT_FALSE(index.empty());
    struct Case {
        const char* directory;
        Lengths members;
    };
    // Each expected list holds the lengths of the member prefixes. For "a/b/c/d" these are root 0,
    // "a/b" 3 and "a/b/c/d" 7; "a/bc" does not count.
    const Case cases[] = {
        {"a/b/c/d", {0, 3, 7}},
        {"a/b/c", {0, 3}},
        {"a/bc/d", {0, 4}},  // "a/b" is a prefix of the text, not an ancestor
        {"a", {0}},
        {"", {0}},
        {".", {0}},
        {"y/a/b", {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.members_along(c.directory), c.members) << c.directory;
        // The nearest member is always the longest match, which is the last length in the
        // ascending list.
        EXPECT_EQ(index.nearest_member_along(c.directory), c.members.back()) << c.directory;
    }
}

TEST(DirectoryIndex, RootOnlyWhenInserted) {
    DirectoryIndex index;
    index.insert("a");
    // "a" is a member, so "a/b" reports length 1 and no 0, because the root was never inserted.
    EXPECT_EQ(index.members_along("a/b"), Lengths{1});
    EXPECT_EQ(index.members_along(""), Lengths{});
    EXPECT_EQ(index.nearest_member_along("b"), std::nullopt);
    // "." is accepted as another spelling of the root and adds length 0.
    index.insert(".");
    EXPECT_EQ(index.members_along("a/b"), (Lengths{0, 1}));
}

TEST(DirectoryIndex, ADirectoryOfManyThousandComponents) {
    std::string deep;
    // 50,000 "a/" components followed by "b", so `deep` is 100,001 characters long.
    for (int i = 0; i < 50'000; ++i) deep += "a/";
    deep += "b";
    DirectoryIndex index;
    index.insert("a/a");
    index.insert(deep);
    // "a/a" matches at length 3 because `deep` begins with "a/a/". No other "a/a/..." prefix was
    // inserted, so nothing appears between 3 and the full length.
    EXPECT_EQ(index.members_along(deep), (Lengths{3, deep.size()}));
    index.insert(deep);  // once is enough
    // The duplicate insert leaves a single entry, and a child of `deep` finds `deep` itself as its
    // nearest member.
    EXPECT_EQ(index.members_along(deep + "/c"), (Lengths{3, deep.size()}));
}

// The members live in one table that doubles as it fills: every member
// stays found across the growth, and a copy answers as the original does.
TEST(DirectoryIndex, ManyMembersSurviveGrowthAndCopy) {
    std::vector<std::string> dirs;
    // The names look like "d0/s", "d1/s" and so on, 5,000 of them. Each is inserted twice, so
    // duplicates are mixed in with the growth.
    for (int i = 0; i < 5'000; ++i) dirs.push_back("d" + std::to_string(i) + "/s");
    DirectoryIndex index;
    for (const std::string& dir : dirs) index.insert(dir);
    for (const std::string& dir : dirs) index.insert(dir);
    const DirectoryIndex copy = index;
    for (const std::string& dir : dirs) {
        // A child directory resolves to the member itself, at the member's full length.
        EXPECT_EQ(index.nearest_member_along(dir + "/x"), dir.size()) << dir;
        EXPECT_EQ(copy.nearest_member_along(dir), dir.size()) << dir;
        // Dropping the trailing "/s" leaves "dN", which was never inserted, and the root is not a
        // member either.
        EXPECT_EQ(index.nearest_member_along(dir.substr(0, dir.size() - 2)), std::nullopt) << dir;
    }
}

}  // namespace
}  // namespace vossik
