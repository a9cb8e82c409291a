// Bounded mutation fuzzing: whatever the bytes, the reader answers without a
// fault, and what it accepts reads back identically from its re-encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "canonical.h"
#include "conformance.h"
#include "json/json.h"

namespace {

namespace fs = std::filesystem;
using vossik::json::parse;

std::vector<std::string> seed_documents() {
    std::vector<std::string> seeds = {
        R"({"name":"web","dependencies":{"react":"^18","a":"1"},"workspaces":["apps/*"]})",
        R"([1,-2.5e+3,true,false,null,"\u00e9\ud83d\ude00\n",{"":[]}])",
        "{\"a\":{\"a\":{\"a\":[[[[\"deep\"]]]]}}}",
    };
    // The suite's documents make better seeds, when they are there.
    if (const auto suite = vossik::testing::conformance_suite("json")) {
        for (const auto& entry : fs::directory_iterator(*suite / "test_parsing")) {
            // Files over 4096 bytes are skipped, which keeps each mutated round small and quick to
            // parse.
            if (fs::file_size(entry.path()) > 4096) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // Reads the whole file in binary mode, so its bytes reach the reader exactly as
            // stored, with no newline translation.
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return seeds;
}

// Takes the text by value and applies one to four random edits: overwrite a byte, erase up to four
// bytes, insert a token, duplicate up to fifteen following bytes in place, or truncate. The tokens
// aim at edge cases: broken escapes, a lone surrogate escape, stray or partial multi-byte
// sequences, a cut-short literal and a run of openers.
std::string mutate(std::string text, std::mt19937& rng) {
    static const std::string tokens[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "\\u",
                                         "\\ud800", "0", "-", "e", ".", " ", "\n", "\xff",
                                         "\xc3", "\xe2\x82", "null", "tru", "[[[[[[[["};
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        // The position ranges over 0 to size inclusive, so inserts and truncation can reach the
        // end; a 3-byte text gives positions 0 to 3.
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 5) {
            case 0:
                if (!text.empty() && at < text.size()) text[at] = static_cast<char>(rng() % 256);
                break;
            case 1:
                // std::string::erase clamps the count to what remains, so erasing four bytes at
                // the last position removes just one.
                if (at < text.size()) text.erase(at, 1 + rng() % 4);
                break;
            case 2: text.insert(at, tokens[rng() % std::size(tokens)]); break;
            case 3:
                // substr clamps the same way, and the copy goes in before the original, so the run
                // appears twice.
                if (at < text.size()) text.insert(at, text.substr(at, rng() % 16));
                break;
            // Truncating at position size leaves the text unchanged.
            default: text = text.substr(0, at); break;
        }
    }
    return text;
}

TEST(JsonFuzz, MutatedDocumentsNeverFaultAndRoundTrip) {
    const auto seeds = seed_documents();
    // A fixed seed makes every run produce the same mutations, so a failure reproduces.
    std::mt19937 rng(20261214);
    int accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        const std::string text = mutate(seeds[rng() % seeds.size()], rng);
        const auto result = parse(text);
        if (result.error) {
            // An offset equal to the size is allowed, which is where end-of-input errors point.
            EXPECT_LE(result.error->offset, text.size());
            EXPECT_FALSE(result.error->description.empty());
            continue;
        }
        ++accepted;
        // The canonical form must be a fixed point: it parses again and re-encodes to the same
        // bytes.
        const std::string encoded = vossik::json::testing::canonical(result.document);
        const auto again = parse(encoded);
        ASSERT_FALSE(again.error) << encoded;
        ASSERT_EQ(vossik::json::testing::canonical(again.document), encoded);
    }
    // Guards against mutations so harsh that the round-trip branch almost never runs.
    EXPECT_GT(accepted, 100);
}

TEST(JsonFuzz, DeepAndWideStructuresStayBounded) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // Depth is 100 to 159 openers with no closers, so each text is refused whether or not it
        // passes the nesting limit.
        const std::size_t depth = 100 + rng() % 60;
        for (std::size_t i = 0; i < depth; ++i) text += (rng() % 2) ? "[" : "{\"k\":";
        const auto result = parse(text);
        EXPECT_TRUE(result.error);
    }
    std::string wide = "[";
    // Each of the 200000 objects repeats its key, and the trailing 0 makes 200001 elements;
    // repeated keys must be accepted and width must not be limited.
    for (int i = 0; i < 200000; ++i) wide += "{\"k\":1,\"k\":2},";
    wide += "0]";
    const auto result = parse(wide);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(children(result.document, result.document.root).size(), 200001u);
}

TEST(JsonFuzz, StringLiteralDecoderNeverFaults) {
    std::mt19937 rng(11);
    const std::string seeds[] = {"\"apps/*\"", "\"\\u00e9\\ud83d\\ude00\"", "\"a\\\"b\"  "};
    for (int round = 0; round < 20000; ++round) {
        const std::string text = mutate(seeds[rng() % std::size(seeds)], rng);
        const auto result = vossik::json::parse_string_literal(text);
        if (result.error) {
            EXPECT_LE(result.error->offset, text.size());
        }
    }
}

}  // namespace
