#include "gitignore/detail/wildmatch.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vossik::gitignore::detail {

namespace {

using uchar = unsigned char;

struct Cursor {
    const uchar* at;
    const uchar* end;
    uchar peek(std::ptrdiff_t offset = 0) const {
        const uchar* p = at + offset;
        return p < end ? *p : 0;
    }
};

bool is_ascii_in(uchar c, uchar low, uchar high) { return c >= low && c <= high; }
bool c_upper(uchar c) { return is_ascii_in(c, 'A', 'Z'); }
bool c_lower(uchar c) { return is_ascii_in(c, 'a', 'z'); }
bool c_digit(uchar c) { return is_ascii_in(c, '0', '9'); }
bool c_alpha(uchar c) { return c_upper(c) || c_lower(c); }
bool c_space(uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool c_print(uchar c) { return c >= 0x20 && c <= 0x7e; }
bool c_graph(uchar c) { return c > 0x20 && c <= 0x7e; }
bool c_punct(uchar c) { return c_graph(c) && !c_alpha(c) && !c_digit(c); }
bool c_xdigit(uchar c) { return c_digit(c) || is_ascii_in(c, 'a', 'f') || is_ascii_in(c, 'A', 'F'); }

// A "[:name:]" member; nothing when the name is unknown.
std::optional<bool> in_named_class(std::string_view name, uchar c) {
    if (name == "alnum") return c_alpha(c) || c_digit(c);
    if (name == "alpha") return c_alpha(c);
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 0x20 || c == 0x7f;
    if (name == "digit") return c_digit(c);
    if (name == "graph") return c_graph(c);
    if (name == "lower") return c_lower(c);
    if (name == "print") return c_print(c);
    if (name == "punct") return c_punct(c);
    if (name == "space") return c_space(c);
    if (name == "upper") return c_upper(c);
    if (name == "xdigit") return c_xdigit(c);
    return std::nullopt;
}

enum class ClassShape { well_formed, unclosed, unknown_name };

// A bracket class starting at p (on the "["), read the way git reads it:
// "!" or "^" negates, a "]" right after the opening is a member, a backslash
// escapes, "a-z" is a range and "[:name:]" a named class (a "[:" without
// its ":]" is an ordinary "["). On success p is left on the closing "]" and
// `members` holds every byte the class matches ("/" never).
ClassShape scan_class(Cursor& p, std::bitset<256>& members) {
    uchar pc = p.peek(1);
    ++p.at;
    if (pc == '^') pc = '!';
    const bool negated = pc == '!';
    if (negated) {
        ++p.at;
        pc = p.peek();
    }
    uchar previous = 0;
    // The first "]" after a "[:" that turned out not to open a named class.
    // Every later "[:" before it finds the same "]", so a class full of "[:"
    // is scanned once, not once per "[:".
    const uchar* known_close = nullptr;
    do {
        if (!pc) return ClassShape::unclosed;
        if (pc == '\\') {
            ++p.at;
            pc = p.peek();
            if (!pc) return ClassShape::unclosed;
            members.set(pc);
        } else if (pc == '-' && previous && p.peek(1) && p.peek(1) != ']') {
            ++p.at;
            pc = p.peek();
            if (pc == '\\') {
                ++p.at;
                pc = p.peek();
                if (!pc) return ClassShape::unclosed;
            }
            for (unsigned byte = previous; byte <= pc; ++byte) members.set(byte);
            pc = 0;  // a range cannot start another range
        } else if (pc == '[' && p.peek(1) == ':') {
            p.at += 2;
            const uchar* name_start = p.at;
            if (known_close != nullptr && p.at <= known_close) {
                p.at = known_close;
                pc = ']';
            } else {
                while ((pc = p.peek()) != 0 && pc != ']') ++p.at;
            }
            if (!pc) return ClassShape::unclosed;
            const std::ptrdiff_t length = p.at - name_start - 1;
            if (length < 0 || p.at[-1] != ':') {
                // No ":]": the "[" is an ordinary member after all.
                known_close = p.at;
                p.at = name_start - 2;
                pc = '[';
                members.set(pc);
                continue;
            }
            const std::string_view name(reinterpret_cast<const char*>(name_start), static_cast<std::size_t>(length));
            if (!in_named_class(name, 0)) return ClassShape::unknown_name;
            for (unsigned byte = 0; byte < 256; ++byte) {
                if (*in_named_class(name, static_cast<uchar>(byte))) members.set(byte);
            }
            pc = 0;
        } else {
            members.set(pc);
        }
    } while (previous = pc, ++p.at, (pc = p.peek()) != ']');
    if (negated) members.flip();
    members.reset('/');
    return ClassShape::well_formed;
}

}  // namespace

namespace {

// Positions of the program reachable so far; short programs stay on the
// stack.
class StateSet {
public:
    explicit StateSet(std::size_t size) : words_((size + 63) / 64) {
        if (words_ > inline_.size()) heap_.assign(words_, 0);
        data_ = words_ > inline_.size() ? heap_.data() : inline_.data();
    }
    void clear() { std::fill(data_, data_ + words_, std::uint64_t{0}); }
    void set(std::size_t i) { data_[i / 64] |= std::uint64_t{1} << (i % 64); }
    bool test(std::size_t i) const { return (data_[i / 64] >> (i % 64)) & 1U; }
    bool empty() const {
        return std::all_of(data_, data_ + words_, [](std::uint64_t w) { return w == 0; });
    }
    void swap(StateSet& other) {
        std::swap(inline_, other.inline_);
        heap_.swap(other.heap_);
        data_ = words_ > inline_.size() ? heap_.data() : inline_.data();
        other.data_ = other.words_ > other.inline_.size() ? other.heap_.data() : other.inline_.data();
    }

private:
    std::size_t words_;
    std::array<std::uint64_t, 4> inline_{};
    std::vector<std::uint64_t> heap_;
    std::uint64_t* data_;
};

bool is_run(Op op) { return op == Op::star || op == Op::any_run || op == Op::directories; }

// A run may match nothing, so the position after it is reachable too; the
// `directories` gate leads both into its inside and past it.
void close_over_runs(std::span<const Token> tokens, StateSet& states) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!states.test(i)) continue;
        if (tokens[i].op == Op::directories) {
            states.set(i + 1);
            states.set(i + 2);
        } else if (is_run(tokens[i].op)) {
            states.set(i + 1);
        }
    }
}

// Appends the program of one pattern to the arrays that the rules of a file
// share, noting where in the pattern each literal token was written, so
// that the literal bytes every match holds can be named as bytes of the
// rule's text.
class ProgramBuilder {
public:
    static constexpr std::uint32_t kNotWritten = std::numeric_limits<std::uint32_t>::max();

    explicit ProgramBuilder(Rules& rules) : rules_(rules), first_(rules.tokens.size()) {}

    void push(Token token, std::uint32_t written_at = kNotWritten) {
        auto& tokens = rules_.tokens;
        const std::size_t count = tokens.size() - first_;
        if (token.op == Op::directories) {
            // Two in a row match what one does.
            if (count >= 2 && tokens[tokens.size() - 2].op == Op::directories) return;
            add(token, kNotWritten);
            add({Op::inside_directories}, kNotWritten);
            return;
        }
        if (is_run(token.op) && count > 0 && tokens.back().op == token.op) return;
        if (!is_run(token.op)) ++min_length_;
        add(token, written_at);
    }

    void push_class(const std::bitset<256>& members) {
        push({Op::byte_class, 0, static_cast<std::uint32_t>(rules_.classes.size())});
        rules_.classes.push_back(members);
    }

    Span tokens() const {
        return {static_cast<std::uint32_t>(first_), static_cast<std::uint32_t>(rules_.tokens.size() - first_)};
    }
    std::size_t min_length() const { return min_length_; }
    // Where each token of the program was written, for literal tokens.
    const std::vector<std::uint32_t>& written_at() const { return written_at_; }

private:
    void add(Token token, std::uint32_t written_at) {
        rules_.tokens.push_back(token);
        written_at_.push_back(token.op == Op::literal ? written_at : kNotWritten);
    }

    Rules& rules_;
    std::size_t first_;
    std::size_t min_length_ = 0;
    std::vector<std::uint32_t> written_at_;
};

void compile(ProgramBuilder& program, std::string_view pattern) {
    const auto* begin = reinterpret_cast<const uchar*>(pattern.data());
    const auto* end = begin + pattern.size();
    Cursor p{begin, end};
    const auto offset = [&](const uchar* at) { return static_cast<std::uint32_t>(at - begin); };
    while (p.at < end) {
        const uchar c = *p.at;
        if (c == '\\') {
            program.push({Op::literal, p.peek(1)}, offset(p.at + 1));
            p.at += 2;
        } else if (c == '?') {
            program.push({Op::any_byte});
            ++p.at;
        } else if (c == '[') {
            std::bitset<256> members;
            scan_class(p, members);
            program.push_class(members);
            ++p.at;
        } else if (c == '*') {
            const uchar* run_start = p.at;
            while (p.at < end && *p.at == '*') ++p.at;
            const bool doubled = p.at - run_start >= 2;
            const bool after_separator = run_start == begin || run_start[-1] == '/';
            const uchar next = p.peek();
            const bool before_separator = next == 0 || next == '/' || (next == '\\' && p.peek(1) == '/');
            if (!doubled || !after_separator || !before_separator) {
                program.push({Op::star});
            } else if (next == '/') {
                program.push({Op::directories});
                ++p.at;  // the "/" belongs to the run
            } else {
                program.push({Op::any_run});
            }
        } else {
            program.push({Op::literal, c}, offset(p.at));
            ++p.at;
        }
    }
}

}  // namespace

bool run(const Program& program, std::string_view text) {
    const std::span<const Token> tokens = program.tokens;
    StateSet current(tokens.size() + 1);
    StateSet next(tokens.size() + 1);
    current.set(0);
    close_over_runs(tokens, current);
    for (const char raw : text) {
        const auto byte = static_cast<uchar>(raw);
        next.clear();
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!current.test(i)) continue;
            const Token& token = tokens[i];
            switch (token.op) {
                case Op::literal:
                    if (byte == token.byte) next.set(i + 1);
                    break;
                case Op::any_byte:
                    if (byte != '/') next.set(i + 1);
                    break;
                case Op::byte_class:
                    if (program.classes[token.class_index].test(byte)) next.set(i + 1);
                    break;
                case Op::star:
                    if (byte != '/') next.set(i);
                    break;
                case Op::any_run:
                    next.set(i);
                    break;
                case Op::directories:
                    break;  // a gate: its inside consumes
                case Op::inside_directories:
                    next.set(i);
                    if (byte == '/') next.set(i + 1);
                    break;
            }
        }
        close_over_runs(tokens, next);
        if (next.empty()) return false;
        current.swap(next);
    }
    return current.test(tokens.size());
}

std::optional<std::string> pattern_fault(std::string_view pattern) {
    const auto* begin = reinterpret_cast<const uchar*>(pattern.data());
    Cursor p{begin, begin + pattern.size()};
    while (p.at < p.end) {
        const uchar c = *p.at;
        if (c == '\\') {
            if (p.at + 1 >= p.end) return "trailing backslash escapes nothing";
            p.at += 2;
        } else if (c == '[') {
            std::bitset<256> members;
            switch (scan_class(p, members)) {
                case ClassShape::unclosed:
                    return "unclosed character class";
                case ClassShape::unknown_name:
                    return "unknown character class name";
                case ClassShape::well_formed:
                    ++p.at;
            }
        } else {
            ++p.at;
        }
    }
    return std::nullopt;
}

namespace {

bool is_single_byte(Op op) { return op == Op::literal || op == Op::any_byte || op == Op::byte_class; }

bool accepts(const Program& program, const Token& token, uchar byte) {
    switch (token.op) {
        case Op::literal:
            return byte == token.byte;
        case Op::any_byte:
            return byte != '/';
        case Op::byte_class:
            return program.classes[token.class_index].test(byte);
        default:
            return false;
    }
}

// Do the tokens [first, last) match the bytes of `text` from `at` on, one
// each? Each byte compared is one unit of work.
bool fixed_run_matches(const Program& program, std::size_t first, std::size_t last, std::string_view text,
                       std::size_t at, std::uint64_t& work) {
    for (std::size_t i = first; i < last; ++i, ++at) {
        ++work;
        if (!accepts(program, program.tokens[i], static_cast<uchar>(text[at]))) return false;
    }
    return true;
}

// A scan for literal bytes, such as the search for a prefix, suffix or
// infix, costs a unit per 16 bytes.
std::uint64_t scan_work(std::size_t bytes) { return bytes / 16; }

// Literal bytes that every match of a general program holds, as places in
// the program's text: those it ends with and its longest literal run. A run
// is literal tokens written one after the other, so that it is bytes of the
// text as written (an escape starts a new run).
void choose_filters(const ProgramBuilder& program, std::size_t text_offset, Matcher& matcher) {
    const std::vector<std::uint32_t>& written_at = program.written_at();
    std::size_t run_start = 0;
    std::size_t run_length = 0;
    std::size_t longest_start = 0;
    std::size_t longest_length = 0;
    for (std::size_t i = 0; i < written_at.size(); ++i) {
        if (written_at[i] == ProgramBuilder::kNotWritten) {
            run_length = 0;
            continue;
        }
        if (run_length > 0 && written_at[i] == run_start + run_length) {
            ++run_length;
        } else {
            run_start = written_at[i];
            run_length = 1;
        }
        if (run_length > longest_length) {
            longest_start = run_start;
            longest_length = run_length;
        }
    }
    const auto span = [&](std::size_t start, std::size_t length) {
        return Span{static_cast<std::uint32_t>(text_offset + start), static_cast<std::uint32_t>(length)};
    };
    matcher.suffix = span(run_start, run_length);
    matcher.infix = span(longest_start, longest_length);
}

std::string_view bytes_of(const Rules& rules, Span span) {
    return std::string_view(rules.text).substr(span.offset, span.length);
}

// Stars and single-byte tokens without a literal "/" (at least one star):
// every match is a text without "/", so the stars need no positions of their
// own. The runs between the stars are found left to right; the first is tied
// to the start of the text unless a star leads, the last to its end unless
// a star ends the pattern.
bool segments_match(const Program& program, std::string_view text, std::uint64_t& work) {
    work += scan_work(text.size());
    if (text.find('/') != std::string_view::npos) return false;
    const std::span<const Token> tokens = program.tokens;
    std::size_t first_star = 0;
    while (tokens[first_star].op != Op::star) ++first_star;
    std::size_t last_star = tokens.size() - 1;
    while (tokens[last_star].op != Op::star) --last_star;
    std::size_t from = 0;
    std::size_t to = text.size();
    if (first_star > 0) {
        if (first_star > to || !fixed_run_matches(program, 0, first_star, text, 0, work)) return false;
        from = first_star;
    }
    if (const std::size_t length = tokens.size() - last_star - 1; length > 0) {
        if (length > to - from || !fixed_run_matches(program, last_star + 1, tokens.size(), text, to - length, work)) {
            return false;
        }
        to -= length;
    }
    // Each run at its leftmost place after the one before: any later place
    // would leave less room for the rest.
    for (std::size_t start = first_star + 1; start < last_star;) {
        std::size_t end = start;
        while (tokens[end].op != Op::star) ++end;
        const std::size_t length = end - start;
        const Token& lead = tokens[start];
        bool found = false;
        while (from + length <= to) {
            // A run that starts with a literal can only start where that
            // byte is.
            if (lead.op == Op::literal) {
                const void* at = std::memchr(text.data() + from, lead.byte, to - length + 1 - from);
                work += scan_work(to - from);
                if (at == nullptr) break;
                from = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
            }
            if (fixed_run_matches(program, start, end, text, from, work)) {
                found = true;
                break;
            }
            ++from;
        }
        if (!found) return false;
        from += length;
        start = end + 1;
    }
    return true;
}

}  // namespace

namespace {

// The bytes that a text matched by the literal `prefix` and then `tokens`
// can end with: those of its last token when it takes exactly one byte, of
// the prefix when no token follows, any byte otherwise.
std::uint64_t last_bytes_of(const Rules& rules, std::string_view prefix, std::span<const Token> tokens) {
    constexpr std::uint64_t kAnyByte = ~std::uint64_t{0};
    if (tokens.empty()) return prefix.empty() ? kAnyByte : byte_bit(static_cast<uchar>(prefix.back()));
    const Token& last = tokens.back();
    if (last.op == Op::literal) return byte_bit(last.byte);
    if (last.op != Op::byte_class) return kAnyByte;
    std::uint64_t bytes = 0;
    const std::bitset<256>& members = rules.classes[last.class_index];
    for (std::size_t byte = 0; byte < members.size(); ++byte) {
        if (members.test(byte)) bytes |= byte_bit(static_cast<uchar>(byte));
    }
    return bytes;
}

}  // namespace

CompiledMatcher compile_matcher(Rules& rules, std::string_view pattern) {
    CompiledMatcher compiled;
    Matcher& matcher = compiled.matcher;
    const auto pattern_offset = static_cast<std::size_t>(pattern.data() - rules.text.data());
    std::size_t literal = 0;
    while (literal < pattern.size() && !is_glob_special(pattern[literal])) ++literal;
    matcher.prefix = {static_cast<std::uint32_t>(pattern_offset), static_cast<std::uint32_t>(literal)};
    ProgramBuilder builder(rules);
    compile(builder, pattern.substr(literal));
    matcher.tokens = builder.tokens();
    const std::span<const Token> tokens = program_of(rules, matcher).tokens;
    bool single_bytes = true;
    bool segments = true;
    for (const Token& token : tokens) {
        single_bytes = single_bytes && is_single_byte(token.op);
        segments = segments && (token.op == Op::star || (is_single_byte(token.op) &&
                                                         !(token.op == Op::literal && token.byte == '/')));
    }
    for (const char byte : pattern.substr(0, literal)) compiled.required_bytes |= byte_bit(static_cast<uchar>(byte));
    for (const Token& token : tokens) {
        if (token.op == Op::literal) compiled.required_bytes |= byte_bit(token.byte);
    }
    compiled.last_bytes = last_bytes_of(rules, pattern.substr(0, literal), tokens);
    if (tokens.empty()) {
        matcher.shape = Shape::exact;
    } else if (single_bytes) {
        matcher.shape = Shape::fixed;
    } else if (segments) {
        matcher.shape = Shape::segments;
    } else if (tokens.size() == 1 && tokens[0].op == Op::any_run) {
        matcher.shape = Shape::anything;
    } else {
        matcher.shape = Shape::general;
        choose_filters(builder, pattern_offset + literal, matcher);
    }
    const auto length = [](std::size_t bytes) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max() - 1));
    };
    compiled.min_length = length(literal + builder.min_length());
    compiled.max_length = matcher.shape == Shape::exact || matcher.shape == Shape::fixed
                              ? compiled.min_length
                              : std::numeric_limits<std::uint32_t>::max();
    return compiled;
}

bool matches(const Rules& rules, const Matcher& matcher, std::string_view text, std::uint64_t& work) {
    work += kRuleTestWork;
    const std::string_view prefix = bytes_of(rules, matcher.prefix);
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    const Program program = program_of(rules, matcher);
    switch (matcher.shape) {
        case Shape::exact:
            return text.empty();
        case Shape::fixed:
            return text.size() == program.tokens.size() &&
                   fixed_run_matches(program, 0, program.tokens.size(), text, 0, work);
        case Shape::anything:
            return true;
        case Shape::segments:
            return segments_match(program, text, work);
        case Shape::general:
            break;
    }
    work += scan_work(text.size());
    if (!text.ends_with(bytes_of(rules, matcher.suffix)) ||
        text.find(bytes_of(rules, matcher.infix)) == std::string_view::npos) {
        return false;
    }
    // The position-set matcher looks at every token for every byte.
    work += static_cast<std::uint64_t>(text.size()) * (program.tokens.size() + 1);
    return run(program, text);
}

bool matches(const Rules& rules, const Matcher& matcher, std::string_view text) {
    std::uint64_t work = 0;
    return matches(rules, matcher, text, work);
}

}  // namespace vossik::gitignore::detail
