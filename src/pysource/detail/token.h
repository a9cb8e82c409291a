#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::pysource::detail {

enum class Tok : std::uint8_t {
    name,
    number,
    string,          // a whole plain, raw or bytes literal
    fstring_start,   // f"/t" prefix and opening quote
    fstring_middle,  // literal text of an f-string or of a format specifier
    fstring_end,
    op,
    newline,
    indent,
    dedent,
    end,
    error,  // `sub` indexes the lexer's error list
};

enum class Op : std::uint8_t {
    none,
    lpar, rpar, lsqb, rsqb, lbrace, rbrace,
    colon, comma, semi, dot, ellipsis, arrow, walrus, at, exclamation,
    plus, minus, star, slash, dslash, percent, dstar, vbar, amper, circumflex, tilde,
    lshift, rshift,
    eq, ne, lt, gt, le, ge, assign,
    plus_eq, minus_eq, star_eq, slash_eq, dslash_eq, percent_eq, dstar_eq,
    vbar_eq, amper_eq, circumflex_eq, lshift_eq, rshift_eq, at_eq,
};

// Hard keywords plus the soft keywords the grammar looks at.
enum class Kw : std::uint8_t {
    none,
    kw_false, kw_none, kw_true, kw_and, kw_as, kw_assert, kw_async, kw_await, kw_break,
    kw_class, kw_continue, kw_def, kw_del, kw_elif, kw_else, kw_except, kw_finally,
    kw_for, kw_from, kw_global, kw_if, kw_import, kw_in, kw_is, kw_lambda,
    kw_nonlocal, kw_not, kw_or, kw_pass, kw_raise, kw_return, kw_try, kw_while,
    kw_with, kw_yield,
    last_hard = kw_yield,
    soft_match, soft_case, soft_type, soft_underscore,
};

// String flags carried by `string` and `fstring_start` tokens.
inline constexpr std::uint8_t kStrBytes = 1;
inline constexpr std::uint8_t kStrFormat = 2;    // f-string
inline constexpr std::uint8_t kStrTemplate = 4;  // t-string

struct Token {
    Tok kind = Tok::end;
    std::uint8_t sub = 0;    // Op, Kw, string flags or error index
    std::uint8_t flags = 0;  // kPrecededBySpace...
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t error = 0;  // index into the error list for Tok::error

    [[nodiscard]] Op op() const { return kind == Tok::op ? static_cast<Op>(sub) : Op::none; }
    [[nodiscard]] Kw kw() const { return kind == Tok::name ? static_cast<Kw>(sub) : Kw::none; }
    [[nodiscard]] bool is_hard_keyword() const {
        return kind == Tok::name && sub != 0 && sub <= static_cast<std::uint8_t>(Kw::last_hard);
    }
};

inline constexpr std::uint8_t kTokFollowsSpace = 1;  // white space right before the token

struct LexError {
    std::string message;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

struct TokenStream {
    std::vector<Token> tokens;
    std::vector<LexError> errors;
};

// Nesting limits, so hostile input ends in a clean error.
inline constexpr std::size_t kMaxBracketDepth = 200;
inline constexpr std::size_t kMaxIndentDepth = 100;
inline constexpr std::size_t kMaxFstringDepth = 150;

// Splits a whole module into tokens. Never fails: a lexical error becomes a
// Tok::error token, after which the lexer resumes at the next line.
TokenStream tokenize(std::string_view source);

}  // namespace vossik::pysource::detail
