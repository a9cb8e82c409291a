// Which sources are valid Python: newer syntax that must be accepted, and
// faults that must be reported with CPython's message at the right place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pysource/pysource.h"

namespace {

using vossik::pysource::parse_module;

// A source that must parse without error, with a label printed when it does not.
struct Valid {
    const char* what;
    const char* source;
};

// Syntax of Python 3.12 to 3.14, plus older forms that are easy to get wrong.
const Valid kValid[] = {
    {"type alias", "type Point = tuple[float, float]\n"},
    {"generic type alias", "type X[T: int, *Ts, **P] = list[T]\n"},
    {"type parameter defaults", "type X[T = int, *Ts = *tuple[int], **P = [int]] = T\ndef f[T: int = str]() -> T: ...\n"},
    {"generic function and class", "def f[T](x: T) -> T: return x\nclass A[T: (int, str)](Base[T]): pass\n"},
    {"soft keyword type as a name", "type = 1\ntype(x)\ntype.x = 2\nprint(type)\n"},
    {"nested same-quote f-strings", "x = f\"{f\"{f\"{1}\"}\"}\"\n"},
    {"f-string with backslash and comment in field", "x = f'''{'\\n'.join(a) # c\n}'''\n"},
    {"f-string multi-line field", "x = f'{1 +\n 2}'\n"},
    {"f-string debug, conversion and nested format",
     "x = f'{a = !r:>{width}.{prec}}' f'{b:{c:{d}}}' f'{e:{f\"{g:{h:{i}}}\"}}' f'{ {j: {k: {l}}} }'\n"},
    {"f-string walrus in parentheses and dict", "x = f'{(y := 3)} { {\"a\": 1}[\"a\"] }'\n"},
    {"t-strings", "x = t'hello {name!r}' t'''{x}''' rt'\\d{y}' Tr'{z:>3}'\n"},
    {"except without parentheses", "try:\n    pass\nexcept A, B:\n    pass\n"},
    {"except star", "try:\n    pass\nexcept* (A, B) as e:\n    pass\nexcept* C:\n    pass\n"},
    {"match statement",
     "match p:\n    case [1, *rest] | (2, 3) if rest:\n        pass\n    case {'a': 1, **kw}:\n        pass\n"
     "    case Point(x=0, y=_) as q:\n        pass\n    case -1+2j | a.b.c | None:\n        pass\n    case _:\n        pass\n"},
    {"match as a name", "match = re.match(p, s)\nmatch(x)\nmatch[x] = 1\ncase = 2\n"},
    {"parenthesised with items", "with (open(a) as f, open(b) as g,):\n    pass\nwith (a, b) as c:\n    pass\n"},
    {"walrus forms", "if (n := len(a)) > 10: pass\nwhile x := f(): pass\nprint(a[b := 1], [y := 2, y**2])\n"},
    {"starred forms", "*a, b = c\nx = *a, *b\nfor x in *a, *b: pass\nf(*a, *b, c=1, **d)\na[*b] = 1\n"},
    {"decorators with expressions", "@buttons[0].clicked.connect\n@(lambda f: f)\ndef g(): pass\n"},
    {"async forms", "async def f():\n    async with a as b: pass\n    async for x in y: pass\n    await z\n"
                    "    return [i async for i in g() if await i]\n"},
    {"parameters", "def f(a, b=1, /, c=2, *args: *Ts, d, e=3, **kw) -> None: pass\nlambda a, /, b=1, *c, d, **e: 0\n"},
    {"numbers", "x = [0, 00, 0_0, 0x_1F, 0o17, 0b1_0, 1_000.5e-1_0, .5j, 1., 1e5, 09.5, 0e0, 1if y else 2]\n"},
    {"strings", "x = 'a' \"b\" '''c''' r'\\d' u'y' '\\N{DIGIT ONE}' '\\777' '\\q'\ny = b'\\x00' Rb'x' rB'x'\n"},
    {"character names", "x = '\\N{latin small letter a}\\N{LF}\\N{HANGUL SYLLABLE GGWAELH}\\N{CJK UNIFIED IDEOGRAPH-20000}'\n"
                        "y = f'\\N{EM DASH}{z}' r'\\N{not checked in raw strings}'\nz = b'\\N{nor in bytes}'\n"},
    {"line continuation and form feed", "x = 1 + \\\n    2\n\fy = 3\n"},
    {"continuation line at the start of a line", "def f():\n    return 1\n\\\ndef g():\n    return 2\n"},
    {"continuations inside indentation", "\\\npass\n        \\\n\npass\nif x:\n  \\\n    y = 1\n  z = 2\n"},
    {"CR and CRLF line ends", "if x:\r\n    y = 1\r    z = 2\rw = 3"},
    {"byte-order mark", "\xEF\xBB\xBFx = 1\n"},
    {"non-ASCII identifiers", "\xC3\xA9t\xC3\xA9 = 1\n\xCF\x80 = 3.14\n_\xCC\x80 = 0\n"},
    // ZWNJ, ZWJ and katakana middle dot continue identifiers since Unicode
    // 15.1; CJK Extension I (15.1) and Cyrillic TJE (16.0) start them.
    {"identifiers of Unicode 15.1 and 16.0",
     "a\xE2\x80\x8C" "b = a\xE2\x80\x8D" "b = x\xE3\x83\xBBy = 1\n\xF0\xAE\xAF\xB0 = \xE1\xB2\x89 = 2\n"},
    {"character names of Unicode 15.1 and 16.0",
     "x = '\\N{CJK UNIFIED IDEOGRAPH-2EBF0}\\N{CYRILLIC CAPITAL LETTER TJE}\\N{cyrillic small letter tje}'\n"
     "y = '\\N{BAMUM LETTER PHASE-A MAEMGBIEE}'  # an alias added in 16.0\n"},
    {"empty and comment-only modules", "# only a comment"},
    {"semicolons and one-line blocks", "if x: a = 1; b = 2;\nelse: pass\n"},
    {"global, nonlocal, del, assert, raise", "global a, b\ndel (a), [b], c.d, e[0]\nassert x, 'm'\nraise E from e\n"},
    {"imports", "import a.b as c, d\nfrom . import x\nfrom ...a.b import (c as d, e,)\nfrom m import *\n"},
    {"yield forms", "def g():\n    x = yield\n    y = yield from z\n    yield a, *b\n    await_ = (yield)\n"},
    {"annotations", "x: int\n(y): int = 1\nz.a: str = 'q'\nw[0]: list[int] = *a, b\n"},
    {"comprehensions", "x = {k: v for k, v in d.items() if k for _ in y}\ny = {*a, *b}\nz = (i for i, in w)\n"},
    {"subscripts and slices", "x = a[1:2, ::3, ..., b:c:d][lambda: 0]\n"},
};

// Each valid source must have an error count of zero.
TEST(Validity, AcceptsNewerAndTrickySyntax) {
    for (const auto& c : kValid) {
        const auto module = parse_module(c.source);
        // On failure the label is printed with the first stored message, or with an empty text
        // when none was stored.
        EXPECT_EQ(module.error_count, 0u) << c.what << ": "
                                          << (module.errors.empty() ? "" : module.errors.front().message);
    }
}

// A source, the exact message its first error must carry, and where that error begins.
struct Invalid {
    const char* source;
    const char* message;
    std::uint32_t begin;  // byte offset where the error starts
};

// Offsets count bytes from the start of the source. In "x = [1, 2)" the ')' is byte 9. In "x =
// 1\nclass C:\n" the first line takes bytes 0 to 5 and "class C:" takes bytes 6 to 13, so 14 is
// the final newline. In f'{a:{b:{c:{d}}}}' the error is byte 15, the brace that opens the fourth
// level. Escape errors point at the backslash: byte 5 after "x = '", or byte 9 after "x = f'{y}".
const Invalid kInvalid[] = {
    {"x = (1,\n", "'(' was never closed", 4},
    {"x = [1, 2)\n", "closing parenthesis ')' does not match opening parenthesis '['", 9},
    {"x = )\n", "unmatched ')'", 4},
    {"if x\n    pass\n", "expected ':'", 4},
    {"if x:\npass\n", "expected an indented block", 6},
    // At the end of the text the error stands before the last line's end,
    // on the last line (CPython: 2:9, 4:1, 3:10, 1:9, 2:9).
    {"x = 1\nclass C:\n", "expected an indented block", 14},
    {"x = 1\nclass C:\n\n\n", "expected an indented block", 16},
    {"def f():\n    x = 1\n    if y:\n", "expected an indented block", 28},
    {"class C:\r\n", "expected an indented block", 8},
    {"x = 1\nclass C:", "expected an indented block", 14},
    {" x = 1\n", "unexpected indent", 0},
    {"if x:\n    a\n  b\n", "unindent does not match any outer indentation level", 12},
    {"if x:\n\ta\n        b\n", "inconsistent use of tabs and spaces in indentation", 9},
    {"x = 'abc\n", "unterminated string literal (detected at line 1)", 4},
    {"x = '''abc\n\n", "unterminated triple-quoted string literal (detected at line 3)", 4},
    {"x = f'{a'\n", "unterminated string literal (detected at line 1)", 8},
    {"x = f'}'\n", "f-string: single '}' is not allowed", 6},
    {"x = f'{}'\n", "f-string: valid expression required before '}'", 7},
    {"x = f'{a:{b:{c:{d}}}}'\n", "f-string: expressions nested too deeply", 15},
    {"x = f'{a!x}'\n", "f-string: invalid conversion character 'x': expected 's', 'r', or 'a'", 9},
    {"x = 0_7\n", "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers", 4},
    {"x = 1__0\n", "invalid decimal literal", 4},
    {"x = 0b102\n", "invalid digit '2' in binary literal", 8},
    {"x = 0x\n", "invalid hexadecimal literal", 4},
    {"x = 1abc\n", "invalid decimal literal", 4},
    {"x = \xE2\x82\xAC\n", "invalid character '\xE2\x82\xAC' (U+20AC)", 4},
    {"x\xC2\xA0= 1\n", "invalid non-printable character U+00A0", 1},
    {"\xE2\x80\x8Dx = 1\n", "invalid non-printable character U+200D", 0},  // ZWJ continues, never starts
    {"\xE3\x83\xBBx = 1\n", "invalid character '\xE3\x83\xBB' (U+30FB)", 0},
    {"x = '\\N{CJK UNIFIED IDEOGRAPH-2EE5E}'\n",  // one past the end of Extension I
     "(unicode error) 'unicodeescape' codec can't decode bytes in position 0: unknown Unicode character name", 5},
    {"x = 1\n\\\n", "unexpected EOF while parsing", 6},
    {"x = 1 \\ 2\n", "unexpected character after line continuation character", 6},
    {"x = b'\xC3\xA9'\n", "bytes can only contain ASCII literal characters", 4},
    {"x = 'a' b'b'\n", "cannot mix bytes and nonbytes literals", 4},
    {"x = '\\x1'\n", "(unicode error) 'unicodeescape' codec can't decode bytes in position 0: truncated \\xXX escape", 5},
    {"x = '\\N{NO SUCH CHARACTER}'\n",
     "(unicode error) 'unicodeescape' codec can't decode bytes in position 0: unknown Unicode character name", 5},
    {"x = f'{y}\\N{cjk unified ideograph-4E00}'\n",
     "(unicode error) 'unicodeescape' codec can't decode bytes in position 0: unknown Unicode character name", 9},
    {"x = '\\N{}'\n", "(unicode error) 'unicodeescape' codec can't decode bytes in position 0: malformed \\N character escape", 5},
    {"f(a) = 1\n", "cannot assign to function call", 0},
    {"a = b + c = 1\n", "cannot assign to expression", 4},
    {"a + 1 += 2\n", "'expression' is an illegal expression for augmented assignment", 0},
    {"(a, b): int\n", "only single target (not tuple) can be annotated", 0},
    {"(*a) = 1\n", "cannot use starred expression here", 3},
    {"f(**a, *b)\n", "iterable argument unpacking follows keyword argument unpacking", 9},
    {"f(a=1, b)\n", "positional argument follows keyword argument", 8},
    {"f(x for x in y, 1)\n", "Generator expression must be parenthesized", 14},
    {"def f(*): pass\n", "named arguments must follow bare *", 7},
    {"def f(a=1, b): pass\n", "parameter without a default follows parameter with a default", 12},
    {"from a import b,\n", "trailing comma not allowed without surrounding parentheses", 16},
    {"try:\n    pass\nexcept* A:\n    pass\nexcept B:\n    pass\n",
     "cannot have both 'except' and 'except*' on the same 'try'", 34},
    {"try:\n    pass\nexcept A, B as e:\n    pass\n", "multiple exception types must be parenthesized when using 'as'", 26},
    {"try:\n    pass\nx = 1\n", "expected 'except' or 'finally' block", 14},
    {"x = [a for a in b if c := d]\n", "invalid syntax", 23},
    {"x = a if b\n", "expected 'else' after 'if' expression", 10},
    {"print 'x'\n", "invalid syntax", 6},
    {"del f()\n", "cannot delete function call", 7},
    {"x = t'a' 'b'\n", "cannot mix t-string literals with string or bytes literals", 4},
    {"match x:\n    case b'a' 'b':\n        pass\n", "cannot mix bytes and nonbytes literals", 18},
};

// Only the first error is compared, so further errors that recovery may add are not checked.
TEST(Validity, ReportsFaultsWithMessageAndPosition) {
    for (const auto& c : kInvalid) {
        const auto module = parse_module(c.source);
        // ASSERT stops the test at the first source that yields no error, because front() on an
        // empty vector would be undefined behaviour.
        ASSERT_FALSE(module.errors.empty()) << c.source;
        EXPECT_EQ(module.errors.front().message, c.message) << c.source;
        EXPECT_EQ(module.errors.front().range.begin, c.begin) << c.source;
        // An error's range must never end before it begins.
        EXPECT_LE(module.errors.front().range.begin, module.errors.front().range.end) << c.source;
    }
}

// digits is 4300 sevens, exactly the limit. Float, imaginary and exponent forms, a hex literal of
// 4301 digits, 5000 zeros, and 4299 digits plus "_1" (4300 digits, since the underscore is not
// counted) must all be accepted.
TEST(Validity, DecimalIntegersHaveADigitLimit) {
    const std::string digits(4300, '7');
    for (const std::string& ok : {digits, digits + "1.5", digits + "1j", digits + "1e3", "0x" + digits + "1",
                                  std::string(5000, '0'), digits.substr(1) + "_1"}) {
        // The literal's length is streamed to tell which case failed.
        EXPECT_EQ(parse_module("x = " + ok + "\n").error_count, 0u) << ok.size();
    }
    // 4300 sevens plus "_1" make 4301 digits once the underscore is skipped, one past the limit.
    const auto m = parse_module("x = " + digits + "_1\n");
    ASSERT_EQ(m.errors.size(), 1u);
    // Only the leading part of the message, through the first semicolon, is compared; what follows
    // it is left free.
    EXPECT_EQ(m.errors.front().message.substr(0, 85),
              "Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits;");
    // The error starts at byte 4, the literal's first digit after "x = ".
    EXPECT_EQ(m.errors.front().range.begin, 4u);
}

// A single null byte gives one error at its own offset and an empty body, even though the lines
// around it are valid.
TEST(Validity, NullByteAnywhereRejectsTheWholeModule) {
    // The explicit length keeps the embedded null, where the C-string constructor would stop.
    // Bytes 0 to 4 are "x = 1", so the null is byte 5. A length of 12 leaves out the final
    // newline.
    const auto module = parse_module(std::string("x = 1\0\ny = 2\n", 12));
    ASSERT_EQ(module.errors.size(), 1u);
    EXPECT_EQ(module.errors.front().message, "source code cannot contain null bytes");
    EXPECT_EQ(module.errors.front().range.begin, 5u);
    EXPECT_TRUE(module.body.empty());
}

}  // namespace
