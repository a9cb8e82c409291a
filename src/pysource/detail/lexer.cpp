/*
 * Turns Python source text into a TokenStream that holds tokens and a list of error messages.
 * tokenize builds a Lexer, and its run loop looks at the current byte and hands off to handlers
 * for indentation, line ends, names and string prefixes, numbers, strings and operators. Each
 * handler advances pos_ and calls emit or error, and lexing goes on after an error. The handlers
 * share several stacks: the bracket stack drives implicit line joining and bracket matching, two
 * parallel indent stacks measure indentation, and a mode stack switches f-strings and t-strings
 * between literal text, replacement expressions and format specifiers. On every return path the
 * stream ends with an end token.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include "base/utf8.h"
#include "pysource/detail/token.h"
#include "pysource/detail/unicode_tables.h"

namespace vossik::pysource::detail {
namespace {

// A tab moves the column to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16.
constexpr std::uint32_t kTabSize = 8;
// Python refuses to convert longer decimal integers, literals included.
constexpr std::size_t kMaxIntegerDigits = 4300;

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Bytes of 0x80 and above are accepted here so that multi-byte UTF-8 characters are gathered into
// a name. name_or_string then checks them against the XID tables.
bool is_ident_byte(char c) {
    return is_ascii_alpha(c) || is_digit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_newline(char c) { return c == '\n' || c == '\r'; }

constexpr std::uint32_t kInvalidCodePoint = 0xFFFFFFFFu;

// The cp and length of one UTF-8 step. An invalid sequence is reported as kInvalidCodePoint.
struct Decoded {
    std::uint32_t cp;
    std::uint32_t length;  // bytes consumed, at least 1
};

// The scalar value at `pos`; malformed input yields kInvalidCodePoint with
// length 1, so that a scan always moves on and reports the first bad byte.
Decoded decode_utf8(std::string_view s, std::size_t pos) {
    const Utf8Step step = decode_utf8_step(s, pos);
    if (!step.valid) return {kInvalidCodePoint, 1};
    return {static_cast<std::uint32_t>(step.code_point), static_cast<std::uint32_t>(step.length)};
}

struct KeywordEntry {
    std::string_view text;
    Kw kw;
};

// Holds 35 hard keywords plus the soft keywords match, case, type and _, which carry Kw::soft_*
// values so the parser can decide how to treat them.
constexpr std::array<KeywordEntry, 39> kKeywords{{
    {"False", Kw::kw_false},   {"None", Kw::kw_none},         {"True", Kw::kw_true},
    {"and", Kw::kw_and},       {"as", Kw::kw_as},             {"assert", Kw::kw_assert},
    {"async", Kw::kw_async},   {"await", Kw::kw_await},       {"break", Kw::kw_break},
    {"class", Kw::kw_class},   {"continue", Kw::kw_continue}, {"def", Kw::kw_def},
    {"del", Kw::kw_del},       {"elif", Kw::kw_elif},         {"else", Kw::kw_else},
    {"except", Kw::kw_except}, {"finally", Kw::kw_finally},   {"for", Kw::kw_for},
    {"from", Kw::kw_from},     {"global", Kw::kw_global},     {"if", Kw::kw_if},
    {"import", Kw::kw_import}, {"in", Kw::kw_in},             {"is", Kw::kw_is},
    {"lambda", Kw::kw_lambda}, {"nonlocal", Kw::kw_nonlocal}, {"not", Kw::kw_not},
    {"or", Kw::kw_or},         {"pass", Kw::kw_pass},         {"raise", Kw::kw_raise},
    {"return", Kw::kw_return}, {"try", Kw::kw_try},           {"while", Kw::kw_while},
    {"with", Kw::kw_with},     {"yield", Kw::kw_yield},       {"match", Kw::soft_match},
    {"case", Kw::soft_case},   {"type", Kw::soft_type},       {"_", Kw::soft_underscore},
}};

Kw keyword_of(std::string_view word) {
    // No keyword is longer than 8 letters ("continue", "nonlocal"), so longer words skip the scan.
    if (word.size() > 8) return Kw::none;
    for (const auto& entry : kKeywords) {
        if (entry.text == word) return entry.kw;
    }
    return Kw::none;
}

// Flags of a valid string prefix, or -1 when `word` is not one.
int string_prefix_flags(std::string_view word) {
    // A prefix has at most two letters, as in "rb" or "Rf".
    if (word.size() > 2) return -1;
    bool r = false, b = false, f = false, t = false, u = false;
    for (char c : word) {
        // OR-ing with 0x20 lower-cases ASCII letters, so "R" and "r" both match the same case. A
        // repeated letter such as "rr" is rejected.
        switch (c | 0x20) {
            case 'r': if (r) return -1; r = true; break;
            case 'b': if (b) return -1; b = true; break;
            case 'f': if (f) return -1; f = true; break;
            case 't': if (t) return -1; t = true; break;
            case 'u': if (u) return -1; u = true; break;
            default: return -1;
        }
    }
    // "u" is valid only on its own, so "ur" is rejected. At most one of b, f and t may appear:
    // "rb", "fr" and "tR" are accepted, but "bf" is not. For example, "Rb" yields kStrBytes |
    // 0x80.
    if (u && word.size() != 1) return -1;
    if (int(b) + int(f) + int(t) > 1) return -1;
    int flags = 0;
    if (b) flags |= kStrBytes;
    if (f) flags |= kStrFormat;
    if (t) flags |= kStrTemplate;
    // This bit lies above the kStr* flags; string_literal reads it as raw and masks it off with
    // 0x7F.
    if (r) flags |= 0x80;  // raw, stripped before storing
    return flags;
}

// Produces at least four upper-case digits: 0x9 becomes "0009", and 0x1F600 becomes "1F600".
std::string code_point_hex(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
    return buf;
}

// Undecodable bytes get the UTF-8 message. C0 controls, DEL and code points in kNonPrintable are
// named only by their U+ number. Any other character is quoted with its own bytes as well as its
// number.
std::string invalid_character_message(std::string_view source, std::size_t pos, std::uint32_t cp) {
    if (cp == kInvalidCodePoint) return "invalid utf-8 in source";
    if (cp < 0x20 || cp == 0x7F || in_ranges(kNonPrintable, kNonPrintable_size, cp)) {
        return "invalid non-printable character U+" + code_point_hex(cp);
    }
    const auto len = decode_utf8(source, pos).length;
    return "invalid character '" + std::string(source.substr(pos, len)) + "' (U+" + code_point_hex(cp) + ")";
}

// tokenize builds a separate Lexer for each source text, and run moves the stream out at the end.
class Lexer {
public:
    explicit Lexer(std::string_view source) : s_(source) {}

    TokenStream run();

private:
    // body is the literal text of an f-string or t-string. expr is a replacement field, lexed as
    // ordinary tokens. format is the specifier after the field's top-level ':', which is scanned
    // as text again.
    enum class ModeKind : std::uint8_t { body, expr, format };
    struct Mode {
        ModeKind kind;
        char quote;
        bool triple;
        bool raw;
        std::uint8_t flags;
        // For a body mode this is the bracket depth before the f-string opened, which
        // abandon_fstrings uses to restore the stack. For an expr mode it is the depth that
        // includes the field's '{'. A format mode copies the base of its field.
        std::size_t base;  // bracket depth that ends the replacement field (expr)
    };
    // ch is the opening character, and pos is its offset, used for the "was never closed" message.
    struct Bracket {
        char ch;
        std::uint32_t pos;
    };

    // Returns '\0' past the end, so lookahead never reads out of range. run rejects any text that
    // contains a NUL, so '\0' can only mean the end.
    [[nodiscard]] char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
    [[nodiscard]] bool eof() const { return pos_ >= s_.size(); }

    // Records whether whitespace came before this token and then clears the flag. It also marks
    // the line as holding tokens, so a NEWLINE is produced when the line ends.
    void emit(Tok kind, std::uint8_t sub, std::size_t begin, std::size_t end) {
        Token t;
        t.kind = kind;
        t.sub = sub;
        t.flags = space_before_ ? kTokFollowsSpace : 0;
        t.begin = static_cast<std::uint32_t>(begin);
        t.end = static_cast<std::uint32_t>(end);
        out_.tokens.push_back(t);
        space_before_ = false;
        line_has_tokens_ = true;
    }
    void emit_op(Op op, std::size_t begin, std::size_t end) {
        emit(Tok::op, static_cast<std::uint8_t>(op), begin, end);
    }
    // Clamps the range to the text and never lets end fall before begin. The error token stores
    // the index of its message in out_.errors. It also sets line_has_tokens_, so a line that holds
    // only an error still ends with a NEWLINE.
    void error(std::string message, std::size_t begin, std::size_t end, std::size_t detected_at = kNoDetect) {
        Token t;
        t.kind = Tok::error;
        t.begin = static_cast<std::uint32_t>(std::min(begin, s_.size()));
        t.end = static_cast<std::uint32_t>(std::min(std::max(begin, end), s_.size()));
        t.error = static_cast<std::uint32_t>(out_.errors.size());
        if (detected_at != kNoDetect) message += " (detected at line " + std::to_string(line_of(detected_at)) + ")";
        out_.errors.push_back({std::move(message), t.begin, t.end});
        out_.tokens.push_back(t);
        line_has_tokens_ = true;
    }
    static constexpr std::size_t kNoDetect = static_cast<std::size_t>(-1);

    // 1-based line of an offset; only used to word a few error messages, and
    // lines are counted from the last answer so repeated calls stay linear.
    std::size_t line_of(std::size_t offset) {
        // An offset before the cached one restarts the count from the beginning of the text.
        if (offset < line_cache_offset_) {
            line_cache_offset_ = 0;
            line_cache_line_ = 1;
        }
        for (std::size_t i = line_cache_offset_; i < offset && i < s_.size(); ++i) {
            if (s_[i] == '\n' || (s_[i] == '\r' && at(i + 1) != '\n')) ++line_cache_line_;
        }
        line_cache_offset_ = offset;
        return line_cache_line_;
    }

    // The end of the text less one final line end (LF, CR LF or CR).
    [[nodiscard]] std::size_t end_of_last_line() const {
        std::size_t end = s_.size();
        if (end > 0 && s_[end - 1] == '\n') {
            --end;
            if (end > 0 && s_[end - 1] == '\r') --end;
        } else if (end > 0 && s_[end - 1] == '\r') {
            --end;
        }
        return end;
    }

    void skip_to_eol() {
        while (!eof() && !is_newline(s_[pos_])) ++pos_;
    }

    void indentation();
    void newline_or_skip();
    void name_or_string();
    void number();
    void string_literal(std::size_t start, int flags);
    void fstring_text();
    void fstring_failed(std::string message, std::size_t begin, std::size_t detected_at);
    void abandon_fstrings();
    void operator_token();
    bool check_literal_body(std::size_t literal, std::size_t begin, std::size_t end, bool bytes, bool raw);
    bool end_of_number(std::size_t num_start, const char* kind);
    bool digits_tail(const char* kind, std::size_t num_start, bool (*ok)(char));

    std::string_view s_;
    std::size_t pos_ = 0;
    // Holds the tokens and the error messages that error tokens point to. run moves it out as its
    // result.
    TokenStream out_;
    // Holds the currently open brackets, including the '{' of each f-string replacement field.
    // While it is not empty, line ends are joined and indentation is not measured.
    std::vector<Bracket> brackets_;
    // Each indentation level is stored twice. indents_ uses tab stops of 8, and alt_indents_
    // counts every tab as one column. A level must compare the same way in both stacks, otherwise
    // its meaning would depend on the tab size. Both stacks start with the outermost level 0 and
    // are always pushed and popped together.
    std::vector<std::uint32_t> indents_{0};
    std::vector<std::uint32_t> alt_indents_{0};
    // An empty stack means ordinary code. Otherwise the top mode decides whether run scans
    // f-string text or lexes tokens.
    std::vector<Mode> modes_;
    // Counts the open f-strings and t-strings, which is checked against kMaxFstringDepth.
    std::size_t fstring_depth_ = 0;
    // Set after a logical line ends outside brackets, so that the next pass through run measures
    // indentation first.
    bool at_bol_ = true;
    bool line_has_tokens_ = false;
    bool space_before_ = false;
    std::size_t line_cache_offset_ = 0;
    std::size_t line_cache_line_ = 1;
};

TokenStream Lexer::run() {
    // A leading UTF-8 byte order mark is skipped.
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // A NUL byte anywhere stops lexing before any tokens are made: the result holds one error and
    // the end token.
    if (const auto nul = s_.find('\0'); nul != std::string_view::npos) {
        error("source code cannot contain null bytes", nul, nul + 1);
        emit(Tok::end, 0, s_.size(), s_.size());
        return std::move(out_);
    }
    // Reserving about one token per four bytes only sizes the buffer ahead of time.
    out_.tokens.reserve(s_.size() / 4 + 16);
    for (;;) {
        // An error inside an f-string drops all f-string state and resumes on the next line.
        // tokens cannot be empty here, because fstring_start was emitted when the mode was pushed.
        if (!modes_.empty() && out_.tokens.back().kind == Tok::error) abandon_fstrings();
        // Body and format modes are scanned as text; expr mode falls through to ordinary lexing.
        if (!modes_.empty() && modes_.back().kind != ModeKind::expr) {
            fstring_text();
            continue;
        }
        if (at_bol_ && brackets_.empty()) {
            indentation();
        }
        while (!eof() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\f')) {
            ++pos_;
            space_before_ = true;
        }
        if (eof()) {
            // After reporting the error, modes_ is empty, so the next pass reaches this
            // end-of-text branch again and closes the stream.
            if (!modes_.empty()) {
                fstring_failed("f-string: expecting '}'", pos_, kNoDetect);
                continue;
            }
            if (!brackets_.empty()) {
                // Reports the outermost unclosed bracket: in "f(a[1", it is the '(' that was never
                // closed.
                const auto& b = brackets_.front();
                error(std::string("'") + b.ch + "' was never closed", b.pos, b.pos + 1);
                brackets_.clear();
            }
            // The tokens that close the text stand on its last line, before
            // that line's end, as CPython places them: an error found there
            // ("expected an indented block" after a last `class C:`) is
            // reported on the last line, not on a line past the end.
            const std::size_t last = end_of_last_line();
            // Emits a NEWLINE only if the last line held tokens. It then emits one DEDENT for each
            // level above the outermost and finally the end token, all with zero width at the end
            // of the last line.
            if (line_has_tokens_) emit(Tok::newline, 0, last, last);
            while (indents_.size() > 1) {
                indents_.pop_back();
                alt_indents_.pop_back();
                emit(Tok::dedent, 0, last, last);
            }
            emit(Tok::end, 0, last, last);
            break;
        }
        const char c = s_[pos_];
        // The line end after a comment is handled on the next pass, so a comment-only line
        // produces no NEWLINE.
        if (c == '#') {
            skip_to_eol();
            continue;
        }
        if (is_newline(c)) {
            newline_or_skip();
            continue;
        }
        // A backslash must be followed directly by a line end. The next physical line continues
        // the logical line, so at_bol_ stays clear and no indentation is measured.
        if (c == '\\') {
            const std::size_t start = pos_;
            ++pos_;
            if (eof()) {
                error("unexpected EOF while parsing", start, pos_);
                continue;
            }
            if (!is_newline(s_[pos_])) {
                error("unexpected character after line continuation character", start, pos_);
                skip_to_eol();
                continue;
            }
            // CR LF counts as one line end.
            pos_ += (s_[pos_] == '\r' && at(pos_ + 1) == '\n') ? 2 : 1;
            space_before_ = true;
            // A continuation at the very end of the text has no line left to join.
            if (eof()) error("unexpected EOF while parsing", start, pos_);
            continue;
        }
        // Any byte of 0x80 or above starts a name; name_or_string decides whether it is valid.
        if (is_ascii_alpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            name_or_string();
        } else if (is_digit(c) || (c == '.' && is_digit(at(pos_ + 1)))) {
            number();
        } else if (c == '"' || c == '\'') {
            string_literal(pos_, 0);
        } else {
            operator_token();
        }
    }
    return std::move(out_);
}

void Lexer::newline_or_skip() {
    const std::size_t start = pos_;
    pos_ += (s_[pos_] == '\r' && at(pos_ + 1) == '\n') ? 2 : 1;
    // Inside brackets the line end is only skipped, with no NEWLINE and no change to at_bol_.
    if (!brackets_.empty()) return;  // implicit line joining
    // Blank lines and lines that hold only a comment produce no NEWLINE.
    if (line_has_tokens_) {
        emit(Tok::newline, 0, start, pos_);
        line_has_tokens_ = false;
    }
    at_bol_ = true;
}

void Lexer::indentation() {
    at_bol_ = false;
    std::uint32_t col = 0;
    std::uint32_t alt = 0;
    const std::size_t start = pos_;
    // Indentation cannot be split over physical lines: a line continuation
    // inside it is skipped, and the column of the first one (when not 0)
    // is the indentation of what follows.
    std::uint32_t continuation_col = 0;
    std::uint32_t continuation_alt = 0;
    while (!eof()) {
        const char c = s_[pos_];
        if (c == ' ') {
            ++col;
            ++alt;
        } else if (c == '\t') {
            // With two spaces and then a tab, col rounds from 2 to 8, while alt becomes 3.
            col = (col / kTabSize + 1) * kTabSize;
            ++alt;
        } else if (c == '\f') {
            // A form feed resets both counts, so only the whitespace after it counts.
            col = alt = 0;
        } else if (c == '\\' && is_newline(at(pos_ + 1))) {
            // Only the column of the first continuation is kept.
            if (continuation_col == 0) {
                continuation_col = col;
                continuation_alt = alt;
            }
            const std::size_t backslash = pos_;
            // Skips the backslash together with an LF, a CR or a CR LF.
            pos_ += (at(pos_ + 1) == '\r' && at(pos_ + 2) == '\n') ? 3 : 2;
            if (eof()) error("unexpected EOF while parsing", backslash, pos_);
            continue;
        } else {
            break;
        }
        ++pos_;
    }
    // Blank lines, comment-only lines and the end of the text leave the
    // indentation alone.
    if (eof() || s_[pos_] == '#' || is_newline(s_[pos_])) return;
    // For four spaces, a backslash-newline and two more spaces before x, the count reaches 6, but
    // the line is indented at the saved 4.
    if (continuation_col != 0) {
        col = continuation_col;
        alt = continuation_alt;
    }
    // At the same column, the tab-as-one count must agree too. Eight spaces and one tab both reach
    // column 8, but their alt counts are 8 and 1, so this is an error.
    if (col == indents_.back()) {
        if (alt != alt_indents_.back()) {
            error("inconsistent use of tabs and spaces in indentation", start, pos_);
        }
    } else if (col > indents_.back()) {
        if (indents_.size() >= kMaxIndentDepth) {  // the outermost level counts too
            error("too many levels of indentation", start, pos_);
            return;
        }
        // A deeper level must also be deeper when each tab counts as one.
        if (alt <= alt_indents_.back()) {
            error("inconsistent use of tabs and spaces in indentation", start, pos_);
            return;
        }
        indents_.push_back(col);
        alt_indents_.push_back(alt);
        emit(Tok::indent, 0, start, pos_);
    } else {
        // Each level deeper than col is popped and yields a zero-width DEDENT. With the stack [0,
        // 4, 8] and col 2, two DEDENTs are emitted, and the line is then reported because 0 is not
        // 2.
        while (indents_.size() > 1 && col < indents_.back()) {
            indents_.pop_back();
            alt_indents_.pop_back();
            emit(Tok::dedent, 0, pos_, pos_);
        }
        if (col != indents_.back()) {
            error("unindent does not match any outer indentation level", start, pos_);
        } else if (alt != alt_indents_.back()) {
            error("inconsistent use of tabs and spaces in indentation", start, pos_);
        }
    }
    // The tokens emitted above do not make the line a logical line by themselves.
    line_has_tokens_ = false;
}

void Lexer::name_or_string() {
    const std::size_t start = pos_;
    bool non_ascii = false;
    // ASCII identifier bytes are taken one at a time and non-ASCII characters as whole UTF-8
    // sequences. An invalid byte advances by one.
    while (!eof() && is_ident_byte(s_[pos_])) {
        if (static_cast<unsigned char>(s_[pos_]) >= 0x80) {
            non_ascii = true;
            pos_ += decode_utf8(s_, pos_).length;
        } else {
            ++pos_;
        }
    }
    const std::string_view word = s_.substr(start, pos_ - start);
    // Only an all-ASCII word directly followed by a quote can be a prefix. "rb'x'" is one string,
    // while "xy'a'" is a name followed by a string.
    if (!non_ascii && !eof() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
        const int flags = string_prefix_flags(word);
        if (flags >= 0) {
            string_literal(start, flags);
            return;
        }
    }
    // The first character must be '_', an ASCII letter or in XID_Start. The rest must be ASCII
    // identifier characters or in XID_Continue. The first character that fails is reported alone,
    // and the name is dropped.
    if (non_ascii) {
        for (std::size_t i = start; i < pos_;) {
            const auto d = decode_utf8(s_, i);
            const bool ok = i == start
                ? (d.cp == '_' || (d.cp < 0x80 ? is_ascii_alpha(static_cast<char>(d.cp))
                                                : in_ranges(kXidStart, kXidStart_size, d.cp)))
                : (d.cp < 0x80 ? is_ident_byte(static_cast<char>(d.cp))
                               : d.cp != kInvalidCodePoint && in_ranges(kXidContinue, kXidContinue_size, d.cp));
            if (!ok) {
                error(invalid_character_message(s_, i, d.cp), i, i + d.length);
                return;
            }
            i += d.length;
        }
        // A name with non-ASCII characters is never a keyword, so its sub is 0.
        emit(Tok::name, 0, start, pos_);
        return;
    }
    // sub holds the Kw value, which is Kw::none for a plain name.
    emit(Tok::name, static_cast<std::uint8_t>(keyword_of(word)), start, pos_);
}

// A number may be followed directly by one of a few keywords ("1if x else
// y"); any other identifier character glued to it makes it invalid.
bool Lexer::end_of_number(std::size_t num_start, const char* kind) {
    if (eof() || !is_ident_byte(s_[pos_])) return true;
    static constexpr std::array<std::string_view, 8> kAllowed{"and", "else", "for", "if", "in", "is", "not", "or"};
    for (auto kw : kAllowed) {
        // Only the keyword's letters are compared; whatever follows them is left for the next
        // token.
        if (s_.substr(pos_, kw.size()) == kw) return true;
    }
    while (!eof() && is_ident_byte(s_[pos_])) ++pos_;
    error(std::string("invalid ") + kind + " literal", num_start, pos_);
    return false;
}

// Digits with single underscores between them; the caller has seen one
// valid digit position. Returns false after reporting an error.
bool Lexer::digits_tail(const char* kind, std::size_t num_start, bool (*ok)(char)) {
    // "1_000" passes, because each '_' is followed by a digit. "1__0" and a trailing "1_" both
    // fail, and the error covers the identifier characters after the bad underscore.
    for (;;) {
        while (!eof() && ok(s_[pos_])) ++pos_;
        if (at(pos_) != '_') return true;
        ++pos_;
        if (!ok(at(pos_))) {
            while (!eof() && is_ident_byte(s_[pos_])) ++pos_;
            error(std::string("invalid ") + kind + " literal", num_start, pos_);
            return false;
        }
    }
}

void Lexer::number() {
    const std::size_t start = pos_;
    // Emits the number only if nothing invalid is glued to its end.
    auto finish = [&](const char* kind) {
        if (end_of_number(start, kind)) emit(Tok::number, 0, start, pos_);
    };
    // Returns true when the caller should finish the literal, and false when this lambda has
    // already emitted it or reported an error. "1e5j" passes. For "1else", the 'l' after the e is
    // not a digit, so pos_ goes back to the e and "else" is allowed. For "1e+", the bare e is
    // reported.
    auto exponent_and_imag = [&]() -> bool {
        if ((at(pos_) | 0x20) == 'e') {
            const std::size_t e = pos_;
            ++pos_;
            if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
            if (!is_digit(at(pos_))) {
                pos_ = e;  // "1else": the e starts a keyword, or the literal is bad
                if (!end_of_number(start, "decimal")) return false;
                emit(Tok::number, 0, start, pos_);
                return false;
            }
            if (!digits_tail("decimal", start, is_digit)) return false;
        }
        // A single j or J makes the number imaginary.
        if ((at(pos_) | 0x20) == 'j') ++pos_;
        return true;
    };
    // The caller has already checked that a digit follows the dot.
    if (s_[pos_] == '.') {  // ".5"
        ++pos_;
        if (!digits_tail("decimal", start, is_digit)) return;
        if (exponent_and_imag()) finish("decimal");
        return;
    }
    if (s_[pos_] == '0') {
        // Lower-cased, so "0X", "0O" and "0B" work too.
        const char p = static_cast<char>(at(pos_ + 1) | 0x20);
        if (p == 'x' || p == 'o' || p == 'b') {
            pos_ += 2;
            const char* kind = p == 'x' ? "hexadecimal" : p == 'o' ? "octal" : "binary";
            bool (*ok)(char) = p == 'x' ? is_hex
                              : p == 'o' ? +[](char c) { return c >= '0' && c <= '7'; }
                                         : +[](char c) { return c == '0' || c == '1'; };
            // One underscore is allowed right after the prefix, as in "0x_ff".
            if (at(pos_) == '_') ++pos_;
            // In "0b2", the error points at the digit 2. In "0x" with no digits, or "0xg", it
            // covers the prefix.
            if (!ok(at(pos_))) {
                const char bad = at(pos_);
                if (is_digit(bad)) {
                    error(std::string("invalid digit '") + bad + "' in " + kind + " literal", pos_, pos_ + 1);
                } else {
                    error(std::string("invalid ") + kind + " literal", start, pos_);
                }
                while (!eof() && is_ident_byte(s_[pos_])) ++pos_;
                return;
            }
            if (!digits_tail(kind, start, ok)) return;
            // The digit tail stops before an out-of-range decimal digit, so "0o78" reports '8'.
            if (p != 'x' && is_digit(at(pos_))) {
                error(std::string("invalid digit '") + at(pos_) + "' in " + kind + " literal", pos_, pos_ + 1);
                while (!eof() && is_ident_byte(s_[pos_])) ++pos_;
                return;
            }
            finish(kind);
            return;
        }
        // Zeros, possibly followed by more digits: only valid as a float,
        // an imaginary number or zero itself.
        if (!digits_tail("decimal", start, is_digit)) return;
        bool nonzero = false;
        // nonzero is set if any character other than '0' or '_' was seen. "00" and "0_0" are
        // accepted, "007" is an error, and "09.5" is a valid float.
        for (std::size_t i = start; i < pos_; ++i) nonzero = nonzero || (s_[i] != '0' && s_[i] != '_');
        const char n = at(pos_);
        if (n == '.' || (n | 0x20) == 'e' || (n | 0x20) == 'j') {
            if (n == '.') {
                ++pos_;
                // "0." and "00." are floats even with no digits after the dot.
                if (is_digit(at(pos_)) && !digits_tail("decimal", start, is_digit)) return;
            }
            if (exponent_and_imag()) finish("decimal");
            return;
        }
        if (nonzero) {
            error("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
                  start, pos_);
            return;
        }
        finish("decimal");
        return;
    }
    if (!digits_tail("decimal", start, is_digit)) return;
    const std::size_t int_end = pos_;
    if (at(pos_) == '.') {
        ++pos_;
        // "1." and "1.e5" are valid floats.
        if (is_digit(at(pos_)) && !digits_tail("decimal", start, is_digit)) return;
    }
    if (!exponent_and_imag()) return;
    // The literal is a plain integer only if no '.', exponent or j moved pos_ past the digits.
    // Underscores are not counted, so 4301 digits fail while 4300 pass.
    if (pos_ == int_end) {
        const auto digits = static_cast<std::size_t>(
            std::count_if(s_.begin() + static_cast<std::ptrdiff_t>(start), s_.begin() + static_cast<std::ptrdiff_t>(pos_),
                          [](char c) { return c != '_'; }));
        if (digits > kMaxIntegerDigits) {
            error("Exceeds the limit (" + std::to_string(kMaxIntegerDigits) +
                      " digits) for integer string conversion: value has " + std::to_string(digits) +
                      " digits; use sys.set_int_max_str_digits() to increase the limit - Consider hexadecimal for "
                      "huge integer literals to avoid decimal conversion limits.",
                  start, pos_);
            return;
        }
    }
    finish("decimal");
}

// Checks the escapes of a literal's text (between the quotes, or one literal
// part of an f-string) the way the string decoders do; `literal` is where
// the whole literal starts.
bool Lexer::check_literal_body(std::size_t literal, std::size_t begin, std::size_t end, bool bytes, bool raw) {
    // Any byte of 0x80 or above in a bytes literal is an error covering the literal from its start
    // up to pos_.
    if (bytes) {
        for (std::size_t i = begin; i < end; ++i) {
            if (static_cast<unsigned char>(s_[i]) >= 0x80) {
                error("bytes can only contain ASCII literal characters", literal, pos_);
                return false;
            }
        }
    }
    // A raw literal has no escapes to check.
    if (raw) return true;
    for (std::size_t i = begin; i < end; ++i) {
        if (s_[i] != '\\') continue;
        // A backslash in the last position of the body has no escape letter after it and is not
        // checked.
        if (i + 1 >= end) break;
        const char e = s_[i + 1];
        // Reads exactly count hex digits after the escape letter, all of which must lie inside the
        // body.
        auto hex_run = [&](std::size_t count, std::uint32_t* value) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t j = i + 2 + k;
                if (j >= end || !is_hex(s_[j])) return false;
                const char h = s_[j];
                v = v * 16 + static_cast<std::uint32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            *value = v;
            return true;
        };
        std::uint32_t value = 0;
        // Positions are counted from the start of the body, as in the codec messages.
        const auto rel = std::to_string(i - begin);
        // \x needs exactly two hex digits in both str and bytes literals.
        if (e == 'x') {
            if (!hex_run(2, &value)) {
                error(bytes ? "(value error) invalid \\x escape at position " + rel
                            : "(unicode error) 'unicodeescape' codec can't decode bytes in position " + rel +
                                  ": truncated \\xXX escape",
                      i, i + 2);
                return false;
            }
        } else if (!bytes && (e == 'u' || e == 'U')) {
            const std::size_t count = e == 'u' ? 4 : 8;
            if (!hex_run(count, &value)) {
                error("(unicode error) 'unicodeescape' codec can't decode bytes in position " + rel +
                          (e == 'u' ? ": truncated \\uXXXX escape" : ": truncated \\UXXXXXXXX escape"),
                      i, i + 2);
                return false;
            }
            if (value > 0x10FFFF) {
                error("(unicode error) 'unicodeescape' codec can't decode bytes in position " + rel +
                          ": illegal Unicode character",
                      i, i + 2 + count);
                return false;
            }
        } else if (!bytes && e == 'N') {
            // \N must be followed by '{' and a non-empty name, and the closing brace is searched
            // for only inside the body. After the name is checked, i jumps to the '}'.
            std::size_t j = i + 2;
            const bool braced = j < end && s_[j] == '{';
            const std::size_t close = braced ? s_.substr(0, end).find('}', j) : std::string_view::npos;
            if (close == std::string_view::npos || close == j + 1) {
                error("(unicode error) 'unicodeescape' codec can't decode bytes in position " + rel +
                          ": malformed \\N character escape",
                      i, i + 2);
                return false;
            }
            if (!is_character_name(s_.substr(j + 1, close - j - 1))) {
                error("(unicode error) 'unicodeescape' codec can't decode bytes in position " + rel +
                          ": unknown Unicode character name",
                      i, close + 1);
                return false;
            }
            i = close;
            continue;
        }
        ++i;  // the escaped character is never a backslash we should look at
    }
    return true;
}

void Lexer::string_literal(std::size_t start, int prefix) {
    // The raw bit comes from string_prefix_flags, and the rest of prefix is the stored sub.
    const bool raw = (prefix & 0x80) != 0;
    const auto flags = static_cast<std::uint8_t>(prefix & 0x7F);
    const char quote = s_[pos_];
    const bool triple = at(pos_ + 1) == quote && at(pos_ + 2) == quote;
    pos_ += triple ? 3 : 1;
    // f-strings and t-strings are not scanned here. Their start token is emitted, and a body mode
    // remembers the quote and the current bracket depth; run then hands over to fstring_text.
    if (flags & (kStrFormat | kStrTemplate)) {
        if (fstring_depth_ + 1 >= kMaxFstringDepth) {
            error("too many nested f-strings", start, pos_);
            skip_to_eol();
            return;
        }
        emit(Tok::fstring_start, flags, start, pos_);
        modes_.push_back({ModeKind::body, quote, triple, raw, flags, brackets_.size()});
        ++fstring_depth_;
        return;
    }
    const std::size_t body = pos_;
    for (;;) {
        if (eof()) {
            error(triple ? "unterminated triple-quoted string literal" : "unterminated string literal", start, pos_,
                  pos_);
            return;
        }
        const char c = s_[pos_];
        // Whatever follows a backslash is skipped, including a line end, so a backslash-newline
        // continues a single-quoted string. A CR LF is skipped as one.
        if (c == '\\') {
            ++pos_;
            if (!eof()) pos_ += (s_[pos_] == '\r' && at(pos_ + 1) == '\n') ? 2 : 1;
            continue;
        }
        // A triple-quoted string closes only at three quotes in a row, so a single quote inside it
        // is text.
        if (c == quote && (!triple || (at(pos_ + 1) == quote && at(pos_ + 2) == quote))) break;
        if (!triple && is_newline(c)) {
            error("unterminated string literal", start, pos_, start);
            return;
        }
        ++pos_;
    }
    const std::size_t body_end = pos_;
    pos_ += triple ? 3 : 1;
    // If an escape is bad, only its error token remains and no string token is emitted.
    if (!check_literal_body(start, body, body_end, (flags & kStrBytes) != 0, raw)) return;
    emit(Tok::string, flags, start, pos_);
}

void Lexer::fstring_failed(std::string message, std::size_t begin, std::size_t detected_at) {
    // The error range is at least one byte long.
    error(std::move(message), begin, std::max(begin + 1, pos_), detected_at);
    abandon_fstrings();
}

// After an error inside an f-string, drops the f-string state and resumes at
// the next line, so the lines after a broken f-string still count.
void Lexer::abandon_fstrings() {
    // The first body mode on the stack belongs to the outermost f-string, and its base is the
    // bracket depth before it opened. Cutting brackets_ back to that depth drops the '{' of every
    // open replacement field. With no body mode, the brackets are left as they are.
    std::size_t base = brackets_.size();
    for (const auto& m : modes_) {
        if (m.kind == ModeKind::body) {
            base = m.base;
            break;
        }
    }
    modes_.clear();
    fstring_depth_ = 0;
    if (brackets_.size() > base) brackets_.resize(base);
    skip_to_eol();
}

void Lexer::fstring_text() {
    const Mode m = modes_.back();
    const bool in_format = m.kind == ModeKind::format;
    const std::size_t start = pos_;
    // Text is emitted only when it is not empty, after its escapes are checked as a str body.
    auto literal = [&](std::size_t end) {
        if (end > start) {
            if (!check_literal_body(start, start, end, false, m.raw)) return false;
            emit(Tok::fstring_middle, 0, start, end);
        }
        return true;
    };
    for (;;) {
        if (eof()) {
            fstring_failed(m.triple ? "unterminated triple-quoted f-string literal" : "unterminated f-string literal",
                           start, pos_);
            return;
        }
        const char c = s_[pos_];
        if (c == m.quote && (!m.triple || (at(pos_ + 1) == m.quote && at(pos_ + 2) == m.quote))) {
            // A closing quote inside a format specifier means the field's '}' is missing.
            if (in_format) {
                fstring_failed("f-string: expecting '}'", pos_, kNoDetect);
                return;
            }
            if (!literal(pos_)) {
                fstring_failed("invalid f-string literal", pos_, kNoDetect);
                return;
            }
            const std::size_t q = pos_;
            pos_ += m.triple ? 3 : 1;
            emit(Tok::fstring_end, 0, q, pos_);
            modes_.pop_back();
            --fstring_depth_;
            return;
        }
        // A single-quoted f-string cannot contain a raw line end.
        if (is_newline(c) && !m.triple) {
            fstring_failed(in_format ? "f-string: newlines are not allowed in format specifiers for single quoted f-strings"
                                   : "unterminated f-string literal",
                           start, in_format ? kNoDetect : pos_);
            return;
        }
        if (c == '\\') {
            const char n = at(pos_ + 1);
            // A whole \N{...} escape is skipped so that its braces do not open a replacement
            // field. In a raw f-string the backslash is ordinary, so the braces still count.
            if (!m.raw && n == 'N' && at(pos_ + 2) == '{') {
                pos_ += 3;
                while (!eof() && s_[pos_] != '}' && s_[pos_] != m.quote && !is_newline(s_[pos_])) ++pos_;
                if (at(pos_) == '}') ++pos_;
                continue;
            }
            // Only the backslash is skipped, so the brace is handled on the next pass as a brace.
            if (n == '{' || n == '}') {
                ++pos_;
                continue;
            }
            // Any other escape skips the backslash and one character, or three bytes for a
            // backslash followed by CR LF.
            pos_ += (n == '\r' && at(pos_ + 2) == '\n') ? 3 : 2;
            continue;
        }
        if (c == '{') {
            // "{{" is literal text in a body; in a format specifier, a '{' opens a nested field.
            if (!in_format && at(pos_ + 1) == '{') {
                pos_ += 2;
                continue;
            }
            if (!literal(pos_)) {
                fstring_failed("invalid f-string literal", pos_, kNoDetect);
                return;
            }
            if (brackets_.size() >= kMaxBracketDepth) {
                fstring_failed("too many nested parentheses", pos_, kNoDetect);
                return;
            }
            // The '{' is pushed onto brackets_, and an expr mode takes the new depth as its base.
            // run then lexes the expression until operator_token finds the '}' at that depth.
            emit_op(Op::lbrace, pos_, pos_ + 1);
            brackets_.push_back({'{', static_cast<std::uint32_t>(pos_)});
            ++pos_;
            modes_.push_back({ModeKind::expr, m.quote, m.triple, m.raw, m.flags, brackets_.size()});
            return;
        }
        if (c == '}') {
            // In a body, "}}" is literal text and a single '}' is an error.
            if (!in_format) {
                if (at(pos_ + 1) == '}') {
                    pos_ += 2;
                    continue;
                }
                fstring_failed("f-string: single '}' is not allowed", pos_, kNoDetect);
                return;
            }
            if (!literal(pos_)) {
                fstring_failed("invalid f-string literal", pos_, kNoDetect);
                return;
            }
            // This '}' ends both the format specifier and its replacement field, so two modes and
            // the field's '{' are popped.
            emit_op(Op::rbrace, pos_, pos_ + 1);
            ++pos_;
            modes_.pop_back();  // the format specifier
            modes_.pop_back();  // its replacement field
            brackets_.pop_back();
            return;
        }
        // Ordinary bytes, including each byte of a UTF-8 sequence, are just passed over.
        ++pos_;
    }
}

void Lexer::operator_token() {
    const std::size_t start = pos_;
    const char c = s_[pos_];
    const char n = at(pos_ + 1);
    const char n2 = at(pos_ + 2);
    auto op = [&](Op o, std::size_t len) {
        pos_ += len;
        emit_op(o, start, pos_);
    };
    // Past kMaxBracketDepth, the bracket is consumed and reported but not pushed.
    auto open = [&](Op o) {
        if (brackets_.size() >= kMaxBracketDepth) {
            ++pos_;
            error("too many nested parentheses", start, pos_);
            return;
        }
        brackets_.push_back({c, static_cast<std::uint32_t>(start)});
        op(o, 1);
    };
    auto close = [&](Op o, char opener) {
        // A '}' at the replacement field's own depth closes the field: it pops the '{' and the
        // expr mode, which brings back the body mode. Any other closer at that depth goes through
        // the usual checks below.
        if (!modes_.empty() && modes_.back().kind == ModeKind::expr && brackets_.size() == modes_.back().base) {
            if (c == '}') {
                brackets_.pop_back();
                modes_.pop_back();
                op(o, 1);
                return;
            }
        }
        if (brackets_.empty()) {
            ++pos_;
            error(std::string("unmatched '") + c + "'", start, pos_);
            return;
        }
        // A closer of the wrong kind, as in "(]", is reported without popping.
        if (brackets_.back().ch != opener) {
            ++pos_;
            error(std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" +
                      brackets_.back().ch + "'",
                  start, pos_);
            return;
        }
        brackets_.pop_back();
        op(o, 1);
    };
    switch (c) {
        case '(': open(Op::lpar); return;
        case '[': open(Op::lsqb); return;
        case '{': open(Op::lbrace); return;
        case ')': close(Op::rpar, '('); return;
        case ']': close(Op::rsqb, '['); return;
        case '}': close(Op::rbrace, '{'); return;
        case ':':
            // A ':' at the field's own depth starts the format specifier. One nested in brackets,
            // as in f"{x[1:2]}", stays a plain colon.
            if (!modes_.empty() && modes_.back().kind == ModeKind::expr && brackets_.size() == modes_.back().base) {
                op(Op::colon, 1);
                const Mode m = modes_.back();
                modes_.push_back({ModeKind::format, m.quote, m.triple, m.raw, m.flags, m.base});
                return;
            }
            if (n == '=') return op(Op::walrus, 2);
            return op(Op::colon, 1);
        case ',': return op(Op::comma, 1);
        case ';': return op(Op::semi, 1);
        case '.':
            if (n == '.' && n2 == '.') return op(Op::ellipsis, 3);
            return op(Op::dot, 1);
        case '-':
            if (n == '>') return op(Op::arrow, 2);
            if (n == '=') return op(Op::minus_eq, 2);
            return op(Op::minus, 1);
        case '+': return n == '=' ? op(Op::plus_eq, 2) : op(Op::plus, 1);
        case '*':
            if (n == '*') return n2 == '=' ? op(Op::dstar_eq, 3) : op(Op::dstar, 2);
            return n == '=' ? op(Op::star_eq, 2) : op(Op::star, 1);
        case '/':
            if (n == '/') return n2 == '=' ? op(Op::dslash_eq, 3) : op(Op::dslash, 2);
            return n == '=' ? op(Op::slash_eq, 2) : op(Op::slash, 1);
        case '%': return n == '=' ? op(Op::percent_eq, 2) : op(Op::percent, 1);
        case '|': return n == '=' ? op(Op::vbar_eq, 2) : op(Op::vbar, 1);
        case '&': return n == '=' ? op(Op::amper_eq, 2) : op(Op::amper, 1);
        case '^': return n == '=' ? op(Op::circumflex_eq, 2) : op(Op::circumflex, 1);
        case '@': return n == '=' ? op(Op::at_eq, 2) : op(Op::at, 1);
        case '~': return op(Op::tilde, 1);
        case '<':
            if (n == '<') return n2 == '=' ? op(Op::lshift_eq, 3) : op(Op::lshift, 2);
            return n == '=' ? op(Op::le, 2) : op(Op::lt, 1);
        case '>':
            if (n == '>') return n2 == '=' ? op(Op::rshift_eq, 3) : op(Op::rshift, 2);
            return n == '=' ? op(Op::ge, 2) : op(Op::gt, 1);
        case '=': return n == '=' ? op(Op::eq, 2) : op(Op::assign, 1);
        // A lone '!' is an operator token of its own.
        case '!': return n == '=' ? op(Op::ne, 2) : op(Op::exclamation, 1);
        default: break;
    }
    // Any other character is consumed whole. C0 controls and DEL get the non-printable message,
    // and anything else, such as '$', is "invalid syntax".
    const auto d = decode_utf8(s_, pos_);
    pos_ += d.length;
    if (d.cp < 0x20 || d.cp == 0x7F) {
        error(invalid_character_message(s_, start, d.cp), start, pos_);
    } else {
        error("invalid syntax", start, pos_);
    }
}

}  // namespace

// Binary search over ranges that must be sorted and must not overlap, each including both its
// first and its last value; an empty table gives false. With the table {0x41–0x5A, 0x61–0x7A} and
// cp 0x62, mid 1 has first ≤ 0x62 ≤ last, so the result is true.
bool in_ranges(const CodeRange* table, std::size_t size, std::uint32_t cp) {
    std::size_t lo = 0;
    std::size_t hi = size;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (cp < table[mid].first) {
            hi = mid;
        } else if (cp > table[mid].last) {
            lo = mid + 1;
        } else {
            return true;
        }
    }
    return false;
}

TokenStream tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace vossik::pysource::detail
