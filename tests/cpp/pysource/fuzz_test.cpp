// Hostile input: deep nesting ends in a clean error, and random or mutated
// sources never crash, hang or leave ranges outside the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pysource/pysource.h"

namespace {

using vossik::pysource::parse_module;

std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// These invariants must hold for any input. The stored errors are capped at kMaxSyntaxErrors while
// error_count counts them all, every range lies within the source, and every message is non-empty.
void expect_sane(const std::string& source) {
    const auto m = parse_module(source);
    EXPECT_LE(m.errors.size(), vossik::pysource::kMaxSyntaxErrors);
    EXPECT_GE(m.error_count, m.errors.size());
    for (const auto& e : m.errors) {
        EXPECT_LE(e.range.begin, e.range.end);
        EXPECT_LE(e.range.end, source.size());
        EXPECT_FALSE(e.message.empty());
    }
    for (const auto& st : m.body) EXPECT_LE(st.range.end, source.size());
}

TEST(Fuzz, DeepNestingEndsInACleanError) {
    // 100000 is far past every nesting limit. Cases with a null message only need some error to be
    // reported.
    const std::size_t n = 100000;
    const struct {
        std::string source;
        const char* message;
    } cases[] = {
        {"x = " + repeat("(", n) + "1" + repeat(")", n) + "\n", "too many nested parentheses"},
        {"x = " + repeat("[{", n) + "\n", "too many nested parentheses"},
        {"x = " + repeat("f'{", 1000) + "\n", nullptr},
        {"x = " + repeat("not ", n) + "y\n", "too many nested expressions or statements"},
        {"x = " + repeat("-", n) + "y\n", "too many nested expressions or statements"},
        {"x = " + repeat("await ", n) + "y\n", nullptr},
        {"x = " + repeat("lambda: ", n) + "y\n", "too many nested expressions or statements"},
        {"x = y" + repeat(" ** y", n) + "\n", "too many nested expressions or statements"},
        {"x = y" + repeat(" if y else y", n) + "\n", "too many nested expressions or statements"},
        {"match x:\n    case " + repeat("[", n) + "\n", "too many nested parentheses"},
    };
    for (const auto& c : cases) {
        const auto m = parse_module(c.source);
        ASSERT_FALSE(m.errors.empty()) << c.source.substr(0, 20);
        if (c.message) {
            EXPECT_EQ(m.errors.front().message, c.message) << c.source.substr(0, 20);
        }
    }
    std::string blocks;
    // Line d is indented d spaces, so 150 nested ifs go past the indentation limit.
    for (std::size_t depth = 0; depth < 150; ++depth) blocks += std::string(depth, ' ') + "if x:\n";
    const auto m = parse_module(blocks + std::string(150, ' ') + "pass\n");
    ASSERT_FALSE(m.errors.empty());
    EXPECT_EQ(m.errors.front().message, "too many levels of indentation");
}

TEST(Fuzz, NestingLimitsMatchPython) {
    // blocks(n) makes n nested ifs and ends with pass at indent n. The boundaries checked below
    // are 99 versus 100 blocks, 200 versus 201 parentheses, and 149 versus 150 f-strings.
    auto blocks = [](std::size_t levels) {
        std::string s;
        for (std::size_t i = 0; i < levels; ++i) s += std::string(i, ' ') + "if x:\n";
        return s + std::string(levels, ' ') + "pass\n";
    };
    auto parens = [](std::size_t n) { return "x = " + repeat("(", n) + "1" + repeat(")", n) + "\n"; };
    auto fstrings = [](std::size_t n) { return "x = " + repeat("f'{", n) + "1" + repeat("}'", n) + "\n"; };
    const struct {
        std::string source;
        const char* message;  // nullptr: valid
    } cases[] = {
        {blocks(98), nullptr},
        {blocks(99), nullptr},
        {blocks(100), "too many levels of indentation"},
        {parens(199), nullptr},
        {parens(200), nullptr},
        {parens(201), "too many nested parentheses"},
        {fstrings(148), nullptr},
        {fstrings(149), nullptr},
        {fstrings(150), "too many nested f-strings"},
    };
    for (const auto& c : cases) {
        const auto m = parse_module(c.source);
        if (!c.message) {
            EXPECT_EQ(m.error_count, 0u) << c.source.size() << ": "
                                          << (m.errors.empty() ? "" : m.errors.front().message);
        } else {
            ASSERT_FALSE(m.errors.empty()) << c.source.size();
            EXPECT_EQ(m.errors.front().message, c.message);
        }
    }
}

TEST(Fuzz, LongFlatInputsParse) {
    // Very long but flat constructs must parse cleanly, so length alone is never mistaken for
    // nesting depth.
    const std::size_t n = 200000;
    for (const std::string& source : {
             "x = a" + repeat(".b", n) + "\n",
             "x = " + repeat("a = ", n) + "1\n",
             "x = f(" + repeat("a, ", n) + ")\n",
             repeat("if x: pass\n", n / 10) + repeat("elif y: pass\n", n / 10),
             "x = " + repeat("'s' ", n) + "\n",
             repeat("@d\n", n) + "def f(): pass\n",
         }) {
        const auto m = parse_module(source);
        EXPECT_EQ(m.error_count, 0u) << (m.errors.empty() ? "" : m.errors.front().message);
    }
    // Malformed inputs only need the invariants. 66667 triple quotes is an odd count, so one
    // string is left open.
    expect_sane(repeat("x = 'open\n", n / 10));
    expect_sane(repeat("\xE2\x82\xAC", n));
    expect_sane(repeat(")", n));
    expect_sane(repeat("f'{", n));
    expect_sane(repeat("\"\"\"", n / 3 + 1));
    expect_sane(repeat(" x\n", n / 10));
    expect_sane(repeat("'\\N{x' + ", n / 10) + repeat("}", n));
    expect_sane("'" + repeat("\\N{", n) + "'");
}

// These valid sources span a wide range of syntax, so mutations of them reach deep parser paths.
const char* const kSeeds[] = {
    "import fastapi\nfrom fastapi import FastAPI as F\n\napp = F(title='x')\n\n"
    "@app.get('/items/{item_id}')\nasync def read(item_id: int, q: str | None = None):\n"
    "    return {'item_id': item_id, **({'q': q} if q else {})}\n",
    "class A[T](B, metaclass=M):\n    x: int = 1\n    def f(self, /, *a, k=1, **kw) -> T:\n"
    "        match self.x:\n            case [1, *r] | {'a': 2, **m} if r:\n                return f'{r!r:>{k}}'\n"
    "            case P(x=0) as p:\n                pass\n        try:\n            yield from g()\n"
    "        except* (E, F) as e:\n            raise X from e\n        finally:\n            del a[0], b.c\n",
    "x = [i ** 2 for i in range(10) if (j := i) % 2]\nwith (open(p) as f, g):\n    y = lambda *a: a\n"
    "type V = dict[str, 'V']\nprint(t'{x:{y}}', rb'\\d', 0x_ff, 1_0.5e-3j, sep='')\n",
};

TEST(Fuzz, RandomMutationsNeverBreakTheParser) {
    // The fixed seed makes every run use the same inputs, so any failure can be reproduced.
    std::mt19937 rng(12345);
    const std::string alphabet = "()[]{}:;,.=*+-/%<>!@&|^~'\"\\#\n\r\t fxbrtu0123456789_aZ";
    const std::vector<std::string> words = {"if", "else", "for", "in", "def", "class", "match", "case", "lambda",
                                            "await", "async", "yield", "type", "f'", "'''", "\xC3\xA9",
                                            "\xE2\x82\xAC", "\xEF\xBB\xBF", "    ", "\\\n", "{x!r:>{w}}"};
    for (int round = 0; round < 3000; ++round) {
        std::string s = kSeeds[static_cast<std::size_t>(round) % std::size(kSeeds)];
        // Each round takes seed round % 3 and makes one to six edits.
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // at may equal the size, so an insertion can append.
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: s.insert(at, words[rng() % words.size()]); break;
                // Erasing needs at < size; erase clamps a count that runs past the end.
                case 2: if (at < s.size()) s.erase(at, 1 + rng() % 8); break;
                // This copies up to 15 bytes of the string back into itself. A start equal to the
                // size copies nothing.
                default: s.insert(at, s.substr(rng() % (s.size() + 1), rng() % 16)); break;
            }
        }
        expect_sane(s);
    }
    for (int round = 0; round < 2000; ++round) {
        // The second pass uses purely random strings of 0 to 199 alphabet characters.
        std::string s(rng() % 200, ' ');
        for (auto& c : s) c = alphabet[rng() % alphabet.size()];
        expect_sane(s);
    }
}

}  // namespace
