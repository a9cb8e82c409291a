#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fileset/path_map.h"

namespace vossik {
namespace {

// Copied paths are packed into shared storage: every view must survive the
// copies made after it (past the end of one block of storage and with a path
// longer than a block) and a move of the map.
TEST(PathMap, CopiedPathsStayValid) {
    PathMap<int> map;
    std::vector<std::string> expected;
    for (int i = 0; i < 20'000; ++i) expected.push_back("packages/pkg" + std::to_string(i) + "/src/module.py");
    expected.push_back(std::string(100'000, 'x'));
    expected.push_back("");
    for (std::size_t i = 0; i < expected.size(); ++i) map.append(expected[i], static_cast<int>(i));
    map.restore_order();

    const PathMap<int> moved = std::move(map);
    ASSERT_EQ(moved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto found = moved.find(expected[i]);
        ASSERT_NE(found, moved.end()) << i;
        EXPECT_EQ(found->path, expected[i]);
        EXPECT_EQ(found->value, static_cast<int>(i));
    }
}

}  // namespace
}  // namespace vossik
