/*
 * Tests the JSON reader through parse, error_text, children, find_member and parse_string_literal.
 * The tests pin exact error messages with line and character column, the nesting limit of 128,
 * bytewise member order with the last repeated key winning, number texts and flags, and decoded
 * strings. error_of reduces a parse to one string, and root_members reduces it to (key, value)
 * pairs. Cases can then be compared against plain values or a std::map, whose std::string keys
 * already sort bytewise. canonical from canonical.h compares whole documents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canonical.h"
#include "json/json.h"

namespace {

using vossik::json::Kind;
using vossik::json::parse;

// Returns "<accepted>" on success, so a case that expects an error fails with a readable message
// instead of dereferencing an empty error.
std::string error_of(std::string_view text) {
    const auto result = parse(text);
    return result.error ? vossik::json::error_text(*result.error) : std::string("<accepted>");
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The root object's members as (key, value text), in the order kept.
Pairs root_members(const std::string& text) {
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the failure is recorded and the members are still listed in the order children yields them.
    const auto result = parse(text);
    EXPECT_FALSE(result.error) << text;
    Pairs members;
    for (const auto& member : children(result.document, result.document.root))
        members.emplace_back(member.key, member.value.text);
    return members;
}

TEST(JsonReader, ErrorTextsCarryLineAndCharacterColumn) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // Columns count characters, not bytes. In the invalid escape case, the quote is column 1, the
    // two two-byte sequences are columns 2 and 3, and the backslash is column 4. Number and
    // invalid-literal errors point at the token's start. Invalid UTF-8 errors point at the first
    // byte of the bad sequence. "[01]" stops the number after 0, so the 1 at column 3 is an
    // unexpected character.
    const std::vector<Case> cases = {
        {"", "unexpected end of input at line 1 column 1"},
        {"  \n ", "unexpected end of input at line 2 column 2"},
        {"{\"a\":1,}", "expected a string key at line 1 column 8"},
        {"[1,]", "expected a value at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` after the key at line 1 column 6"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"{}\n x", "unexpected character after the value at line 2 column 2"},
        {"// c\n{}", "expected a value at line 1 column 1"},
        {"[01]", "expected `,` or `]` at line 1 column 3"},
        {"[-]", "invalid number at line 1 column 2"},
        {"[1.]", "invalid number at line 1 column 2"},
        {"[1e+]", "invalid number at line 1 column 2"},
        {"[NaN]", "expected a value at line 1 column 2"},
        {"[-Infinity]", "invalid number at line 1 column 2"},
        {"[tru]", "invalid literal at line 1 column 2"},
        {"\"\xc3\xa9\xc3\xa9\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid \\u escape at line 1 column 2"},
        {"\"\\uD800\"", "unpaired surrogate in \\u escape at line 1 column 2"},
        {"\"\\uDC00\"", "unpaired surrogate in \\u escape at line 1 column 2"},
        {"\"\\uD800\\u0041\"", "unpaired surrogate in \\u escape at line 1 column 2"},
        {"\"a\tb\"", "control character in string at line 1 column 3"},
        {"\"\xc3\xa9\xff\"", "invalid UTF-8 in string at line 1 column 3"},
        {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"abc", "unterminated string at line 1 column 1"},
        {"\xef\xbb\xbf{}", "expected a value at line 1 column 1"},
        {"{} \f", "unexpected character after the value at line 1 column 4"},
        // String values right after a key's colon take a path of their own.
        {"{\"a\": \"b", "unterminated string at line 1 column 7"},
        {"{\"a\":\"b\x01\"}", "control character in string at line 1 column 8"},
        {"{\"a\":  \"b\" \"c\"}", "expected `,` or `}` at line 1 column 12"},
        {"{\"a\": \"b\",\n}", "expected a string key at line 2 column 1"},
        {"{\"a\": ", "unexpected end of input at line 1 column 7"},
    };
    // Streaming the input text names the failing case.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.text;
}

// nested(n) builds n openers followed by n closers. 128 levels are accepted, and 129 are refused
// at column 129, the opener that goes one level too deep.
TEST(JsonReader, NestingLimitIsExactlyOneHundredTwentyEight) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_FALSE(parse(nested(127)).error);
    EXPECT_FALSE(parse(nested(128)).error);
    EXPECT_EQ(error_of(nested(129)), "nesting deeper than 128 levels at line 1 column 129");
    // Far beyond the limit must be refused without exhausting the stack.
    EXPECT_TRUE(parse(std::string(1'000'000, '[')).error);
    // Objects are checked as well as arrays, since they open containers along a separate path.
    EXPECT_TRUE(parse(std::string(1'000'000, '{')).error);
}

TEST(JsonReader, ObjectsAreSortedBytewiseWithTheLastRepeatedKeyWinning) {
    // The expected order is "" < "B" < "a" < "b" < the two-byte key, because bytes compare
    // unsigned: uppercase comes before lowercase and multi-byte sequences after ASCII. "a" appears
    // twice, and its later value 5 is the one kept.
    const std::string text = R"({"b":1,"a":2,"\u00e9":3,"B":4,"a":5,"":6})";
    const auto result = parse(text);
    ASSERT_FALSE(result.error);
    std::vector<std::string> keys;
    for (const auto& member : children(result.document, result.document.root))
        keys.emplace_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "b", "\xc3\xa9"}));
    const auto* a = find_member(result.document, result.document.root, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "5");
    // find_member returns nullptr for a key that is not present.
    EXPECT_EQ(find_member(result.document, result.document.root, "c"), nullptr);
}

// Sizes 24 and 25 straddle the threshold. For size 3 the modulus is 2, so i = 0, 1, 2 give k0, k1,
// k0, and k0 must keep the value "2". The assignment to expected overwrites in the same way,
// mirroring the last-wins rule.
TEST(JsonReader, SmallAndLargeObjectsAgreeWithAnOrderedMap) {
    // Both sides of the insertion-sort threshold, keys out of order and
    // repeated.
    for (const int size : {3, 24, 25, 300}) {
        std::string text = "{";
        std::map<std::string, std::string> expected;
        for (int i = 0; i < size; ++i) {
            const std::string key = "k" + std::to_string((i * 7919) % (size / 2 + 1));
            text += (i ? "," : "") + ("\"" + key + "\":" + std::to_string(i));
            expected[key] = std::to_string(i);
        }
        text += "}";
        const auto result = parse(text);
        ASSERT_FALSE(result.error);
        std::map<std::string, std::string> seen;
        std::vector<std::string> order;
        for (const auto& member : children(result.document, result.document.root)) {
            seen.emplace(member.key, member.value.text);
            order.emplace_back(member.key);
        }
        EXPECT_EQ(seen, expected) << size;
        // std::string compares as unsigned bytes, so is_sorted checks bytewise order.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << size;
        // Equal counts show that repeated keys were collapsed rather than kept side by side.
        EXPECT_EQ(order.size(), expected.size()) << size;
    }
}

// Each pair gives the key as written in the JSON and its decoded bytes. The list includes exact
// duplicates, an escaped spelling that decodes to "ab", and keys equal up to a trailing NUL. The
// last ones sit near the end of the text.
TEST(JsonReader, KeysAlikeInTheirFirstBytesAreStillOrderedBytewise) {
    // Keys that tie on their first eight bytes, differ only past them, end
    // in NUL bytes, or come escaped; some near the end of the text.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"abcdefgh", "abcdefgh"},         {"abcdefgh\\u0000", std::string("abcdefgh\0", 9)},
        {"abcdefg", "abcdefg"},           {"abcdefg\\u0000", std::string("abcdefg\0", 8)},
        {"abcdefgi", "abcdefgi"},         {"abcdefghZ", "abcdefghZ"},
        {"abcdefgha", "abcdefgha"},       {"ab\\u0000c", std::string("ab\0c", 4)},
        {"ab", "ab"},                     {"a\\u0062", "ab"},
        {"", ""},                         {"\\u00ff", "\xc3\xbf"},
        {"\xc3\xbf", "\xc3\xbf"},         {"abcdefgh", "abcdefgh"},
        {"ab", "ab"},
    };
    // The reversed pass swaps which copy of each duplicate comes last, so the winning value
    // changes. Values are the positions n, which shows which copy was kept.
    for (const bool reversed : {false, true}) {
        std::string text = "{";
        std::map<std::string, std::string> expected;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const auto& [literal, key] = keys[reversed ? keys.size() - 1 - n : n];
            text += (n ? "," : "") + ("\"" + literal + "\":" + std::to_string(n));
            expected[key] = std::to_string(n);
        }
        text += "}";
        EXPECT_EQ(root_members(text), Pairs(expected.begin(), expected.end())) << text;
    }
}

TEST(JsonReader, KeysInOrderOrNotGiveTheSameObject) {
    // Objects whose keys come sorted skip sorting: whatever breaks the
    // order, wherever it happens, must still give the sorted, unique
    // members. Values are the keys' places, so the kept duplicate shows.
    const auto keys_of = [](int count, const std::string& stem) {
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) keys.push_back(stem + std::to_string(1000 + i));
        return keys;
    };
    std::vector<std::vector<std::string>> cases = {
        {"a", "b", "c"},
        {"a", "a", "b"},
        {"a", "b", "b"},
        {"b", "a"},
        {"a", "c", "b"},
        {"abcdefgh1", "abcdefgh2", "abcdefgh2"},
        {"abcdefgh", "abcdefgh\\u0000", "abcdefgh1"},
        {"abcdefgh1", "abcdefgh"},
        {"x", "x"},
    };
    // Past the in-place storage and the insertion-sort limit, in order and
    // with the order broken, or a duplicate, only at the very end.
    for (const int count : {24, 25, 70}) {
        auto keys = keys_of(count, "@scope/name-");
        cases.push_back(keys);
        // The first key repeated at the end breaks the order only at the last member, and it is
        // also a duplicate.
        keys.push_back(keys.front());
        cases.push_back(keys);
        // The last key is overwritten with the one before it: an adjacent duplicate at the very
        // end, with the order intact.
        keys.back() = keys[keys.size() - 2];
        cases.push_back(keys);
    }
    for (const auto& keys : cases) {
        std::string text = "{";
        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            text += (i ? "," : "") + ("\"" + keys[i] + "\":" + std::to_string(i));
            std::string key = keys[i];
            if (const auto at = key.find("\\u0000"); at != std::string::npos) key.replace(at, 6, 1, '\0');
            expected[key] = std::to_string(i);
        }
        text += "}";
        EXPECT_EQ(root_members(text), Pairs(expected.begin(), expected.end())) << text;
    }
}

TEST(JsonReader, StringValuesReadTheSameAfterAnyWhiteSpace) {
    // The three texts differ only in whitespace, including tabs and CRLF before values and keys.
    // All must give the same sorted canonical text.
    for (const std::string_view text :
         {R"({"k":"v","n":{"m":"w"},"l":["x"],"o":1})", R"({"k": "v", "n": {"m": "w"}, "l": ["x"], "o": 1})",
          "{\"k\":  \"v\",\"n\":\n{\"m\":\t\"w\"} ,\"l\": [ \"x\" ],\"o\" :\r\n1 }"}) {
        const auto result = parse(text);
        ASSERT_FALSE(result.error) << text;
        EXPECT_EQ(vossik::json::testing::canonical(result.document), R"({"k":"v","l":["x"],"n":{"m":"w"},"o":1})")
            << text;
    }
}

TEST(JsonReader, NestedObjectsAreOrderedEachOnItsOwn) {
    // Containers opened between the members of an object must neither
    // disturb nor borrow its order.
    const auto result = parse(
        R"({"b":{"z":1,"y":2,"z":3},"a":[{"d":1,"c":2},{"e":1,"f":2}],"c":{"g":{"i":1,"h":2},"a":0},)"
        R"("d":{"k":[],"j":{}}})");
    ASSERT_FALSE(result.error);
    EXPECT_EQ(vossik::json::testing::canonical(result.document),
              R"({"a":[{"c":2,"d":1},{"e":1,"f":2}],"b":{"y":2,"z":3},"c":{"a":0,"g":{"h":2,"i":1}},)"
              R"("d":{"j":{},"k":[]}})");
}

// flag holds a boolean's value. For numbers it is true for "0" and "-12" and false once a fraction
// or exponent appears. Number texts are kept exactly as written; "-0.0E-1" is not normalised.
TEST(JsonReader, ValuesKeepKindsNumberTextsAndDecodedStrings) {
    const std::string text =
        " [null, true, false, 0, -12, 1.5, 2e3, -0.0E-1, \"plain\", \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\", "
        "\"\\u00e9\\ud83d\\ude00\\u0000x\", \"\xf0\x9f\x98\x80\", [], {}] \r\n";
    const auto result = parse(text);
    ASSERT_FALSE(result.error) << vossik::json::error_text(*result.error);
    const auto items = children(result.document, result.document.root);
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0].value.kind, Kind::null);
    EXPECT_TRUE(items[1].value.flag);
    EXPECT_EQ(items[2].value.kind, Kind::boolean);
    EXPECT_FALSE(items[2].value.flag);
    const std::vector<std::pair<std::string_view, bool>> numbers = {
        {"0", true}, {"-12", true}, {"1.5", false}, {"2e3", false}, {"-0.0E-1", false}};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(items[3 + i].value.kind, Kind::number);
        EXPECT_EQ(items[3 + i].value.text, numbers[i].first);
        EXPECT_EQ(items[3 + i].value.flag, numbers[i].second) << numbers[i].first;
    }
    EXPECT_EQ(items[8].value.text, "plain");
    EXPECT_EQ(items[9].value.text, "a\"\\/\b\f\n\r\t");
    EXPECT_EQ(items[10].value.text, std::string_view("\xc3\xa9\xf0\x9f\x98\x80\0x", 8));
    EXPECT_EQ(items[11].value.text, "\xf0\x9f\x98\x80");
    EXPECT_EQ(items[12].value.kind, Kind::array);
    EXPECT_EQ(items[13].value.kind, Kind::object);
    EXPECT_TRUE(children(result.document, items[13].value).empty());
}

TEST(JsonReader, LongStringsCrossTheWordAtATimeScanCorrectly) {
    // Every position of a notable byte inside and around the blocks the
    // scan steps by, and in the bytes too few for a block at the end.
    for (std::size_t at = 0; at < 40; ++at) {
        // A 40-byte body with the byte placed at every position 0 to 39 reaches each block
        // boundary and the short tail at the end.
        std::string body(40, 'x');
        std::string escaped = body;
        escaped.replace(at, 1, "\\n");
        const auto with_escape = parse("\"" + escaped + "\"");
        ASSERT_FALSE(with_escape.error) << at;
        std::string expected = body;
        expected[at] = '\n';
        EXPECT_EQ(with_escape.document.root.text, expected);

        std::string control = body;
        control[at] = '\x1f';
        // The column is at + 2, because the opening quote is column 1 and body bytes start at
        // column 2.
        EXPECT_EQ(error_of("\"" + control + "\""),
                  "control character in string at line 1 column " + std::to_string(at + 2));
        std::string high = body;
        high[at] = '\x80';
        // A lone 0x80 is a continuation byte with no lead byte, so the string is refused; 0x7f is
        // not a control character below 0x20 and is accepted.
        EXPECT_TRUE(parse("\"" + high + "\"").error) << at;
        std::string del = body;
        del[at] = '\x7f';
        EXPECT_FALSE(parse("\"" + del + "\"").error) << at;
    }
}

// parse_string_literal accepts exactly one literal followed only by whitespace; result.value holds
// the decoded text.
TEST(JsonStringLiteral, DecodesOneLiteralFollowedOnlyByWhiteSpace) {
    struct Case {
        std::string_view text;
        std::string_view value;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {R"("apps/*")", "apps/*", ""},
        {"\"a\\u002fb\" \t", "a/b", ""},
        {R"("")", "", ""},
        {R"("a" x)", "", "unexpected character after the string at line 1 column 5"},
        {R"("a)", "", "unterminated string at line 1 column 1"},
        {R"("\q")", "", "invalid escape at line 1 column 2"},
        {"x", "", "expected a string at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const auto result = vossik::json::parse_string_literal(c.text);
        if (c.error.empty()) {
            EXPECT_FALSE(result.error) << c.text;
            EXPECT_EQ(result.value, c.value);
        } else {
            // ASSERT stops the case before error_text could dereference a missing error.
            ASSERT_TRUE(result.error) << c.text;
            EXPECT_EQ(vossik::json::error_text(*result.error), c.error);
        }
    }
}

}  // namespace
