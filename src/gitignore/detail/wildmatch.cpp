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
void close_over_runs(const std::vector<Token>& tokens, StateSet& states) {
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

void push(Program& program, Token token) {
    auto& tokens = program.tokens;
    if (token.op == Op::directories) {
        // Two in a row match what one does.
        if (tokens.size() >= 2 && tokens[tokens.size() - 2].op == Op::directories) return;
        tokens.push_back(token);
        tokens.push_back({Op::inside_directories});
        return;
    }
    if (is_run(token.op) && !tokens.empty() && tokens.back().op == token.op) return;
    if (!is_run(token.op)) ++program.min_length;
    tokens.push_back(token);
}

}  // namespace

Program compile(std::string_view pattern) {
    Program program;
    const auto* begin = reinterpret_cast<const uchar*>(pattern.data());
    const auto* end = begin + pattern.size();
    Cursor p{begin, end};
    while (p.at < end) {
        const uchar c = *p.at;
        if (c == '\\') {
            push(program, {Op::literal, p.peek(1)});
            p.at += 2;
        } else if (c == '?') {
            push(program, {Op::any_byte});
            ++p.at;
        } else if (c == '[') {
            std::bitset<256> members;
            scan_class(p, members);
            push(program, {Op::byte_class, 0, static_cast<std::uint32_t>(program.classes.size())});
            program.classes.push_back(members);
            ++p.at;
        } else if (c == '*') {
            const uchar* run_start = p.at;
            while (p.at < end && *p.at == '*') ++p.at;
            const bool doubled = p.at - run_start >= 2;
            const bool after_separator = run_start == begin || run_start[-1] == '/';
            const uchar next = p.peek();
            const bool before_separator = next == 0 || next == '/' || (next == '\\' && p.peek(1) == '/');
            if (!doubled || !after_separator || !before_separator) {
                push(program, {Op::star});
            } else if (next == '/') {
                push(program, {Op::directories});
                ++p.at;  // the "/" belongs to the run
            } else {
                push(program, {Op::any_run});
            }
        } else {
            push(program, {Op::literal, c});
            ++p.at;
        }
    }
    return program;
}

bool run(const Program& program, std::string_view text) {
    if (text.size() < program.min_length) return false;
    const std::vector<Token>& tokens = program.tokens;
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
bool fixed_run_matches(const Program& program, std::uint32_t first, std::uint32_t last, std::string_view text,
                       std::size_t at, std::uint64_t& work) {
    for (std::uint32_t i = first; i < last; ++i, ++at) {
        ++work;
        if (!accepts(program, program.tokens[i], static_cast<uchar>(text[at]))) return false;
    }
    return true;
}

// A scan for literal bytes, such as the search for a prefix, suffix or
// infix, costs a unit per 16 bytes.
std::uint64_t scan_work(std::size_t bytes) { return bytes / 16; }

// Stars and single-byte tokens without a literal "/": every match is a text
// without "/", so the stars need no positions of their own.
void choose_segments(Matcher& matcher) {
    const std::vector<Token>& tokens = matcher.program.tokens;
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && tokens[i].op != Op::star) continue;
        if (i > start) matcher.segments.emplace_back(start, i);
        start = i + 1;
    }
    matcher.tied_start = tokens.front().op != Op::star;
    matcher.tied_end = tokens.back().op != Op::star;
    matcher.shape = Shape::segments;
}

// Literal bytes that every match of a general program holds: those it ends
// with and its longest literal run.
void choose_filters(Matcher& matcher) {
    const std::vector<Token>& tokens = matcher.program.tokens;
    std::string run;
    for (const Token& token : tokens) {
        if (token.op == Op::literal) {
            run.push_back(static_cast<char>(token.byte));
            if (run.size() > matcher.infix.size()) matcher.infix = run;
        } else {
            run.clear();
        }
    }
    matcher.suffix = run;
}

}  // namespace

Matcher compile_matcher(std::string_view pattern) {
    Matcher matcher;
    std::size_t literal = 0;
    while (literal < pattern.size() && !is_glob_special(pattern[literal])) ++literal;
    matcher.prefix = std::string(pattern.substr(0, literal));
    matcher.program = compile(pattern.substr(literal));
    const std::vector<Token>& tokens = matcher.program.tokens;
    bool single_bytes = true;
    bool segments = true;
    for (const Token& token : tokens) {
        single_bytes = single_bytes && is_single_byte(token.op);
        segments = segments && (token.op == Op::star || (is_single_byte(token.op) &&
                                                         !(token.op == Op::literal && token.byte == '/')));
    }
    for (const char byte : matcher.prefix) matcher.required_bytes |= byte_bit(static_cast<uchar>(byte));
    for (const Token& token : tokens) {
        if (token.op == Op::literal) matcher.required_bytes |= byte_bit(token.byte);
    }
    if (tokens.empty()) {
        matcher.shape = Shape::exact;
    } else if (single_bytes) {
        matcher.shape = Shape::fixed;
    } else if (segments) {
        choose_segments(matcher);
    } else if (tokens.size() == 1 && tokens[0].op == Op::any_run) {
        matcher.shape = Shape::anything;
    } else {
        matcher.shape = Shape::general;
        choose_filters(matcher);
    }
    const auto length = [](std::size_t bytes) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max() - 1));
    };
    matcher.min_length = length(matcher.prefix.size() + matcher.program.min_length);
    if (matcher.shape == Shape::exact || matcher.shape == Shape::fixed) matcher.max_length = matcher.min_length;
    return matcher;
}

bool matches(const Matcher& matcher, std::string_view text, std::uint64_t& work) {
    work += kRuleTestWork;
    if (!text.starts_with(matcher.prefix)) return false;
    text.remove_prefix(matcher.prefix.size());
    const Program& program = matcher.program;
    switch (matcher.shape) {
        case Shape::exact:
            return text.empty();
        case Shape::fixed:
            return text.size() == program.tokens.size() &&
                   fixed_run_matches(program, 0, static_cast<std::uint32_t>(program.tokens.size()), text, 0, work);
        case Shape::anything:
            return true;
        case Shape::general:
            work += scan_work(text.size());
            if (!text.ends_with(matcher.suffix) || text.find(matcher.infix) == std::string_view::npos) return false;
            // The position-set matcher looks at every token for every byte.
            work += static_cast<std::uint64_t>(text.size()) * (program.tokens.size() + 1);
            return run(program, text);
        case Shape::segments:
            break;
    }
    work += scan_work(text.size());
    if (text.find('/') != std::string_view::npos) return false;
    auto first = matcher.segments.begin();
    auto last = matcher.segments.end();
    std::size_t from = 0;
    std::size_t to = text.size();
    if (matcher.tied_start && first != last) {
        const std::uint32_t length = first->second - first->first;
        if (length > to || !fixed_run_matches(program, first->first, first->second, text, 0, work)) return false;
        from = length;
        ++first;
    }
    if (matcher.tied_end && first != last) {
        const auto& tail = *(last - 1);
        const std::uint32_t length = tail.second - tail.first;
        if (length > to - from || !fixed_run_matches(program, tail.first, tail.second, text, to - length, work)) {
            return false;
        }
        to -= length;
        --last;
    }
    // The runs between stars, each at its leftmost place after the one
    // before: any later place would leave less room for the rest.
    for (; first != last; ++first) {
        const std::uint32_t length = first->second - first->first;
        const Token& lead = program.tokens[first->first];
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
            if (fixed_run_matches(program, first->first, first->second, text, from, work)) {
                found = true;
                break;
            }
            ++from;
        }
        if (!found) return false;
        from += length;
    }
    return true;
}

bool matches(const Matcher& matcher, std::string_view text) {
    std::uint64_t work = 0;
    return matches(matcher, text, work);
}

}  // namespace vossik::gitignore::detail
