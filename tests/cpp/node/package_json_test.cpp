/*
 * Tests read_package_json, which turns one manifest text into a PackageJson record and appends
 * problems, tagged with the manifest path, to the caller's list, and also tests TextMap, the
 * sorted text map the record's dependency and script tables are compared as. The reader cases
 * cover text that is not a JSON object, faulty fields skipped while reading goes on, and each
 * shape the workspaces value can take. The map cases cover lookups on sorted keys, growth past
 * reserved room, copies and moves, texts of many lengths, and maps sharing one reserved block.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_json.h"

namespace {

using vossik::NodeProblem;
using vossik::PackageJson;
using vossik::read_package_json;
using Map = vossik::TextMap;
using Texts = std::vector<std::string>;

// Drops the paths so a case compares messages alone; order is kept because the reader's problem
// order is under test.
Texts messages_of(const std::vector<NodeProblem>& problems) {
    Texts messages;
    for (const auto& problem : problems) messages.push_back(problem.message);
    return messages;
}

// The record for unusable text: not valid, no workspaces declared, every optional field unset and
// every table empty.
void expect_empty_record(const PackageJson& record) {
    EXPECT_FALSE(record.valid);
    EXPECT_FALSE(record.declares_workspaces);
    EXPECT_FALSE(record.name || record.package_manager || record.engines_node);
    EXPECT_TRUE(record.dependencies.empty() && record.dev_dependencies.empty() &&
                record.optional_dependencies.empty() && record.scripts.empty() &&
                record.workspace_patterns.empty());
}

TEST(PackageJson, UnusableTextGivesTheEmptyRecordAndOneProblem) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"", "invalid JSON: unexpected end of input at line 1 column 1"},
        {"{\n  \"name\": \"x\",\n}", "invalid JSON: expected a string key at line 3 column 1"},
        {"{\"name\": \"x\"} // note", "invalid JSON: unexpected character after the value at line 1 column 15"},
        {"[{\"name\": \"x\"}]", "package.json root must be an object"},
        {"null", "package.json root must be an object"},
    };
    for (const auto& c : cases) {
        std::vector<NodeProblem> problems;
        const PackageJson record = read_package_json(c.text, "apps/web/package.json", problems);
        expect_empty_record(record);
        ASSERT_EQ(problems.size(), 1u) << c.text;
        // Exactly one problem per case, tagged with the path passed in.
        EXPECT_EQ(problems[0], (NodeProblem{"apps/web/package.json", std::string(c.message)}));
    }
}

TEST(PackageJson, ReadsEveryFieldOfAWellFormedManifest) {
    const std::string text = R"({
      "name": "web", "private": true, "version": "1.0.0",
      "packageManager": " pnpm@9.1.0 ",
      "engines": {"node": ">=20", "npm": "10"},
      "dependencies": {"react": "^18.2.0", "@scope/pkg": "workspace:*"},
      "devDependencies": {"typescript": "5.4.0"},
      "optionalDependencies": {"fsevents": "2"},
      "scripts": {"build": "vite build", "dev": "vite", "build": "next build"},
      "workspaces": ["packages/*"]
    })";
    std::vector<NodeProblem> problems;
    const PackageJson record = read_package_json(text, "package.json", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.name, "web");
    // The packageManager text is kept as written, its spaces included, not trimmed.
    EXPECT_EQ(record.package_manager, " pnpm@9.1.0 ");
    EXPECT_EQ(record.engines_node, ">=20");
    // Tables come back sorted by key: '@' (0x40) sorts before 'r'. The npm engine and the private
    // and version fields leave no trace in the record.
    EXPECT_EQ(record.dependencies, (Map{{"@scope/pkg", "workspace:*"}, {"react", "^18.2.0"}}));
    EXPECT_EQ(record.dev_dependencies, (Map{{"typescript", "5.4.0"}}));
    EXPECT_EQ(record.optional_dependencies, (Map{{"fsevents", "2"}}));
    // Of the two "build" scripts the later one, "next build", is kept, unlike a TextMap built from
    // a list, which keeps the first.
    EXPECT_EQ(record.scripts, (Map{{"build", "next build"}, {"dev", "vite"}}));
    EXPECT_TRUE(record.declares_workspaces);
    EXPECT_EQ(record.workspace_patterns, (Texts{"packages/*"}));
}

TEST(PackageJson, FieldFaultsAreReportedInReadingOrderAndReadingGoesOn) {
    const std::string text = R"({
      "scripts": {"z": 1, "a": null, "ok": "x"},
      "name": null,
      "packageManager": 7,
      "engines": {"node": 20},
      "dependencies": null,
      "devDependencies": ["a"],
      "optionalDependencies": {"b": "1", "a": false}
    })";
    std::vector<NodeProblem> problems;
    const PackageJson record = read_package_json(text, "pkg/package.json", problems);
    // Field faults leave the record valid; only the faulty field or entry is dropped, so
    // optionalDependencies keeps "b" and scripts keep "ok".
    EXPECT_TRUE(record.valid);
    EXPECT_FALSE(record.name);
    EXPECT_FALSE(record.package_manager);
    EXPECT_FALSE(record.engines_node);
    EXPECT_TRUE(record.dependencies.empty());
    EXPECT_EQ(record.optional_dependencies, (Map{{"b", "1"}}));
    EXPECT_EQ(record.scripts, (Map{{"ok", "x"}}));
    EXPECT_FALSE(record.declares_workspaces);
    // Problems follow a fixed order of fields, not the text's: scripts come first in the text yet
    // are reported last, and within one object keys are reported sorted, a before z. A null name
    // gives no problem at all.
    EXPECT_EQ(messages_of(problems), (Texts{
                                         "`packageManager` must be a string",
                                         "`engines.node` must be a string",
                                         "`dependencies` must be an object",
                                         "`devDependencies` must be an object",
                                         "`optionalDependencies.a` must be a string",
                                         "`scripts.a` must be a string",
                                         "`scripts.z` must be a string",
                                     }));
    for (const auto& problem : problems) EXPECT_EQ(problem.path, "pkg/package.json");
}

TEST(PackageJson, WorkspacePatternsByShapeOfTheValue) {
    struct Case {
        std::string_view workspaces;
        Texts patterns;
        Texts messages;
    };
    const std::vector<Case> cases = {
        {R"(["b", "  a\t", "b", ""])", {"a", "b"}, {"`workspaces` pattern at index 3 is empty"}},
        {R"(["\u3000x\u00a0", " \u2003 "])", {"x"}, {"`workspaces` pattern at index 1 is empty"}},
        {R"({"packages": ["apps/*", 3], "nohoist": []})",
         {"apps/*"},
         {"`workspaces` pattern at index 1 must be a string"}},
        {R"({"nohoist": ["x"]})", {}, {"`workspaces` object must contain a `packages` array"}},
        {R"({"packages": "apps/*"})", {}, {"`workspaces.packages` must be an array"}},
        {"null", {}, {"`workspaces` must be an array or an object with `packages`"}},
        {R"("apps/*")", {}, {"`workspaces` must be an array or an object with `packages`"}},
        {"[]", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<NodeProblem> problems;
        const std::string text = "{\"workspaces\": " + std::string(c.workspaces) + "}";
        const PackageJson record = read_package_json(text, "package.json", problems);
        EXPECT_TRUE(record.valid) << c.workspaces;
        // Any "workspaces" key, even null or of a wrong shape, marks the manifest as declaring
        // workspaces and leaves it valid.
        EXPECT_TRUE(record.declares_workspaces) << c.workspaces;
        EXPECT_EQ(record.workspace_patterns, c.patterns) << c.workspaces;
        EXPECT_EQ(messages_of(problems), c.messages) << c.workspaces;
    }
}

TEST(NodeProblems, MessagesBecomeProblemsInOrder) {
    std::vector<vossik::NodeProblem> problems = {{"a", "first"}};
    // Appended after the problems already there, each tagged with the given path, in the order
    // given (z before y, not sorted).
    vossik::messages_to_problems({"z", "y"}, "pnpm-workspace.yaml", problems);
    EXPECT_EQ(problems, (std::vector<vossik::NodeProblem>{
                            {"a", "first"}, {"pnpm-workspace.yaml", "z"}, {"pnpm-workspace.yaml", "y"}}));
}

}  // namespace

namespace {

// Lookups search the sorted keys: a key that is a prefix of another, or lies
// between two, is not found; a list in any order is sorted and keeps the
// first of a repeated key.
TEST(TextMap, FindsExactKeysOfAnyListedOrder) {
    // Five entries listed, four kept: the later "build" is dropped because the first one listed
    // wins, and the empty text is a key like any other.
    const Map map{{"build:prod", "y"}, {"build", "next build"}, {"Build", "x"}, {"build", "later"}, {"", "empty"}};
    EXPECT_EQ(map.size(), 4U);
    EXPECT_EQ(map.find("build"), "next build");
    EXPECT_EQ(map.find("Build"), "x");
    EXPECT_EQ(map.find(""), "empty");
    EXPECT_EQ(map.find("build:prod"), "y");
    // "build:" is a prefix of "build:prod" and sorts between "build" and it, yet is not found.
    EXPECT_EQ(map.find("build:"), std::nullopt);
    EXPECT_EQ(map.find("c"), std::nullopt);
    EXPECT_EQ(Map{}.find(""), std::nullopt);
    Texts listed;
    for (const auto& [key, value] : map) listed.push_back(std::string(key) + "=" + std::string(value));
    // Iteration is in bytewise key order: the empty key first, then "Build", since 'B' (0x42) is
    // below 'b' (0x62), then "build" before "build:prod".
    EXPECT_EQ(listed, (Texts{"=empty", "Build=x", "build=next build", "build:prod=y"}));
    EXPECT_EQ(map, (Map{{"", "empty"}, {"Build", "x"}, {"build", "next build"}, {"build:prod", "y"}}));
    EXPECT_FALSE(map == (Map{{"", "empty"}, {"Build", "x"}, {"build", "next build"}}));
}

}  // namespace

namespace {

// Appending past what was reserved moves the entries and texts to a larger
// block; copies are independent and a map moved from is empty.
TEST(TextMap, GrowsCopiesAndMovesWithItsTexts) {
    Map map;
    // Room is reserved for far fewer than the 100 entries appended, so the map must move to larger
    // blocks several times; each lookup afterwards checks that nothing was lost in the moves.
    map.reserve(1, 3);
    std::vector<std::string> keys;
    // Keys are padded to three digits ("k007", "k042") so their bytewise order matches the order
    // of appending.
    for (int i = 0; i < 100; ++i) keys.push_back("k" + std::string(3 - std::to_string(i).size(), '0') + std::to_string(i));
    for (const std::string& key : keys) map.append(key, key + "-value");
    ASSERT_EQ(map.size(), 100U);
    for (const std::string& key : keys) EXPECT_EQ(map.find(key), key + "-value");

    Map copy = map;
    // The moved-from map is empty and finds nothing; the copy stays equal to the moved-to map, and
    // later assignments to either leave the other alone.
    Map moved = std::move(map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("k000"), std::nullopt);
    EXPECT_EQ(copy, moved);
    moved = Map{{"a", "1"}};
    EXPECT_EQ(copy.find("k099"), "k099-value");
    copy = moved;
    EXPECT_EQ(copy, (Map{{"a", "1"}}));
    EXPECT_EQ(moved.find("a"), "1");
}

// Short texts are copied in words that overlap: every length on either side
// of each word size keeps its bytes, and its neighbours'.
TEST(TextMap, TextsOfEveryLengthKeepTheirBytes) {
    Map map;
    std::vector<std::string> values;
    // Values of lengths 0 to 40; each key starts with two letters made from the length ("Aa" for
    // 0, "Bo" for 40), so keys are distinct and sort in length order, and each value's letters are
    // shifted by its length so neighbours differ.
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string value;
        for (std::size_t i = 0; i < size; ++i) value.push_back(static_cast<char>('a' + (size + i) % 26));
        values.push_back(value);
        map.append(std::string(1, static_cast<char>('A' + size / 26)) + static_cast<char>('a' + size % 26) + value,
                   value);
    }
    std::size_t size = 0;
    for (const auto& [key, value] : map) {
        // Stripping the two-letter prefix must give the value back, so both key and value bytes
        // are checked at every length.
        EXPECT_EQ(key.substr(2), values[size]) << size;
        EXPECT_EQ(value, values[size]) << size;
        ++size;
    }
    EXPECT_EQ(size, values.size());
}

// Maps reserved together each keep to their own part of the shared block:
// filling one to its room, or past it, leaves the others intact, and each
// outlives the others.
TEST(TextMap, MapsReservedTogetherKeepApart) {
    Map first;
    Map second;
    Map unused;
    Map third;
    // Each room matches what its map is then given: {2, 4} fits first's two entries whose keys and
    // values total four bytes, {1, 5} fits "key" and "vv", and {1, 3} fits "x" and "yy"; unused
    // reserves nothing.
    const Map::Reservation reservations[] = {
        {&first, {2, 4}}, {&second, {1, 5}}, {&unused, {0, 0}}, {&third, {1, 3}}};
    Map::reserve_together(reservations);
    first.append("a", "1");
    second.append("key", "vv");
    third.append("x", "yy");
    first.append("b", "2");
    // Past the room reserved: this map moves to a block of its own.
    second.append("lem", "on");
    // Resetting third must not disturb the others: first and second still read back whole
    // afterwards.
    third = Map{};
    EXPECT_EQ(first, (Map{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(second, (Map{{"key", "vv"}, {"lem", "on"}}));
    EXPECT_TRUE(unused.empty());
    EXPECT_EQ(unused.find(""), std::nullopt);
    // Moving first out and reassigning it leaves kept readable, beside second, after the shared
    // block's other users have changed.
    const Map kept = std::move(first);
    first = Map{{"c", "3"}};
    EXPECT_EQ(kept.find("b"), "2");
    EXPECT_EQ(second.find("key"), "vv");
}

}  // namespace
