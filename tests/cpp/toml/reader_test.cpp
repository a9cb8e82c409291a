/*
 * Unit tests for the TOML reader, checked against exact outputs: the byte ranges kept for values
 * and keys, the bytewise order of table keys, the TOML 1.1 additions, integers and floats beyond
 * machine range, duplicate detection in large tables, and the nesting limit. The helpers parse a
 * text and walk the resulting Value tree by key, and covered turns a range back into the text it
 * spans. Rejections are table driven: each Rejected case holds a text, the byte offset where the
 * error must begin, and the exact message. A parameterized suite runs the cases in two groups,
 * redefinitions and syntax errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "toml/toml.h"

namespace {

using vossik::toml::ByteRange;
using vossik::toml::Kind;
using vossik::toml::kMaxNesting;
using vossik::toml::parse;
using vossik::toml::Value;

// A failed parse records a test failure with its message and offset, then returns an empty Value
// so the test runs on.
Value parsed(std::string_view text) {
    auto result = parse(text);
    EXPECT_TRUE(result.ok()) << text << "\n" << result.error.message << " at " << result.error.range.begin;
    return result.ok() ? std::move(*result.document) : Value{};
}

// Follows a path of keys from the document's top-level table.
const Value* at(const Value& root, std::initializer_list<std::string_view> path) {
    const Value* v = &root;
    for (std::string_view key : path) {
        v = v->find(key);
        if (v == nullptr) return nullptr;
    }
    return v;
}

// Ranges are half-open byte offsets: begin is included and end is not.
std::string_view covered(std::string_view text, ByteRange r) { return text.substr(r.begin, r.end - r.begin); }

// Value ranges cover a value as written, with its quotes and escapes; the range of table t is its
// [t] header, an implicit table made by d.e covers only the key d, and an array-of-tables element
// covers its [[list]] header. table[0] is arr because arr sorts before d.
TEST(TomlReader, RangesCoverEachValueAsWritten) {
    const std::string text =
        "a = \"x\\ty\"  # c\n"
        "[t]\n"
        "arr = [1, { k = 2.5 }, '''m\nl''']\n"
        "d.e = 1979-05-27T07:32:00Z\n"
        "[[list]]\n";
    const Value doc = parsed(text);
    EXPECT_EQ(covered(text, doc.range), text);
    EXPECT_EQ(covered(text, at(doc, {"a"})->range), "\"x\\ty\"");
    EXPECT_EQ(covered(text, at(doc, {"t"})->range), "[t]");
    EXPECT_EQ(covered(text, at(doc, {"t", "arr"})->range), "[1, { k = 2.5 }, '''m\nl''']");
    EXPECT_EQ(covered(text, at(doc, {"t", "arr"})->array[1].range), "{ k = 2.5 }");
    EXPECT_EQ(covered(text, at(doc, {"t", "d"})->range), "d");
    EXPECT_EQ(covered(text, at(doc, {"t", "d", "e"})->range), "1979-05-27T07:32:00Z");
    EXPECT_EQ(covered(text, at(doc, {"list"})->array[0].range), "[[list]]");
    EXPECT_EQ(covered(text, at(doc, {"t"})->table[0].key_range), "arr");
}

// Order is by bytes, not by insertion: the empty key comes first, B (0x42) comes before a (0x61),
// and é, whose first UTF-8 byte is 0xC3, comes after z.
TEST(TomlReader, TablesListTheirKeysInBytewiseOrder) {
    const Value doc = parsed("z = 1\n\"\xC3\xA9\" = 2\nB = 3\na = 4\n\"\" = 5\n");
    std::vector<std::string> keys;
    for (const auto& e : doc.table) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "z", "\xC3\xA9"}));
}

// Covers a multi-line inline table with comments and a trailing comma, the \e and \x escapes (\xE9
// is stored as the two-byte UTF-8 é), and times without seconds, which gain :00; the space
// separator becomes T.
TEST(TomlReader, ReadsTheAdditionsOfVersionOnePointOne) {
    const Value doc = parsed(
        "t = {\n  a = 1,  # first\n  b = 2,\n}\n"
        "s = \"\\e[0m \\x41\\xE9\"\n"
        "time = 07:32\n"
        "dt = 1979-05-27 07:32\n");
    EXPECT_EQ(at(doc, {"t"})->table.size(), 2u);
    EXPECT_EQ(at(doc, {"s"})->text, "\x1B[0m A\xC3\xA9");
    EXPECT_EQ(at(doc, {"time"})->text, "07:32:00");
    EXPECT_EQ(at(doc, {"dt"})->kind, Kind::local_date_time);
    EXPECT_EQ(at(doc, {"dt"})->text, "1979-05-27T07:32:00");
}

// u64 is 2^64-1, out of int64 range, so as_int64 gives nothing while integer_text still prints it;
// u128 is 2^128-1 and still prints in full, while huge is 2^128 and sets beyond_128_bits. -0 is
// not negative, and 1e400 exceeds the range of a double.
TEST(TomlReader, CarriesIntegersBeyondSixtyFourBits) {
    const Value doc = parsed(
        "max = 9223372036854775807\nmin = -9223372036854775808\nu64 = 18446744073709551615\n"
        "u128 = 0xffffffffffffffffffffffffffffffff\nhuge = 340282366920938463463374607431768211456\n"
        "neg = -0\nbig = 1e400\n");
    EXPECT_EQ(at(doc, {"max"})->integer.as_int64(), INT64_MAX);
    EXPECT_EQ(at(doc, {"min"})->integer.as_int64(), INT64_MIN);
    EXPECT_FALSE(at(doc, {"u64"})->integer.as_int64());
    EXPECT_EQ(vossik::toml::integer_text(at(doc, {"u64"})->integer), "18446744073709551615");
    EXPECT_EQ(vossik::toml::integer_text(at(doc, {"u128"})->integer), "340282366920938463463374607431768211455");
    EXPECT_TRUE(at(doc, {"huge"})->integer.beyond_128_bits);
    EXPECT_FALSE(at(doc, {"neg"})->integer.negative);
    EXPECT_TRUE(at(doc, {"big"})->float_overflowed);
}

// Values below the smallest double round to zero with either sign; c has a zero mantissa, so even
// a huge exponent gives 0 and no overflow.
TEST(TomlReader, UnderflowingFloatsBecomeZeroWithoutOverflowing) {
    const Value doc = parsed("a = 1e-400\nb = -0.000001e-330\nc = 0.0e999\n");
    for (const char* key : {"a", "b", "c"}) {
        EXPECT_EQ(at(doc, {key})->floating, 0.0) << key;
        EXPECT_FALSE(at(doc, {key})->float_overflowed) << key;
    }
}

// With 2000 keys, a duplicate appended at the end must still be found and named; the dotted cases
// redefine one of t's 50 keys, once by a dotted key and once by a header.
TEST(TomlReader, LargeTablesStillFindDuplicates) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    const Value doc = parsed(text);
    EXPECT_EQ(at(doc, {"k1999"})->integer.as_int64(), 1999);
    const auto again = parse(text + "k1500 = 0\n");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error.message, "duplicate key `k1500`");
    // The same through the index of a table reached by dotted keys.
    std::string dotted;
    for (int i = 0; i < 50; ++i) dotted += "t.k" + std::to_string(i) + " = 1\n";
    EXPECT_FALSE(parse(dotted + "t.k7 = 2\n").ok());
    EXPECT_FALSE(parse(dotted + "[t.k9]\n").ok());
}

// One rejection case: the text, the byte offset where the error must begin, and the exact message.
struct Rejected {
    const char* text;
    std::size_t position;
    const char* message;
};

class TomlRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(TomlRejects, WithAPositionedMessage) {
    const auto result = parse(GetParam().text);
    ASSERT_FALSE(result.ok()) << GetParam().text;
    EXPECT_EQ(result.error.message, GetParam().message);
    EXPECT_EQ(result.error.range.begin, GetParam().position);
}

// Positions point at the offending key, not at the bracket: in "[a]\n[a]\n" the second header
// starts at 4 and its a is at 5.
INSTANTIATE_TEST_SUITE_P(
    Redefinition, TomlRejects,
    ::testing::Values(Rejected{"[a]\n[a]\n", 5, "table `a` is defined more than once"},
                      Rejected{"a.b = 1\n[a]\n", 9, "table `a` was already defined by dotted keys"},
                      Rejected{"[a.b]\n[a]\nb.c = 1\n", 10,
                               "table `b` was defined by a header and cannot be extended by dotted keys"},
                      Rejected{"a = {}\n[a.b]\n", 8, "cannot extend the inline table `a`"},
                      Rejected{"a = {b = 1}\na.c = 2\n", 12, "cannot extend the inline table `a`"},
                      Rejected{"a = [1]\n[[a]]\n", 10, "key `a` is already defined and is not an array of tables"},
                      Rejected{"a = 1\n[a.b]\n", 7, "key `a` is already defined as a value, not a table"},
                      Rejected{"[[a]]\n[a]\n", 7, "key `a` is already defined as a value, not a table"}));

// Syntax errors point at the first bad byte: in "a = 1__0" offset 5 is the first underscore, and
// in "a = { b = 1,, }" offset 12 is the second comma.
INSTANTIATE_TEST_SUITE_P(
    Syntax, TomlRejects,
    ::testing::Values(Rejected{"a = 01\n", 4, "leading zeros are not allowed in a number"},
                      Rejected{"a = 1__0\n", 5, "an underscore in a number must stand between two digits"},
                      Rejected{"a = \"\\q\"\n", 5, "invalid escape sequence in string"},
                      Rejected{"a = \"\\uD800\"\n", 5, "escape sequence is not a Unicode scalar value"},
                      Rejected{"a = 1979-02-29\n", 4, "date out of range"},
                      Rejected{"a = 1\rb = 2\n", 5, "carriage return not followed by a line feed"},
                      Rejected{"a = 1 b = 2\n", 6, "expected a line break, found `b`"},
                      Rejected{"a = \"x\xFF\"\n", 6, "invalid UTF-8"},
                      // The earlier of a syntax error and a bad byte wins.
                      Rejected{"a = \"x\xFF\"\nb = \n", 6, "invalid UTF-8"},
                      Rejected{"a = \nb = \"x\xFF\"\n", 4, "expected a value, found 0x0A"},
                      Rejected{"a = [1,,]\n", 7, "expected a value, found `,`"},
                      Rejected{"a = { b = 1,, }\n", 12, "expected a key, found `,`"},
                      Rejected{"# \x01\n", 2, "control character 0x01 in a comment"}));

// "a = " is 4 bytes, so the error lands on the first bracket past the limit, at 4 + kMaxNesting.
TEST(TomlReader, NestingStopsCleanlyAtTheLimit) {
    const auto nested_arrays = [](std::size_t n) { return "a = " + std::string(n, '[') + std::string(n, ']'); };
    // The key's value is at depth 1, so the limit allows kMaxNesting arrays.
    EXPECT_TRUE(parse(nested_arrays(kMaxNesting - 1)).ok());
    EXPECT_TRUE(parse(nested_arrays(kMaxNesting)).ok());
    const auto deep = parse(nested_arrays(kMaxNesting + 1));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error.message, "nesting deeper than 128 levels");
    EXPECT_EQ(deep.error.range.begin, 4 + kMaxNesting);

    // kMaxNesting inline tables fit within the limit; one more {b = 1} level is rejected.
    std::string inline_tables = "a = ";
    for (std::size_t i = 0; i < kMaxNesting; ++i) inline_tables += "{b = ";
    EXPECT_TRUE(parse(inline_tables + "1" + std::string(kMaxNesting, '}')).ok());
    EXPECT_FALSE(parse(inline_tables + "{b = 1}" + std::string(kMaxNesting, '}')).ok());

    // dotted has kMaxNesting keys, so its deepest table sits exactly at the limit; another table
    // made by a key or a header, or an array placed inside that table, goes past it.
    std::string dotted = "a";
    for (std::size_t i = 1; i < kMaxNesting; ++i) dotted += ".a";
    EXPECT_TRUE(parse(dotted + " = 1\n").ok());
    EXPECT_TRUE(parse("[" + dotted + "]\n").ok());
    EXPECT_TRUE(parse(dotted + ".a = 1\n").ok());  // a scalar below the deepest table
    EXPECT_FALSE(parse(dotted + ".a.a = 1\n").ok());
    EXPECT_FALSE(parse("[" + dotted + ".a]\n").ok());
    EXPECT_FALSE(parse("[" + dotted + "]\nx = []\n").ok());
}

}  // namespace
