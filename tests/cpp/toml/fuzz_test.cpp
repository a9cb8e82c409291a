// Bounded mutation fuzzing and hostile shapes: the reader must answer every
// input with a tree whose ranges lie inside the text, or with an error
// positioned inside it; it must never crash or recurse without bound.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conformance.h"
#include "mutator.h"
#include "toml/toml.h"

namespace {

using vossik::toml::parse;
using vossik::toml::Value;

// Seeds are every .toml file in the suite's 1.1 list, valid and invalid alike, plus a small
// pyproject-shaped document, so the list is never empty.
std::vector<std::string> suite_seeds() {
    std::vector<std::string> seeds;
    // Without the suite, only the document below seeds the mutations.
    if (const auto suite = vossik::testing::conformance_suite("toml")) {
        std::ifstream list(*suite / "files-toml-1.1.0");
        for (std::string line; std::getline(list, line);) {
            if (!line.ends_with(".toml")) continue;
            std::ifstream in(*suite / line, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            seeds.push_back(s.str());
        }
    }
    seeds.push_back("[project]\nname = \"x\"\ndependencies = [\"a>=1\", 'b']\n[tool.uv.workspace]\nmembers = [\"p/*\"]\n");
    return seeds;
}

// Every value's range lies within the text, checked without recursion.
bool ranges_inside(const Value& root, std::size_t size) {
    std::vector<const Value*> stack{&root};
    while (!stack.empty()) {
        const Value* v = stack.back();
        stack.pop_back();
        if (v->range.begin > v->range.end || v->range.end > size) return false;
        for (const Value& e : v->array) stack.push_back(&e);
        for (const auto& e : v->table) {
            if (e.key_range.end > size) return false;
            stack.push_back(&e.value);
        }
    }
    return true;
}

// Mutator seed 7 and 40000 rounds make the run reproducible, and the failing text is printed; for
// an error only its begin is bounded, and it may equal the size for an error at the end of input.
TEST(TomlFuzz, MutatedDocumentsGiveATreeOrAPositionedError) {
    const auto seeds = suite_seeds();
    ASSERT_FALSE(seeds.empty());
    vossik::toml::testing::Mutator mutator(7);
    for (int i = 0; i < 40000; ++i) {
        const std::string& seed = seeds[static_cast<std::size_t>(mutator.pick(static_cast<int>(seeds.size())))];
        const std::string text = mutator.mutate(seed, seeds);
        const auto result = parse(text);
        if (result.ok()) {
            ASSERT_TRUE(ranges_inside(*result.document, text.size())) << text;
        } else {
            ASSERT_LE(result.error.range.begin, text.size()) << text;
            ASSERT_FALSE(result.error.message.empty()) << text;
        }
    }
}

// Each shape nests or chains 200000 levels, far past the nesting limit, and must come back as an
// error rather than exhaust the stack; the last is an unterminated multi-line string full of
// quotes.
TEST(TomlFuzz, HostileShapesAreRejectedCleanly) {
    constexpr std::size_t n = 200000;
    std::string dotted = "a";
    for (std::size_t i = 0; i < n; ++i) dotted += ".a";
    std::string inline_tables = "a = ";
    for (std::size_t i = 0; i < n; ++i) inline_tables += "{b=";
    const std::string cases[] = {
        std::string(n, '['),
        "a = " + std::string(n, '['),
        inline_tables,
        dotted + " = 1\n",
        "[" + dotted + "]\n",
        "a = \"\"\"" + std::string(n, '"'),
    };
    for (const std::string& text : cases) EXPECT_FALSE(parse(text).ok()) << text.substr(0, 40);

    // Long but valid: carried with their overflow flags.
    const auto digits = parse("a = " + std::string(n, '9'));
    ASSERT_TRUE(digits.ok());
    EXPECT_TRUE(digits.document->find("a")->integer.beyond_128_bits);
    const auto exponent = parse("a = 0." + std::string(n, '0') + "1e" + std::string(n, '9'));
    ASSERT_TRUE(exponent.ok());
    EXPECT_TRUE(exponent.document->find("a")->float_overflowed);
    EXPECT_TRUE(parse(std::string(n, '#')).ok());
}

// Each [[t]] header appends one element, so 50000 headers give an array of 50000 tables.
TEST(TomlFuzz, ManyKeysAndManyTablesParse) {
    std::string keys;
    std::string tables;
    for (int i = 0; i < 50000; ++i) {
        keys += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        tables += "[[t]]\nx = " + std::to_string(i) + "\n";
    }
    EXPECT_TRUE(parse(keys).ok());
    const auto result = parse(tables);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.document->find("t")->array.size(), 50000u);
}

}  // namespace
