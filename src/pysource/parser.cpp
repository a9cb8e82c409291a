// Recursive-descent parser over the token vector. Every rule of the grammar
// is checked, but only the outline that pysource.h describes is built; the
// rest of the tree is never allocated. Recursion is bounded by named depth
// limits (the lexer bounds brackets, indentation and f-string nesting; the
// parser bounds the remaining chains such as `not not ...` or `lambda:
// lambda: ...`), so hostile input ends in a clean error.

#include <string>

#include "pysource/detail/token.h"
#include "pysource/pysource.h"

namespace vossik::pysource {
namespace {

using detail::Kw;
using detail::Op;
using detail::Tok;
using detail::Token;

// Recursion units the parser may nest; each unit is a handful of frames.
constexpr int kMaxNesting = 1000;
// Replacement fields nested through format specifiers of one f-string.
constexpr int kMaxFormatFieldDepth = 3;

// Expression kinds the parser tells apart; operators collapse into a few kinds because the checks
// and error messages need no finer detail.
enum class EK : std::uint8_t {
    name, attribute, subscript, call, starred, tuple, list,
    constant, none, true_, false_, ellipsis, fstring,
    lambda, ifexp, compare, boolop, binop, unaryop, named, yield, await_,
    genexp, listcomp, setcomp, dictcomp, dict, set,
};

// What the checks and the outline need to know about a parsed expression.
struct Ex {
    // Default kind of a default Ex, which failing rules return and which number literals keep.
    EK kind = EK::constant;
    bool paren = false;       // a parenthesised group
    // Stays set only while every element so far is a target; one non-target element, such as the 1
    // in (a, 1), clears it for the whole display.
    bool targets_ok = false;  // tuple, list, starred: usable as an assignment target
    bool del_ok = false;      // tuple, list: usable as a del target
    std::string_view name;    // name, attribute name
    // Set only for an attribute taken directly on a plain name: a.b gives base "a", while a.b.c
    // leaves it empty because its object is itself an attribute.
    std::string_view base;    // attribute on a plain name: that name
    // For a call, the kind, name and base of the called expression: f(x) gives callee name with
    // callee_name "f", and a.b(x) gives attribute "b" on base "a".
    EK callee = EK::constant;
    std::string_view callee_name;
    std::string_view callee_base;
};

// Names an expression kind for error messages such as "cannot assign to function call"; the final
// return covers a value outside the enumerators.
const char* expr_name(const Ex& e) {
    switch (e.kind) {
        case EK::name: return "name";
        case EK::attribute: return "attribute";
        case EK::subscript: return "subscript";
        case EK::call: return "function call";
        case EK::starred: return "starred";
        case EK::tuple: return "tuple";
        case EK::list: return "list";
        case EK::constant: return "literal";
        case EK::none: return "None";
        case EK::true_: return "True";
        case EK::false_: return "False";
        case EK::ellipsis: return "ellipsis";
        case EK::fstring: return "f-string expression";
        case EK::lambda: return "lambda";
        case EK::ifexp: return "conditional expression";
        case EK::compare: return "comparison";
        case EK::boolop:
        case EK::binop:
        case EK::unaryop: return "expression";
        case EK::named: return "named expression";
        case EK::yield: return "yield expression";
        case EK::await_: return "await expression";
        case EK::genexp: return "generator expression";
        case EK::listcomp: return "list comprehension";
        case EK::setcomp: return "set comprehension";
        case EK::dictcomp: return "dict comprehension";
        case EK::dict: return "dict literal";
        case EK::set: return "set display";
    }
    return "expression";
}

// Whether an expression may stand left of =: names, attributes and subscripts always, tuples,
// lists and starred forms only when all their parts were targets.
bool is_target(const Ex& e) {
    switch (e.kind) {
        case EK::name:
        case EK::attribute:
        case EK::subscript: return true;
        case EK::tuple:
        case EK::list:
        case EK::starred: return e.targets_ok;
        default: return false;
    }
}

// Like is_target but without starred forms, so del *a is refused; tuples and lists use their own
// del_ok flag.
bool is_del_target(const Ex& e) {
    switch (e.kind) {
        case EK::name:
        case EK::attribute:
        case EK::subscript: return true;
        case EK::tuple:
        case EK::list: return e.del_ok;
        default: return false;
    }
}

// Annotated and augmented assignments take exactly one plain target: a name, attribute or
// subscript, never a tuple or list.
bool is_single_target(const Ex& e) {
    return e.kind == EK::name || e.kind == EK::attribute || e.kind == EK::subscript;
}

// Where the statements being parsed leave their outline.
struct Sink {
    std::vector<Statement>* statements = nullptr;  // outline these statements
    // Set only for the body of a function_def; only return statements parsed with this Sink,
    // directly in that body and not inside nested compound statements, are recorded.
    std::vector<ExprOutline>* returns = nullptr;   // a function body: keep its returns
};

// Reduces an Ex to the outline form; only names, attributes and calls carry data, every other kind
// leaves the ExprOutline default-constructed.
ExprOutline outline(const Ex& e) {
    ExprOutline o;
    switch (e.kind) {
        case EK::name:
            o.kind = ExprOutline::Kind::name;
            o.name = e.name;
            break;
        case EK::attribute:
            o.kind = ExprOutline::Kind::attribute;
            o.name = e.name;
            o.base = e.base;
            break;
        case EK::call:
            o.kind = ExprOutline::Kind::call;
            o.callee = e.callee == EK::name        ? ExprOutline::Kind::name
                       : e.callee == EK::attribute ? ExprOutline::Kind::attribute
                                                   : ExprOutline::Kind::other;
            o.name = e.callee_name;
            o.base = e.callee_base;
            break;
        default: break;
    }
    return o;
}

// Holds the tokens and a cursor p_; each rule consumes tokens from cur() onward. The first error
// sets failed_ and fail_error_, after which rules return early until run records the error,
// recovers and clears the flag.
class Parser {
public:
    // Takes over the stream's token and error vectors; error tokens refer into lex_errors_ by
    // index.
    Parser(std::string_view source, detail::TokenStream stream)
        : s_(source), toks_(std::move(stream.tokens)), lex_errors_(std::move(stream.errors)) {}

    Module run();

private:
    // Counts nesting in depth_ for the lifetime of a rule call. Past kMaxNesting it can only
    // report through fail, since a constructor cannot stop its caller, so most rules that open a
    // Guard test failed_ right after.
    struct Guard {
        explicit Guard(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxNesting) p_.fail("too many nested expressions or statements");
        }
        ~Guard() { --p_.depth_; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Parser& p_;
    };

    // ---- token access
    [[nodiscard]] const Token& cur() const { return toks_[p_]; }
    // Looks k tokens ahead; past the end it returns the last token instead of reading out of
    // range.
    [[nodiscard]] const Token& peek(std::size_t k) const {
        return p_ + k < toks_.size() ? toks_[p_ + k] : toks_.back();
    }
    // Never moves past the last token, so loops that stop at Tok::end cannot run off the vector.
    void advance() {
        if (p_ + 1 < toks_.size()) ++p_;
    }
    [[nodiscard]] std::string_view text(const Token& t) const { return s_.substr(t.begin, t.end - t.begin); }
    [[nodiscard]] bool at(Op o) const { return cur().kind == Tok::op && cur().sub == static_cast<std::uint8_t>(o); }
    [[nodiscard]] bool at(Kw k) const { return cur().kind == Tok::name && cur().sub == static_cast<std::uint8_t>(k); }
    [[nodiscard]] bool at(Tok t) const { return cur().kind == t; }
    static bool is(const Token& t, Op o) { return t.kind == Tok::op && t.sub == static_cast<std::uint8_t>(o); }
    static bool is(const Token& t, Kw k) { return t.kind == Tok::name && t.sub == static_cast<std::uint8_t>(k); }
    // Soft keywords such as match, case, type and _ count as names here, since only hard keywords
    // are excluded.
    static bool is_name(const Token& t) { return t.kind == Tok::name && !t.is_hard_keyword(); }
    [[nodiscard]] bool at_name() const { return is_name(cur()); }
    bool accept(Op o) {
        if (!at(o)) return false;
        advance();
        return true;
    }
    bool accept(Kw k) {
        if (!at(k)) return false;
        advance();
        return true;
    }
    void expect(Op o, const char* message = "invalid syntax") {
        if (!accept(o)) fail(message);
    }
    void expect(Kw k) {
        if (!accept(k)) fail("invalid syntax");
    }
    // Returns the identifier's source text, or an empty view after reporting invalid syntax.
    std::string_view expect_name() {
        if (!at_name()) {
            fail("invalid syntax");
            return {};
        }
        const auto t = text(cur());
        advance();
        return t;
    }

    void fail(std::string message) { fail_at(p_, std::move(message)); }
    // Reports at an earlier token, e.g. the target of an assignment.
    void fail_at(std::size_t index, std::string message) {
        // Only the first failure is kept; later calls while failed_ is set are ignored, so the
        // message describes the earliest error found.
        if (failed_) return;
        failed_ = true;
        fail_index_ = index;
        const Token& t = toks_[index];
        // A lexer error token replaces the parser's message with the lexer's own message and
        // range.
        if (t.kind == Tok::error) {
            const auto& e = lex_errors_[t.error];
            fail_error_ = {e.message, {e.begin, e.end}};
        } else if (t.kind == Tok::indent && message == "invalid syntax") {
            // A stray indent token where generic invalid syntax was raised gets the more specific
            // message.
            fail_error_ = {"unexpected indent", {t.begin, t.end}};
        } else {
            // std::max keeps the reported range from ending before it begins.
            fail_error_ = {std::move(message), {t.begin, std::max(t.end, t.begin)}};
        }
    }
    // Counts every error but stores only the first kMaxSyntaxErrors messages.
    void record(SyntaxError e) {
        ++module_.error_count;
        if (module_.errors.size() < kMaxSyntaxErrors) module_.errors.push_back(std::move(e));
    }
    void recover();

    [[nodiscard]] bool starts_expression(const Token& t) const;

    // ---- expressions
    Ex expression();
    Ex named_expression();
    Ex star_expression();
    Ex star_named_expression();
    Ex star_expressions();
    Ex binary(int min_prec);
    Ex power();
    Ex primary(bool allow_await);
    Ex atom();
    Ex strings();
    void fstring();
    void replacement_field(int spec_depth);
    Ex group();
    Ex list_display();
    Ex brace_display();
    void comprehension();
    // After an element of a comma-separated list closed by `close`: consumes
    // the comma and says whether another element follows.
    bool list_continues(Op close) { return accept(Op::comma) && !at(close); }
    // async counts only when for follows, so async with does not start a comprehension.
    [[nodiscard]] bool at_comprehension() const {
        return at(Kw::kw_for) || (at(Kw::kw_async) && is(peek(1), Kw::kw_for));
    }
    Ex comprehension_display(const Ex& first, Op close, EK kind);
    Ex display_elements(const Ex& first, Op close, EK kind);
    Ex lambda();
    Ex yield_expr();
    void arguments(bool allow_genexp);
    void slices();
    void parameters(bool lambda);
    void type_params();
    Ex star_targets();
    Ex target_element();

    // ---- statements
    void statement(Sink sink);
    void simple_statements(Sink sink);
    void simple_statement(Sink sink, Statement* st);
    void expression_statement(Statement* st);
    void block(Sink sink);
    void function_def(Sink sink, std::size_t start);
    void class_def(Sink sink, std::size_t start);
    void if_stmt(Sink sink);
    void try_stmt(Sink sink);
    void with_stmt();
    void for_stmt();
    bool match_stmt();
    void case_block();
    void import_stmt(Statement* st);
    void from_stmt(Statement* st);
    std::string_view dotted_name();

    // ---- patterns
    void patterns();
    void maybe_star_pattern();
    void pattern();
    void closed_pattern();
    void signed_number_pattern();
    void capture_target();

    // Returns null when the sink outlines nothing, so callers skip filling in details; the local
    // Statement is set up either way.
    Statement* begin_statement(Sink sink, Statement::Kind kind, Statement& local) {
        local.kind = kind;
        local.range.begin = cur().begin;
        return sink.statements ? &local : nullptr;
    }
    void finish_statement(Sink sink, Statement& local) {
        // Statements of no kind the outline names carry nothing a reader
        // uses; keeping them would cost hundreds of bytes per source line.
        if (failed_ || !sink.statements || local.kind == Statement::Kind::other) return;
        // The range ends at the last consumed token, the one before the cursor.
        local.range.end = toks_[p_ > 0 ? p_ - 1 : 0].end;
        sink.statements->push_back(std::move(local));
    }

    std::string_view s_;
    std::vector<Token> toks_;
    std::vector<detail::LexError> lex_errors_;
    // Index of the current token; rules move it through advance, except speculative parses that
    // restore a saved value.
    std::size_t p_ = 0;
    int depth_ = 0;
    // Number of indented blocks currently open; block raises it on entry and lowers it only on
    // success, so after a failure it tells recover how many levels to climb out of.
    int indent_level_ = 0;
    bool failed_ = false;
    // Token index of the first failure, so recover does not record that token's lexer error a
    // second time.
    std::size_t fail_index_ = 0;
    SyntaxError fail_error_;
    Module module_;
};

// ------------------------------------------------------------------ module

Module Parser::run() {
    // Top-level statements go to module_.body; no return list is kept at module level.
    Sink top{&module_.body, nullptr};
    while (!at(Tok::end)) {
        // Stray newlines and dedents between top-level statements carry nothing and are skipped.
        if (at(Tok::newline) || at(Tok::dedent)) {
            advance();
            continue;
        }
        if (at(Tok::indent)) {
            fail("unexpected indent");
        } else {
            statement(top);
        }
        // After a failed statement the error is stored, tokens are skipped to the next top-level
        // statement and parsing goes on, so one module can yield several errors.
        if (failed_) {
            record(fail_error_);
            recover();
            failed_ = false;
            depth_ = 0;
        }
    }
    return std::move(module_);
}

// Skips to the next top-level statement: past the NEWLINE that ends the
// broken line at indentation level 0 and any block indented below it.
void Parser::recover() {
    // Starts from the number of blocks still open at the failure. Example: a failure in def f(: at
    // top level gives level 0; its NEWLINE is followed by INDENT, so skipping continues; INDENT
    // makes level 1, and the matching DEDENT brings it back to 0, where recovery ends.
    int level = indent_level_;
    indent_level_ = 0;
    while (!at(Tok::end)) {
        const Token t = cur();
        // Lexer errors met while skipping are reported too, except the one already reported as the
        // failure.
        if (t.kind == Tok::error && p_ != fail_index_) {
            const auto& e = lex_errors_[t.error];
            record({e.message, {e.begin, e.end}});
        }
        if (t.kind == Tok::indent) ++level;
        if (t.kind == Tok::dedent) --level;
        advance();
        // Stops right after a NEWLINE or DEDENT that leaves no block open, unless an indented
        // block follows, which still belongs to the broken statement.
        if ((t.kind == Tok::newline || t.kind == Tok::dedent) && level <= 0 && !at(Tok::indent)) return;
    }
}

// Decides whether an optional expression follows, e.g. after a bare return or yield, or after the
// trailing comma of a, b,. Among hard keywords only not, lambda, await, None, True and False start
// one.
bool Parser::starts_expression(const Token& t) const {
    switch (t.kind) {
        case Tok::name:
            if (!t.is_hard_keyword()) return true;
            switch (static_cast<Kw>(t.sub)) {
                case Kw::kw_not:
                case Kw::kw_lambda:
                case Kw::kw_await:
                case Kw::kw_none:
                case Kw::kw_true:
                case Kw::kw_false: return true;
                default: return false;
            }
        case Tok::number:
        case Tok::string:
        case Tok::fstring_start: return true;
        case Tok::op:
            switch (static_cast<Op>(t.sub)) {
                case Op::lpar:
                case Op::lsqb:
                case Op::lbrace:
                case Op::minus:
                case Op::plus:
                case Op::tilde:
                case Op::star:
                case Op::ellipsis: return true;
                default: return false;
            }
        default: return false;
    }
}

// ------------------------------------------------------------- expressions

Ex Parser::expression() {
    // Parses a lambda, or a disjunction optionally followed by if condition else alternative; the
    // alternative recurses into expression, so chained conditionals nest to the right.
    Guard g(*this);
    if (failed_) return {};
    if (at(Kw::kw_lambda)) return lambda();
    Ex e = binary(1);
    if (failed_) return e;
    // For x if c else y the condition is read at or level and the result drops the flags of x, so
    // a conditional is never a target.
    if (at(Kw::kw_if)) {
        advance();
        binary(1);
        if (failed_) return e;
        if (!accept(Kw::kw_else)) {
            fail("expected 'else' after 'if' expression");
            return e;
        }
        expression();
        e = Ex{};
        e.kind = EK::ifexp;
    }
    return e;
}

Ex Parser::named_expression() {
    // A walrus is recognised only as a name directly followed by :=; anything else before := is
    // reported by kind, e.g. (a.b := 1) gives "cannot use assignment expressions with attribute".
    if (at_name() && is(peek(1), Op::walrus)) {
        advance();
        advance();
        expression();
        Ex e;
        e.kind = EK::named;
        return e;
    }
    Ex e = expression();
    if (!failed_ && at(Op::walrus)) {
        fail(std::string("cannot use assignment expressions with ") + expr_name(e));
    }
    return e;
}

Ex Parser::star_expression() {
    if (at(Op::star)) {
        advance();
        // The operand is read at bitwise-or level, so in *a + b the star covers a + b, while a
        // comparison or boolean operator ends the operand.
        Ex inner = binary(5);
        Ex e;
        e.kind = EK::starred;
        // A starred element is a target only if its operand is, as in a, *b = x.
        e.targets_ok = is_target(inner) && inner.kind != EK::starred;
        return e;
    }
    return expression();
}

Ex Parser::star_named_expression() {
    if (at(Op::star)) return star_expression();
    return named_expression();
}

// A comma turns the first element into a tuple; a trailing comma is allowed because the loop stops
// when no expression start follows, so a, gives a one-element tuple.
Ex Parser::star_expressions() {
    Ex first = star_expression();
    if (failed_ || !at(Op::comma)) return first;
    Ex t;
    t.kind = EK::tuple;
    t.targets_ok = is_target(first);
    t.del_ok = is_del_target(first);
    while (accept(Op::comma)) {
        if (!starts_expression(cur())) break;
        Ex e = star_expression();
        if (failed_) return t;
        t.targets_ok = t.targets_ok && is_target(e);
        t.del_ok = t.del_ok && is_del_target(e);
    }
    return t;
}

namespace prec {
// Binding strength, weakest first; binary takes a minimum level and consumes only operators at or
// above it.
constexpr int kOr = 1, kAnd = 2, kNot = 3, kCompare = 4, kBitOr = 5, kBitXor = 6, kBitAnd = 7, kShift = 8,
              kArith = 9, kTerm = 10, kUnary = 11;
}

// Precedence climbing: the right operand of an operator at level p is parsed with minimum p + 1,
// so equal-level operators group to the left. Example: a - b - c reads a, then - at level 9 takes
// b via binary(10), which stops at the second - since 9 < 10; the loop then takes - c.
Ex Parser::binary(int min_prec) {
    Guard g(*this);
    if (failed_) return {};
    Ex left;
    // Prefix not is allowed only where the minimum level admits it: in a == not b the right side
    // of == starts at level 5, so not falls through to atom and fails.
    if (min_prec <= prec::kNot && at(Kw::kw_not)) {
        advance();
        binary(prec::kNot);
        left.kind = EK::unaryop;
    } else if (min_prec <= prec::kUnary && (at(Op::minus) || at(Op::plus) || at(Op::tilde))) {
        advance();
        binary(prec::kUnary);
        left.kind = EK::unaryop;
    } else {
        left = power();
    }
    while (!failed_) {
        const Token& t = cur();
        int p = 0;
        int width = 1;
        EK kind = EK::binop;
        if (t.kind == Tok::op) {
            switch (static_cast<Op>(t.sub)) {
                case Op::vbar: p = prec::kBitOr; break;
                case Op::circumflex: p = prec::kBitXor; break;
                case Op::amper: p = prec::kBitAnd; break;
                case Op::lshift:
                case Op::rshift: p = prec::kShift; break;
                case Op::plus:
                case Op::minus: p = prec::kArith; break;
                case Op::star:
                case Op::slash:
                case Op::dslash:
                case Op::percent:
                case Op::at: p = prec::kTerm; break;
                case Op::eq:
                case Op::ne:
                case Op::lt:
                case Op::gt:
                case Op::le:
                case Op::ge: p = prec::kCompare; kind = EK::compare; break;
                default: break;
            }
        } else if (t.kind == Tok::name) {
            switch (static_cast<Kw>(t.sub)) {
                case Kw::kw_or: p = prec::kOr; kind = EK::boolop; break;
                case Kw::kw_and: p = prec::kAnd; kind = EK::boolop; break;
                case Kw::kw_in: p = prec::kCompare; kind = EK::compare; break;
                case Kw::kw_is:
                    p = prec::kCompare;
                    kind = EK::compare;
                    // is not and not in span two tokens; width makes the loop below consume both.
                    if (is(peek(1), Kw::kw_not)) width = 2;
                    break;
                // A not that is not followed by in is no infix operator, so p stays 0 and the
                // expression ends there.
                case Kw::kw_not:
                    if (is(peek(1), Kw::kw_in)) {
                        p = prec::kCompare;
                        kind = EK::compare;
                        width = 2;
                    }
                    break;
                default: break;
            }
        }
        // Comparisons chain the same way: in a < b < c the right side of the first < is read at
        // level 5 and stops at the second <, which this loop then consumes.
        if (p == 0 || p < min_prec) break;
        for (int i = 0; i < width; ++i) advance();
        binary(p + 1);
        left = Ex{};
        left.kind = kind;
    }
    return left;
}

// The right operand of ** is read at unary level and reaches power again, so a ** b ** c groups to
// the right and 2 ** -1 is accepted.
Ex Parser::power() {
    Ex e = primary(true);
    if (!failed_ && at(Op::dstar)) {
        advance();
        binary(prec::kUnary);
        e = Ex{};
        e.kind = EK::binop;
    }
    return e;
}

Ex Parser::primary(bool allow_await) {
    // await applies to a primary read with allow_await false, so await await x fails at the second
    // await.
    if (allow_await && at(Kw::kw_await)) {
        advance();
        primary(false);
        Ex e;
        e.kind = EK::await_;
        return e;
    }
    Ex e = atom();
    // Trailers chain left to right: each .name, call or subscript wraps the expression so far, and
    // an attribute keeps its object as base only when that object is a plain name.
    while (!failed_) {
        if (at(Op::dot)) {
            advance();
            const auto attr = expect_name();
            Ex a;
            a.kind = EK::attribute;
            a.name = attr;
            if (e.kind == EK::name) a.base = e.name;
            e = a;
        } else if (at(Op::lpar)) {
            advance();
            arguments(true);
            Ex c;
            c.kind = EK::call;
            // The call records what it calls before e is replaced, so outline can name f in f(x)
            // or a.b in a.b(x).
            c.callee = e.kind;
            c.callee_name = e.name;
            c.callee_base = e.base;
            e = c;
        } else if (at(Op::lsqb)) {
            advance();
            slices();
            e = Ex{};
            e.kind = EK::subscript;
        } else {
            break;
        }
    }
    return e;
}

Ex Parser::atom() {
    Guard g(*this);
    if (failed_) return {};
    const Token& t = cur();
    Ex e;
    switch (t.kind) {
        case Tok::name:
            // Soft keywords are not hard keywords, so match, case, type and _ become ordinary
            // names.
            if (!t.is_hard_keyword()) {
                e.kind = EK::name;
                e.name = text(t);
                advance();
                return e;
            }
            switch (static_cast<Kw>(t.sub)) {
                case Kw::kw_none: e.kind = EK::none; advance(); return e;
                case Kw::kw_true: e.kind = EK::true_; advance(); return e;
                case Kw::kw_false: e.kind = EK::false_; advance(); return e;
                default: break;
            }
            break;
        // Numbers need no detail and keep the default literal kind.
        case Tok::number: advance(); return e;
        case Tok::string:
        case Tok::fstring_start: return strings();
        case Tok::op:
            switch (static_cast<Op>(t.sub)) {
                case Op::lpar: return group();
                case Op::lsqb: return list_display();
                case Op::lbrace: return brace_display();
                case Op::ellipsis: e.kind = EK::ellipsis; advance(); return e;
                default: break;
            }
            break;
        default: break;
    }
    // Anything else, such as a hard keyword like if or a closing bracket, cannot start an atom.
    fail("invalid syntax");
    return e;
}

// Reads a run of adjacent literals as one concatenation and classifies each part: a t-string flag
// wins, then bytes, and every other part, f-strings included, counts as text. Example: b"a" "b"
// sets bytes and text and fails at the first literal.
Ex Parser::strings() {
    const std::size_t start = p_;
    bool bytes = false, text_str = false, templ = false, formatted = false;
    while (!failed_ && (at(Tok::string) || at(Tok::fstring_start))) {
        const auto flags = cur().sub;
        if (flags & detail::kStrTemplate) templ = true;
        else if (flags & detail::kStrBytes) bytes = true;
        else text_str = true;
        if (at(Tok::fstring_start)) {
            formatted = true;
            fstring();
        } else {
            advance();
        }
    }
    if (!failed_ && templ && (bytes || text_str)) {
        fail_at(start, "cannot mix t-string literals with string or bytes literals");
    }
    if (!failed_ && bytes && text_str) fail_at(start, "cannot mix bytes and nonbytes literals");
    Ex e;
    // A concatenation containing any f- or t-string counts as an f-string expression; otherwise it
    // is a literal.
    e.kind = formatted ? EK::fstring : EK::constant;
    return e;
}

// Walks an f-string from its start token to its end token, taking literal middles and replacement
// fields; a field's opening brace arrives as an lbrace op token.
void Parser::fstring() {
    advance();  // start
    while (!failed_) {
        if (at(Tok::fstring_middle)) {
            advance();
        } else if (at(Op::lbrace)) {
            replacement_field(1);
        } else if (at(Tok::fstring_end)) {
            advance();
            return;
        } else {
            fail("invalid syntax");
        }
    }
}

// `spec_depth` is 1 for a field of the f-string itself, 2 for a field in
// its format specifier, and so on; Python allows three such levels.
void Parser::replacement_field(int spec_depth) {
    Guard g(*this);
    // Checked before the brace is consumed: in f"{x:{y:{z:{w}}}}" the field w sits at depth 4 and
    // fails.
    if (spec_depth > kMaxFormatFieldDepth) {
        fail("f-string: expressions nested too deeply");
        return;
    }
    advance();  // {
    // A field must start with an expression; the error quotes the token found, so f"{}" names '}'.
    if (at(Op::rbrace) || at(Op::exclamation) || at(Op::colon) || at(Op::assign)) {
        fail("f-string: valid expression required before '" + std::string(text(cur())) + "'");
        return;
    }
    if (at(Kw::kw_yield)) {
        yield_expr();
    } else {
        star_expressions();
    }
    if (failed_) return;
    // An = after the expression, as in f"{x=}", is accepted and may be followed by a conversion
    // and a specifier.
    accept(Op::assign);
    if (at(Op::exclamation)) {
        advance();
        // The conversion letter must follow ! with no white space, which the lexer marks with
        // kTokFollowsSpace; only s, r and a are accepted.
        if (!at(Tok::name) || (cur().flags & detail::kTokFollowsSpace)) {
            fail("f-string: missing conversion character");
            return;
        }
        const auto conv = text(cur());
        if (conv != "s" && conv != "r" && conv != "a") {
            fail("f-string: invalid conversion character '" + std::string(conv) + "': expected 's', 'r', or 'a'");
            return;
        }
        advance();
    }
    // A format specifier runs to the closing brace and may hold literal text and nested fields,
    // each one level deeper.
    if (accept(Op::colon)) {
        while (!failed_ && !at(Op::rbrace)) {
            if (at(Tok::fstring_middle)) {
                advance();
            } else if (at(Op::lbrace)) {
                replacement_field(spec_depth + 1);
            } else {
                fail("f-string: expecting '}'");
            }
        }
    }
    if (!failed_) expect(Op::rbrace, "f-string: expecting '}'");
}

// Handles everything in parentheses: () is an empty tuple and a valid target; otherwise a yield
// expression, a generator expression, a tuple when a comma follows the first element, or a plain
// group marked with paren.
Ex Parser::group() {
    advance();  // (
    Ex e;
    if (accept(Op::rpar)) {
        e.kind = EK::tuple;
        e.targets_ok = e.del_ok = true;
        return e;
    }
    if (at(Kw::kw_yield)) {
        e = yield_expr();
        expect(Op::rpar);
        e.paren = true;
        return e;
    }
    Ex first = star_named_expression();
    if (failed_) return e;
    if (at_comprehension()) return comprehension_display(first, Op::rpar, EK::genexp);
    if (at(Op::comma)) {
        e = display_elements(first, Op::rpar, EK::tuple);
        e.paren = true;
        return e;
    }
    if (!at(Op::rpar)) {
        fail("invalid syntax");
        return e;
    }
    // A lone starred element needs a comma to form a tuple: (*a) fails while (*a,) is a tuple.
    if (first.kind == EK::starred) {
        fail("cannot use starred expression here");
        return e;
    }
    advance();
    // paren lets later checks tell (x := 1) from a bare walrus, which dict keys and slices refuse.
    first.paren = true;
    return first;
}

Ex Parser::list_display() {
    advance();  // [
    Ex e;
    e.kind = EK::list;
    if (accept(Op::rsqb)) {
        // [] can be assigned to and deleted, like ().
        e.targets_ok = e.del_ok = true;
        return e;
    }
    Ex first = star_named_expression();
    if (failed_) return e;
    if (at_comprehension()) return comprehension_display(first, Op::rsqb, EK::listcomp);
    return display_elements(first, Op::rsqb, EK::list);
}

// The rest of a comprehension whose element is `first`, up to `close`.
Ex Parser::comprehension_display(const Ex& first, Op close, EK kind) {
    Ex e;
    e.kind = kind;
    // Unpacking is refused as a comprehension element, e.g. [*a for a in b].
    if (first.kind == EK::starred) {
        fail("iterable unpacking cannot be used in comprehension");
        return e;
    }
    comprehension();
    expect(close);
    return e;
}

// The rest of a comma-separated display whose first element is `first`.
Ex Parser::display_elements(const Ex& first, Op close, EK kind) {
    // Both target flags hold only while every element qualifies; a trailing comma before the
    // closing token ends the list.
    Ex e;
    e.kind = kind;
    e.targets_ok = is_target(first);
    e.del_ok = is_del_target(first);
    while (!failed_ && accept(Op::comma)) {
        if (at(close)) break;
        Ex x = star_named_expression();
        e.targets_ok = e.targets_ok && is_target(x);
        e.del_ok = e.del_ok && is_del_target(x);
    }
    expect(close);
    return e;
}

// Chooses between dict, dict comprehension, set and set comprehension from the first element: **
// or a key followed by : gives a dict, and {} is an empty dict.
Ex Parser::brace_display() {
    advance();  // {
    Ex e;
    e.kind = EK::dict;
    if (accept(Op::rbrace)) return e;
    // Parses the remaining key: value or **mapping items after the first, then the closing brace;
    // ** operands are read at bitwise-or level.
    auto dict_rest = [&]() {
        while (!failed_ && accept(Op::comma)) {
            if (at(Op::rbrace)) break;
            if (accept(Op::dstar)) {
                binary(prec::kBitOr);
                continue;
            }
            expression();
            if (failed_) return;
            expect(Op::colon, "expected ':'");
            if (failed_) return;
            expression();
        }
        expect(Op::rbrace);
    };
    if (accept(Op::dstar)) {
        binary(prec::kBitOr);
        if (failed_) return e;
        // A comprehension cannot follow a first item of the form **m.
        if (at_comprehension()) {
            fail("dict unpacking cannot be used in dict comprehension");
            return e;
        }
        dict_rest();
        return e;
    }
    Ex first = star_named_expression();
    if (failed_) return e;
    // A colon makes a dict key only after an ordinary expression: a starred element or an
    // unparenthesised walrus takes the set path, where display_elements then rejects the colon,
    // while {(a := 1): 2} is a dict.
    if (at(Op::colon) && first.kind != EK::starred && !(first.kind == EK::named && !first.paren)) {
        advance();
        expression();
        if (failed_) return e;
        if (at_comprehension()) {
            comprehension();
            expect(Op::rbrace);
            e.kind = EK::dictcomp;
            return e;
        }
        dict_rest();
        return e;
    }
    if (at_comprehension()) return comprehension_display(first, Op::rbrace, EK::setcomp);
    return display_elements(first, Op::rbrace, EK::set);
}

// Parses one or more for clauses, each with targets, in, an iterable and any number of if filters.
// Iterables and filters are read at or level, so in [x for x in a if b else c] the if starts a
// filter and the else then fails the enclosing display.
void Parser::comprehension() {
    while (!failed_ && (at_comprehension())) {
        if (at(Kw::kw_async)) advance();
        advance();  // for
        star_targets();
        if (failed_) return;
        expect(Kw::kw_in);
        binary(prec::kOr);
        while (!failed_ && accept(Kw::kw_if)) binary(prec::kOr);
    }
}

// One element of a target list: a starred target or a primary.
Ex Parser::target_element() {
    // A starred target takes a primary without await, which must itself be a target.
    if (at(Op::star)) {
        advance();
        Ex inner = primary(false);
        if (failed_) return inner;
        if (!is_target(inner) || inner.kind == EK::starred) {
            fail(std::string("cannot assign to ") + expr_name(inner));
            return inner;
        }
        Ex e;
        e.kind = EK::starred;
        e.targets_ok = true;
        return e;
    }
    Ex e = primary(false);
    // A non-target is named in the error, e.g. for 1 in x gives "cannot assign to literal".
    if (!failed_ && !is_target(e)) fail(std::string("cannot assign to ") + expr_name(e));
    return e;
}

Ex Parser::star_targets() {
    Ex first = target_element();
    if (failed_ || !at(Op::comma)) return first;
    Ex t;
    t.kind = EK::tuple;
    t.targets_ok = true;
    while (!failed_ && accept(Op::comma)) {
        // Continues only at a token that can start a target, so the trailing comma in for a, in x
        // leaves a one-element tuple.
        if (!(at_name() || at(Op::lpar) || at(Op::lsqb) || at(Op::star))) break;
        target_element();
    }
    return t;
}

Ex Parser::lambda() {
    advance();  // lambda
    // Lambda parameters run up to the colon and carry no annotations; the body is a full
    // expression.
    parameters(true);
    if (failed_) return {};
    expect(Op::colon, "expected ':'");
    expression();
    Ex e;
    e.kind = EK::lambda;
    return e;
}

Ex Parser::yield_expr() {
    advance();  // yield
    // yield from needs an expression; a bare yield is accepted when nothing that starts an
    // expression follows.
    if (accept(Kw::kw_from)) {
        expression();
    } else if (starts_expression(cur())) {
        star_expressions();
    }
    Ex e;
    e.kind = EK::yield;
    return e;
}

// Called with ( already consumed and consumes up to and including ). Order rules: a positional
// argument may not follow **k or name=value, and *a may not follow **k, while name=value after *a
// is allowed.
void Parser::arguments(bool allow_genexp) {
    if (accept(Op::rpar)) return;
    bool seen_keyword = false;
    bool seen_dstar = false;
    bool first = true;
    while (!failed_) {
        if (accept(Op::star)) {
            expression();
            if (!failed_ && seen_dstar) fail("iterable argument unpacking follows keyword argument unpacking");
        } else if (accept(Op::dstar)) {
            expression();
            seen_dstar = true;
        } else if (at_name() && is(peek(1), Op::assign)) {
            advance();
            advance();
            expression();
            seen_keyword = true;
        } else {
            named_expression();
            if (failed_) return;
            if (at_comprehension()) {
                // A generator expression without its own parentheses must be the only argument:
                // f(x for x in y) passes, f(a, x for x in y) and f(x for x in y, 1) fail, and with
                // allow_genexp false, as for class bases, it always fails.
                if (!first || !allow_genexp) {
                    fail("Generator expression must be parenthesized");
                    return;
                }
                comprehension();
                if (failed_) return;
                if (!at(Op::rpar)) {
                    fail("Generator expression must be parenthesized");
                    return;
                }
                advance();
                return;
            }
            // An = left over after a positional argument means a keyword that is not a plain name,
            // e.g. f(a.b=1).
            if (at(Op::assign)) {
                fail("expression cannot contain assignment, perhaps you meant \"==\"?");
                return;
            }
            if (seen_dstar) fail("positional argument follows keyword argument unpacking");
            else if (seen_keyword) fail("positional argument follows keyword argument");
        }
        if (failed_) return;
        first = false;
        // A comma directly before ) is a trailing comma and ends the list.
        if (accept(Op::comma)) {
            if (accept(Op::rpar)) return;
            continue;
        }
        expect(Op::rpar);
        return;
    }
}

// Called with [ already consumed. Each element is *expr, an expression, or a slice lo:hi:step with
// every part optional, e.g. a[1:, ::2]; a[] fails.
void Parser::slices() {
    if (at(Op::rsqb)) {
        fail("invalid syntax");
        return;
    }
    while (!failed_) {
        if (at(Op::star)) {
            advance();
            expression();
        } else {
            bool slice = at(Op::colon);
            if (!slice) {
                Ex e = named_expression();
                if (failed_) return;
                slice = at(Op::colon);
                // An unparenthesised walrus cannot be a slice bound: a[x := 1:2] fails, a[(x :=
                // 1):2] passes.
                if (slice && e.kind == EK::named && !e.paren) {
                    fail("invalid syntax");
                    return;
                }
            }
            if (slice) {
                advance();
                // A bound is skipped when the next token already ends the slice, as in a[1:] or
                // a[1::2].
                if (!at(Op::colon) && !at(Op::rsqb) && !at(Op::comma)) expression();
                if (!failed_ && accept(Op::colon)) {
                    if (!at(Op::rsqb) && !at(Op::comma)) expression();
                }
            }
        }
        if (failed_) return;
        if (!list_continues(Op::rsqb)) break;
    }
    expect(Op::rsqb);
}

// Parameter lists of `def` (between the parentheses) and `lambda` (up to
// the colon), with their ordering rules.
void Parser::parameters(bool lambda) {
    // Lambda parameters end at the colon, def parameters at the closing parenthesis, which this
    // rule also consumes.
    const Op close = lambda ? Op::colon : Op::rpar;
    // any records that a parameter or marker was read; keyword_after_star records a named
    // parameter after the * marker.
    bool any = false;
    bool slash = false;
    bool star = false;
    bool bare_star = false;
    bool keyword_after_star = false;
    bool seen_default = false;
    bool dstar = false;
    while (!failed_ && !at(close)) {
        if (dstar) {
            fail("arguments cannot follow var-keyword argument");
            return;
        }
        if (at(Op::slash)) {
            // / must follow at least one parameter, appear once and come before *; def f(/, a)
            // fails.
            if (!any || slash || star) {
                fail(!any ? "at least one argument must precede /" : "/ may appear only once");
                return;
            }
            advance();
            slash = true;
        } else if (at(Op::star)) {
            if (star) {
                fail("* argument may appear only once");
                return;
            }
            advance();
            star = true;
            if (at_name()) {
                advance();
                // For def, *args may carry an annotation read by star_expression, which admits a
                // starred form such as *args: *Ts.
                if (!lambda && accept(Op::colon)) {
                    star_expression();
                }
                if (!failed_ && at(Op::assign)) {
                    fail("var-positional argument cannot have default value");
                    return;
                }
            } else {
                // A * with no name only marks where keyword-only parameters start and needs at
                // least one after it.
                bare_star = true;
            }
        } else if (at(Op::dstar)) {
            advance();
            expect_name();
            if (!failed_ && !lambda && accept(Op::colon)) expression();
            if (!failed_ && at(Op::assign)) {
                fail("var-keyword argument cannot have default value");
                return;
            }
            dstar = true;
        } else {
            expect_name();
            if (failed_) return;
            if (!lambda && accept(Op::colon)) expression();
            if (failed_) return;
            const bool has_default = accept(Op::assign);
            if (has_default) expression();
            if (failed_) return;
            // Parameters after * are keyword-only and exempt from the default-order rule: def
            // f(a=1, *, b) passes while def f(a=1, b) fails.
            if (star) {
                keyword_after_star = true;
            } else if (has_default) {
                seen_default = true;
            } else if (seen_default) {
                fail("parameter without a default follows parameter with a default");
                return;
            }
        }
        if (failed_) return;
        any = true;
        // Without a comma the list ends; a comma just before the close token is a trailing comma,
        // since the loop condition stops there.
        if (!accept(Op::comma)) break;
    }
    if (failed_) return;
    // def f(*): and lambda *: 0 fail here.
    if (bare_star && !keyword_after_star) {
        fail("named arguments must follow bare *");
        return;
    }
    if (!lambda) expect(Op::rpar);
}

// Parses T, T: bound, T = default, *Ts and **P, each * or ** form with an optional default,
// separated by commas with an optional trailing comma; [] fails.
void Parser::type_params() {
    advance();  // [
    if (at(Op::rsqb)) {
        fail("Type parameter list cannot be empty");
        return;
    }
    while (!failed_) {
        if (accept(Op::star)) {
            expect_name();
            if (!failed_ && accept(Op::assign)) star_expression();
        } else if (accept(Op::dstar)) {
            expect_name();
            if (!failed_ && accept(Op::assign)) expression();
        } else {
            expect_name();
            if (!failed_ && accept(Op::colon)) expression();
            if (!failed_ && accept(Op::assign)) expression();
        }
        if (failed_) return;
        if (!list_continues(Op::rsqb)) break;
    }
    expect(Op::rsqb);
}

// -------------------------------------------------------------- statements

void Parser::statement(Sink sink) {
    // Dispatches on the first token. Compound statements the outline does not name are built as
    // Kind::other, which finish_statement drops, and their bodies get a default Sink, so nothing
    // inside them is outlined.
    Guard g(*this);
    if (failed_) return;
    const Token& t = cur();
    if (t.kind == Tok::name) {
        switch (static_cast<Kw>(t.sub)) {
            case Kw::kw_def: return function_def(sink, t.begin);
            case Kw::kw_class: return class_def(sink, t.begin);
            case Kw::kw_if: return if_stmt(sink);
            case Kw::kw_try: return try_stmt(sink);
            case Kw::kw_while: {
                Statement local;
                begin_statement(sink, Statement::Kind::other, local);
                advance();
                named_expression();
                block({});
                if (!failed_ && at(Kw::kw_else)) {
                    advance();
                    block({});
                }
                finish_statement(sink, local);
                return;
            }
            case Kw::kw_for: {
                Statement local;
                begin_statement(sink, Statement::Kind::other, local);
                for_stmt();
                finish_statement(sink, local);
                return;
            }
            case Kw::kw_with: {
                Statement local;
                begin_statement(sink, Statement::Kind::other, local);
                with_stmt();
                finish_statement(sink, local);
                return;
            }
            // async starts a statement only before def, for or with; a bare async def starts its
            // range at async.
            case Kw::kw_async: {
                const Token& n = peek(1);
                if (is(n, Kw::kw_def)) return function_def(sink, t.begin);
                Statement local;
                begin_statement(sink, Statement::Kind::other, local);
                advance();
                if (at(Kw::kw_for)) for_stmt();
                else if (at(Kw::kw_with)) with_stmt();
                else fail("invalid syntax");
                finish_statement(sink, local);
                return;
            }
            // match is tried as a statement first; when match_stmt declines, control falls through
            // to simple statements so match = 1 or match(x) parse as ordinary code.
            case Kw::soft_match: {
                Statement local;
                begin_statement(sink, Statement::Kind::other, local);
                if (match_stmt()) {
                    finish_statement(sink, local);
                    return;
                }
                break;
            }
            default: break;
        }
    } else if (t.kind == Tok::op && static_cast<Op>(t.sub) == Op::at) {
        // Each decorator is @ followed by an expression and a NEWLINE; the function or class range
        // then starts at the first @.
        const std::size_t begin = cur().begin;
        while (!failed_ && accept(Op::at)) {
            named_expression();
            if (failed_) return;
            if (!at(Tok::newline)) {
                fail("invalid syntax");
                return;
            }
            advance();
        }
        if (at(Kw::kw_def) || (at(Kw::kw_async) && is(peek(1), Kw::kw_def))) return function_def(sink, begin);
        if (at(Kw::kw_class)) return class_def(sink, begin);
        fail("invalid syntax");
        return;
    }
    simple_statements(sink);
}

// Parses one or more simple statements joined by ;, each with its own Statement, allows a trailing
// ; and requires and consumes the closing NEWLINE.
void Parser::simple_statements(Sink sink) {
    for (;;) {
        Statement local;
        Statement* st = begin_statement(sink, Statement::Kind::other, local);
        simple_statement(sink, st);
        if (failed_) return;
        finish_statement(sink, local);
        if (accept(Op::semi)) {
            if (at(Tok::newline)) break;
            continue;
        }
        break;
    }
    if (!at(Tok::newline)) {
        fail("invalid syntax");
        return;
    }
    advance();
}

void Parser::simple_statement(Sink sink, Statement* st) {
    const Token& t = cur();
    if (t.kind == Tok::name) {
        switch (static_cast<Kw>(t.sub)) {
            case Kw::kw_pass:
            case Kw::kw_break:
            case Kw::kw_continue: advance(); return;
            case Kw::kw_return: {
                advance();
                Ex value;
                // A bare return records an entry too, built from a default Ex, which outline
                // treats like a literal.
                if (starts_expression(cur())) value = star_expressions();
                if (!failed_ && sink.returns) {
                    sink.returns->push_back(outline(value));
                }
                return;
            }
            case Kw::kw_raise:
                advance();
                if (starts_expression(cur())) {
                    expression();
                    if (!failed_ && accept(Kw::kw_from)) expression();
                }
                return;
            case Kw::kw_global:
            case Kw::kw_nonlocal:
                advance();
                expect_name();
                while (!failed_ && accept(Op::comma)) expect_name();
                return;
            case Kw::kw_del: {
                advance();
                // Each del target is read as a primary, so (a, b) and [a, b] work through group
                // and list_display while *a is no atom and fails; a trailing comma is allowed.
                for (;;) {
                    Ex e = primary(false);
                    if (failed_) return;
                    if (!is_del_target(e)) {
                        fail(std::string("cannot delete ") + expr_name(e));
                        return;
                    }
                    if (!accept(Op::comma)) break;
                    if (at(Tok::newline) || at(Op::semi)) break;
                }
                if (!at(Tok::newline) && !at(Op::semi)) fail("invalid syntax");
                return;
            }
            case Kw::kw_assert:
                advance();
                expression();
                if (!failed_ && accept(Op::comma)) expression();
                return;
            case Kw::kw_import: return import_stmt(st);
            case Kw::kw_from: return from_stmt(st);
            case Kw::soft_type:
                // type starts an alias only as type Name [ or type Name =; otherwise it is an
                // ordinary name, as in type(x) or type = 1.
                if (is_name(peek(1)) && (is(peek(2), Op::lsqb) || is(peek(2), Op::assign))) {
                    advance();
                    advance();
                    if (at(Op::lsqb)) type_params();
                    if (failed_) return;
                    expect(Op::assign);
                    if (!failed_) expression();
                    return;
                }
                break;
            default: break;
        }
    }
    expression_statement(st);
}

void Parser::expression_statement(Statement* st) {
    // start marks the first token of the expression being checked, so a bad target is reported
    // where it begins.
    std::size_t start = p_;
    Ex e = at(Kw::kw_yield) ? yield_expr() : star_expressions();
    if (failed_) return;
    // Annotated assignment: one plain target, an annotation and an optional value; x: int = 1
    // outlines target x.
    if (at(Op::colon)) {
        if (!is_single_target(e)) {
            fail_at(start, e.kind == EK::tuple  ? "only single target (not tuple) can be annotated"
                 : e.kind == EK::list ? "only single target (not list) can be annotated"
                                      : "illegal target for annotation");
            return;
        }
        advance();
        expression();
        if (failed_) return;
        std::optional<Ex> value;
        if (accept(Op::assign)) value = at(Kw::kw_yield) ? yield_expr() : star_expressions();
        if (failed_ || !st) return;
        st->kind = Statement::Kind::ann_assign;
        st->targets.push_back(outline(e));
        if (value) st->value = outline(*value);
        return;
    }
    // Chained assignment: every expression before an = must be a target and is outlined, and the
    // last one is the value. Example: a = b = f() gives targets a and b and a call to f as value.
    if (at(Op::assign)) {
        std::vector<ExprOutline> targets;
        while (at(Op::assign)) {
            if (!is_target(e)) {
                fail_at(start, std::string("cannot assign to ") + expr_name(e));
                return;
            }
            advance();
            if (st) targets.push_back(outline(e));
            // Moving start along the chain puts the error for a = 1 = b at the 1.
            start = p_;
            e = at(Kw::kw_yield) ? yield_expr() : star_expressions();
            if (failed_) return;
        }
        if (!st) return;
        st->kind = Statement::Kind::assign;
        st->targets = std::move(targets);
        st->value = outline(e);
        return;
    }
    // Augmented assignment needs a single plain target; its value is parsed but not outlined and
    // the statement keeps Kind::other.
    if (cur().kind == Tok::op) {
        switch (static_cast<Op>(cur().sub)) {
            case Op::plus_eq: case Op::minus_eq: case Op::star_eq: case Op::slash_eq:
            case Op::dslash_eq: case Op::percent_eq: case Op::dstar_eq: case Op::vbar_eq:
            case Op::amper_eq: case Op::circumflex_eq: case Op::lshift_eq: case Op::rshift_eq:
            case Op::at_eq:
                if (!is_single_target(e)) {
                    fail_at(start, std::string("'") + expr_name(e) + "' is an illegal expression for augmented assignment");
                    return;
                }
                advance();
                if (at(Kw::kw_yield)) yield_expr();
                else star_expressions();
                return;
            default: break;
        }
    }
}

// A block is a colon and either simple statements on the same line or NEWLINE, INDENT, statements
// and DEDENT.
void Parser::block(Sink sink) {
    expect(Op::colon, "expected ':'");
    if (failed_) return;
    if (!at(Tok::newline)) {
        simple_statements(sink);
        return;
    }
    advance();
    if (!at(Tok::indent)) {
        fail("expected an indented block");
        return;
    }
    advance();
    // indent_level_ is lowered only after a successful DEDENT; on failure it stays raised for
    // recover.
    ++indent_level_;
    while (!failed_ && !at(Tok::dedent) && !at(Tok::end)) statement(sink);
    if (failed_) return;
    advance();
    --indent_level_;
}

void Parser::function_def(Sink sink, std::size_t start) {
    Statement local;
    // start overrides the range start so decorators and async count as part of the definition.
    Statement* st = begin_statement(sink, Statement::Kind::function_def, local);
    local.range.begin = static_cast<std::uint32_t>(start);
    accept(Kw::kw_async);
    advance();  // def
    const auto name = expect_name();
    if (failed_) return;
    if (at(Op::lsqb)) type_params();
    if (failed_) return;
    expect(Op::lpar, "expected '('");
    if (failed_) return;
    parameters(false);
    if (failed_) return;
    if (accept(Op::arrow)) {
        Ex r = expression();
        if (st) local.returns = outline(r);
    }
    if (failed_) return;
    // The body keeps no statements in the outline, only its direct return statements in
    // body_returns.
    block(st ? Sink{nullptr, &local.body_returns} : Sink{});
    if (st) local.name = name;
    finish_statement(sink, local);
}

void Parser::class_def(Sink sink, std::size_t start) {
    Statement local;
    Statement* st = begin_statement(sink, Statement::Kind::class_def, local);
    local.range.begin = static_cast<std::uint32_t>(start);
    advance();  // class
    const auto name = expect_name();
    if (failed_) return;
    if (at(Op::lsqb)) type_params();
    // Base classes parse as call arguments, but a bare generator expression is refused.
    if (!failed_ && accept(Op::lpar)) arguments(false);
    if (failed_) return;
    block({});
    if (st) local.name = name;
    finish_statement(sink, local);
}

void Parser::if_stmt(Sink sink) {
    Statement local;
    Statement* st = begin_statement(sink, Statement::Kind::if_stmt, local);
    // Each branch appends a block to local.blocks and parses into it; the pointer stays valid
    // because no other block is appended until that branch is finished.
    auto body = [&]() {
        if (!st) return block({});
        local.blocks.emplace_back();
        block({&local.blocks.back(), nullptr});
    };
    advance();  // if
    named_expression();
    if (failed_) return;
    body();
    while (!failed_ && at(Kw::kw_elif)) {
        advance();
        named_expression();
        if (failed_) return;
        body();
    }
    if (!failed_ && accept(Kw::kw_else)) body();
    finish_statement(sink, local);
}

void Parser::try_stmt(Sink sink) {
    Statement local;
    // blocks keeps the try body, then each handler, else and finally, in source order.
    Statement* st = begin_statement(sink, Statement::Kind::try_stmt, local);
    auto body = [&]() {
        if (!st) return block({});
        local.blocks.emplace_back();
        block({&local.blocks.back(), nullptr});
    };
    advance();  // try
    body();
    bool plain = false;
    bool starred = false;
    while (!failed_ && at(Kw::kw_except)) {
        const std::size_t handler = p_;
        advance();
        const bool star = accept(Op::star);
        if (star) starred = true;
        else plain = true;
        // Mixing except and except* is reported at the first handler that mixes them.
        if (plain && starred) {
            fail_at(handler, "cannot have both 'except' and 'except*' on the same 'try'");
            return;
        }
        if (!at(Op::colon)) {
            expression();
            // except A, B: is allowed, but with as the types must be parenthesised, as in except
            // (A, B) as e:.
            bool several = false;
            while (!failed_ && accept(Op::comma)) {
                several = true;
                if (at(Op::colon)) break;
                expression();
            }
            if (failed_) return;
            if (at(Kw::kw_as)) {
                if (several) {
                    fail("multiple exception types must be parenthesized when using 'as'");
                    return;
                }
                advance();
                expect_name();
            }
        } else if (star) {
            // except*: needs at least one exception type.
            fail("expected one or more exception types");
            return;
        }
        if (failed_) return;
        body();
    }
    const bool handlers = plain || starred;
    if (!failed_ && at(Kw::kw_else)) {
        // else needs at least one handler, and a try with neither handlers nor finally fails.
        if (!handlers) {
            fail("expected 'except' or 'finally' block");
            return;
        }
        advance();
        body();
    }
    if (!failed_ && at(Kw::kw_finally)) {
        advance();
        body();
    } else if (!failed_ && !handlers) {
        fail("expected 'except' or 'finally' block");
        return;
    }
    finish_statement(sink, local);
}

// Targets, in, an iterable that may be an unparenthesised tuple, the body and an optional else.
void Parser::for_stmt() {
    advance();  // for
    star_targets();
    if (failed_) return;
    expect(Kw::kw_in);
    if (failed_) return;
    star_expressions();
    if (failed_) return;
    block({});
    if (!failed_ && accept(Kw::kw_else)) block({});
}

void Parser::with_stmt() {
    advance();  // with
    // A with item is an expression with an optional as target, which must be followed by a comma,
    // ) or :, so as a + 1 fails.
    auto item = [&]() {
        expression();
        if (!failed_ && accept(Kw::kw_as)) {
            target_element();
            if (!failed_ && !(at(Op::comma) || at(Op::rpar) || at(Op::colon))) fail("invalid syntax");
        }
    };
    if (at(Op::lpar)) {
        // `with (a as b, c):` and `with (a, b):` read alike up to the colon;
        // try the parenthesised item list first and fall back to an expression.
        const std::size_t save = p_;
        advance();
        while (!failed_) {
            item();
            if (failed_) break;
            if (!list_continues(Op::rpar)) break;
        }
        if (!failed_) expect(Op::rpar);
        if (!failed_ && at(Op::colon)) {
            block({});
            return;
        }
        // The first attempt failed or was not followed by :, as in with (a).b:, so its error is
        // dropped, the cursor restored and the items reparsed as plain expressions.
        failed_ = false;
        p_ = save;
    }
    item();
    while (!failed_ && accept(Op::comma)) item();
    if (!failed_) block({});
}

bool Parser::match_stmt() {
    // `match` is a name unless a subject, a colon and an indented block follow.
    const std::size_t save = p_;
    // depth_ is saved with the cursor so a declined parse leaves the parser as it was.
    const int saved_depth = depth_;
    advance();
    Ex first = star_named_expression();
    // The subject may be a tuple with an optional trailing comma; a lone starred subject is
    // refused.
    if (!failed_ && at(Op::comma)) {
        while (!failed_ && accept(Op::comma)) {
            if (at(Op::colon)) break;
            star_named_expression();
        }
    } else if (!failed_ && first.kind == EK::starred) {
        fail("invalid syntax");
    }
    // Committing needs :, NEWLINE and INDENT right after the subject, so match x: without an
    // indented block below is declined.
    if (!failed_ && at(Op::colon) && peek(1).kind == Tok::newline && peek(2).kind == Tok::indent) {
        advance();
        advance();
        advance();
        ++indent_level_;
        if (!is(cur(), Kw::soft_case)) {
            fail("expected 'case' block");
            // Once committed, errors are real and the statement counts as parsed.
            return true;
        }
        while (!failed_ && is(cur(), Kw::soft_case)) case_block();
        if (failed_) return true;
        if (!at(Tok::dedent)) {
            fail("invalid syntax");
            return true;
        }
        advance();
        --indent_level_;
        return true;
    }
    failed_ = false;
    depth_ = saved_depth;
    p_ = save;
    return false;
}

void Parser::case_block() {
    advance();  // case
    patterns();
    if (failed_) return;
    if (accept(Kw::kw_if)) named_expression();
    if (!failed_) block({});
}

// Returns the source slice from the first name to the end of the last, so any white space or line
// continuation between parts is included.
std::string_view Parser::dotted_name() {
    const std::size_t begin = cur().begin;
    expect_name();
    while (!failed_ && at(Op::dot)) {
        advance();
        expect_name();
    }
    return failed_ ? std::string_view{} : s_.substr(begin, toks_[p_ - 1].end - begin);
}

void Parser::import_stmt(Statement* st) {
    advance();  // import
    if (st) st->kind = Statement::Kind::import;
    for (;;) {
        const auto name = dotted_name();
        if (failed_) return;
        ImportName entry{std::string(name), std::nullopt};
        // A dotted name may hold white space or comments between its parts.
        if (name.find_first_of(" \t\\#\r\n\f") != std::string_view::npos) {
            // Dropping those characters turns a . b into a.b.
            entry.name.clear();
            for (char c : name) {
                if (c == ' ' || c == '\t' || c == '\\' || c == '\r' || c == '\n' || c == '\f') continue;
                entry.name += c;
            }
        }
        if (accept(Kw::kw_as)) entry.alias = std::string(expect_name());
        if (failed_) return;
        if (st) st->names.push_back(std::move(entry));
        if (!accept(Op::comma)) return;
    }
}

void Parser::from_stmt(Statement* st) {
    advance();  // from
    std::uint32_t level = 0;
    // Each leading dot adds one to the relative level and an ellipsis token adds three, so from
    // ...pkg import a has level 3.
    while (at(Op::dot) || at(Op::ellipsis)) {
        level += at(Op::dot) ? 1 : 3;
        advance();
    }
    std::string module;
    if (!at(Kw::kw_import)) {
        const auto name = dotted_name();
        if (failed_) return;
        for (char c : name) {
            if (c != ' ' && c != '\t' && c != '\\' && c != '\r' && c != '\n' && c != '\f') module += c;
        }
    } else if (level == 0) {
        fail("invalid syntax");
        return;
    }
    expect(Kw::kw_import);
    if (failed_) return;
    std::vector<ImportName> names;
    if (accept(Op::star)) {
        names.push_back({"*", std::nullopt});
    } else {
        // Without parentheses a trailing comma fails; with them, a comma before ) ends the list.
        // Example: from ..pkg import (a as b,) gives level 2, module pkg and one name a aliased b.
        const bool paren = accept(Op::lpar);
        for (;;) {
            ImportName entry{std::string(expect_name()), std::nullopt};
            if (!failed_ && accept(Kw::kw_as)) entry.alias = std::string(expect_name());
            if (failed_) return;
            names.push_back(std::move(entry));
            if (!accept(Op::comma)) break;
            if (paren && at(Op::rpar)) break;
            if (!paren && !at_name()) {
                fail("trailing comma not allowed without surrounding parentheses");
                return;
            }
        }
        if (paren) expect(Op::rpar);
    }
    if (failed_ || !st) return;
    st->kind = Statement::Kind::import_from;
    st->name = std::move(module);
    st->level = level;
    st->names = std::move(names);
}

// ---------------------------------------------------------------- patterns

void Parser::patterns() {
    // A top-level case pattern with a comma is a sequence pattern; a lone *name without a comma is
    // refused, and a trailing comma before : or if is allowed.
    const bool star = at(Op::star);
    maybe_star_pattern();
    if (failed_) return;
    if (at(Op::comma)) {
        while (!failed_ && accept(Op::comma)) {
            if (at(Op::colon) || at(Kw::kw_if)) break;
            maybe_star_pattern();
        }
    } else if (star) {
        fail("invalid syntax");
    }
}

// *name captures the rest of a sequence; _ passes since it counts as a name here.
void Parser::maybe_star_pattern() {
    if (accept(Op::star)) {
        expect_name();
        return;
    }
    pattern();
}

void Parser::capture_target() {
    // as needs a plain name other than _, not followed by ., ( or =.
    if (!at_name() || at(Kw::soft_underscore)) {
        fail("invalid pattern target");
        return;
    }
    advance();
    if (at(Op::dot) || at(Op::lpar) || at(Op::assign)) fail("invalid pattern target");
}

// An or-pattern A | B | C with an optional as capture; the Guard bounds nesting through groups,
// sequences, mappings and class arguments.
void Parser::pattern() {
    Guard g(*this);
    if (failed_) return;
    closed_pattern();
    while (!failed_ && accept(Op::vbar)) closed_pattern();
    if (!failed_ && accept(Kw::kw_as)) capture_target();
}

// A real number with an optional minus, optionally followed by + or - and an imaginary number.
// Letter case is folded with | 0x20, so 1J ends in j. Example: -1+2j passes, 1j+2j fails on the
// real part and 1+2 on the imaginary part.
void Parser::signed_number_pattern() {
    accept(Op::minus);
    if (!at(Tok::number)) {
        fail("invalid syntax");
        return;
    }
    const auto real = text(cur());
    advance();
    if (at(Op::plus) || at(Op::minus)) {
        const char last = static_cast<char>(real.back() | 0x20);
        if (last == 'j') {
            fail("real number required in complex literal");
            return;
        }
        advance();
        if (!at(Tok::number) || (text(cur()).back() | 0x20) != 'j') {
            fail("imaginary number required in complex literal");
            return;
        }
        advance();
    }
}

void Parser::closed_pattern() {
    const Token& t = cur();
    // Literal patterns come first: numbers, strings, None, True and False.
    if (t.kind == Tok::number || is(t, Op::minus)) return signed_number_pattern();
    if (t.kind == Tok::string || t.kind == Tok::fstring_start) {
        strings();
        return;
    }
    if (is(t, Kw::kw_none) || is(t, Kw::kw_true) || is(t, Kw::kw_false)) {
        advance();
        return;
    }
    // A name, possibly dotted, is a capture or value pattern; followed by ( it is a class pattern
    // whose positional sub-patterns must precede name=pattern ones.
    if (is_name(t)) {
        advance();
        while (!failed_ && accept(Op::dot)) expect_name();
        if (failed_) return;
        if (accept(Op::lpar)) {
            bool keyword = false;
            while (!failed_ && !at(Op::rpar)) {
                if (at_name() && is(peek(1), Op::assign)) {
                    advance();
                    advance();
                    keyword = true;
                    pattern();
                } else {
                    if (keyword) {
                        fail("positional patterns follow keyword patterns");
                        return;
                    }
                    pattern();
                }
                if (!accept(Op::comma)) break;
            }
            expect(Op::rpar);
        }
        return;
    }
    // () is an empty sequence, (p) a group, and (p,) or (p, q) a sequence; (*a) without a comma
    // fails.
    if (accept(Op::lpar)) {
        if (accept(Op::rpar)) return;
        const bool star = at(Op::star);
        maybe_star_pattern();
        if (failed_) return;
        if (at(Op::comma)) {
            while (!failed_ && accept(Op::comma)) {
                if (at(Op::rpar)) break;
                maybe_star_pattern();
            }
        } else if (star) {
            fail("invalid syntax");
            return;
        }
        expect(Op::rpar);
        return;
    }
    if (accept(Op::lsqb)) {
        while (!failed_ && !at(Op::rsqb)) {
            maybe_star_pattern();
            if (!accept(Op::comma)) break;
        }
        expect(Op::rsqb);
        return;
    }
    // Mapping pattern: keys are literals or dotted names, a plain name is refused, and **rest must
    // come last, followed at most by a comma.
    if (accept(Op::lbrace)) {
        while (!failed_ && !at(Op::rbrace)) {
            if (accept(Op::dstar)) {
                capture_target();
                accept(Op::comma);
                break;
            }
            const Token& k = cur();
            if (k.kind == Tok::number || is(k, Op::minus)) {
                signed_number_pattern();
            } else if (k.kind == Tok::string || k.kind == Tok::fstring_start) {
                strings();
            } else if (is(k, Kw::kw_none) || is(k, Kw::kw_true) || is(k, Kw::kw_false)) {
                advance();
            } else if (is_name(k) && is(peek(1), Op::dot)) {
                advance();
                while (!failed_ && accept(Op::dot)) expect_name();
            } else {
                fail("invalid syntax");
            }
            if (failed_) return;
            expect(Op::colon, "expected ':'");
            if (!failed_) pattern();
            if (!accept(Op::comma)) break;
        }
        expect(Op::rbrace);
        return;
    }
    fail("invalid syntax");
}

}  // namespace

// Tokenizes the whole source and parses it; syntax errors are collected in the Module instead of
// stopping the parse.
Module parse_module(std::string_view source) {
    return Parser(source, detail::tokenize(source)).run();
}

}  // namespace vossik::pysource
