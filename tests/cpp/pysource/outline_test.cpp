// The outline the parser keeps, and error recovery at top-level statement
// boundaries: statements before and after a syntax error are still seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pysource/pysource.h"

namespace {

using vossik::pysource::ExprOutline;
using vossik::pysource::parse_module;
using vossik::pysource::Statement;
using Kind = Statement::Kind;

// Builds one label per statement so a test can compare a whole body at once. Assignments give
// their first target's name, or "?" when no target was kept. Named statements give their name. Any
// other statement gives "#" plus the numeric value of its kind, so an unexpected kind still shows
// up in a failed comparison instead of vanishing.
std::vector<std::string> names_of(const std::vector<Statement>& body) {
    std::vector<std::string> out;
    for (const auto& st : body) {
        if (st.kind == Kind::assign || st.kind == Kind::ann_assign) {
            out.push_back(st.targets.empty() ? "?" : st.targets.front().name);
        } else if (!st.name.empty()) {
            out.push_back(st.name);
        } else {
            out.push_back("#" + std::to_string(static_cast<int>(st.kind)));
        }
    }
    return out;
}

// The source holds one of each outline shape the assertions read: dotted imports with and without
// aliases, relative from-imports, chained and annotated assignments, a tuple target, an async
// function with a return annotation and several returns, and a decorated class.
TEST(Outline, StatementsKeepWhatTheAnalysisReads) {
    const auto m = parse_module(
        "import fastapi.routing as r, os.path\n"
        "from ..pkg.mod import (a as b, c)\n"
        "from . import *\n"
        "app = other = fa.FastAPI(title='x')\n"
        "typed: FastAPI = make()\n"
        "bare: int\n"
        "(a, b) = c = d.e.f()\n"
        "async def create() -> fastapi.FastAPI:\n"
        "    if x:\n"
        "        return nested()\n"
        "    return FastAPI()\n"
        "    return\n"
        "@decorated\n"
        "class Klass(Base):\n"
        "    return_ = 1\n");
    ASSERT_EQ(m.error_count, 0u);
    // Fifteen source lines give nine statements: the function's inner lines belong to it, and the
    // decorator line is part of the class statement rather than a statement of its own.
    ASSERT_EQ(m.body.size(), 9u);

    const auto& imp = m.body[0];
    EXPECT_EQ(imp.kind, Kind::import);
    ASSERT_EQ(imp.names.size(), 2u);
    EXPECT_EQ(imp.names[0].name, "fastapi.routing");
    EXPECT_EQ(imp.names[0].alias, "r");
    EXPECT_EQ(imp.names[1].name, "os.path");
    EXPECT_FALSE(imp.names[1].alias);

    const auto& from = m.body[1];
    EXPECT_EQ(from.kind, Kind::import_from);
    EXPECT_EQ(from.name, "pkg.mod");
    // Two leading dots give level 2, and the dots are not kept in the module name.
    EXPECT_EQ(from.level, 2u);
    ASSERT_EQ(from.names.size(), 2u);
    EXPECT_EQ(from.names[0].alias, "b");
    // A star import keeps "*" as its only imported name; the lone dot gives level 1.
    EXPECT_EQ(m.body[2].names.front().name, "*");
    EXPECT_EQ(m.body[2].level, 1u);

    const auto& assign = m.body[3];
    EXPECT_EQ(assign.kind, Kind::assign);
    ASSERT_EQ(assign.targets.size(), 2u);
    EXPECT_EQ(assign.targets[1].name, "other");
    ASSERT_TRUE(assign.value);
    EXPECT_EQ(assign.value->kind, ExprOutline::Kind::call);
    // For fa.FastAPI(...) the outline keeps the called attribute's name, and as base the plain
    // name the attribute is read from.
    EXPECT_EQ(assign.value->callee, ExprOutline::Kind::attribute);
    EXPECT_EQ(assign.value->name, "FastAPI");
    EXPECT_EQ(assign.value->base, "fa");

    // typed: FastAPI = make() calls a bare name, so its callee kind is name; bare: int has no
    // value, so the value stays empty.
    EXPECT_EQ(m.body[4].kind, Kind::ann_assign);
    EXPECT_EQ(m.body[4].value->callee, ExprOutline::Kind::name);
    EXPECT_EQ(m.body[5].kind, Kind::ann_assign);
    EXPECT_FALSE(m.body[5].value);

    const auto& tuple = m.body[6];
    ASSERT_EQ(tuple.targets.size(), 2u);
    // The parenthesised tuple target is not a plain name, so it is kept with kind other; the
    // chain's second target, c, is plain.
    EXPECT_EQ(tuple.targets[0].kind, ExprOutline::Kind::other);
    EXPECT_EQ(tuple.targets[1].name, "c");
    EXPECT_EQ(tuple.value->base, "");  // d.e.f: the base is no plain name

    const auto& def = m.body[7];
    EXPECT_EQ(def.kind, Kind::function_def);
    EXPECT_EQ(def.name, "create");
    ASSERT_TRUE(def.returns);
    EXPECT_EQ(def.returns->kind, ExprOutline::Kind::attribute);
    EXPECT_EQ(def.returns->base, "fastapi");
    ASSERT_EQ(def.body_returns.size(), 2u);  // the nested return is not direct
    EXPECT_EQ(def.body_returns[0].name, "FastAPI");
    // The bare return at the end has no expression and is recorded with kind other.
    EXPECT_EQ(def.body_returns[1].kind, ExprOutline::Kind::other);

    EXPECT_EQ(m.body[8].kind, Kind::class_def);
    EXPECT_EQ(m.body[8].name, "Klass");
}

TEST(Outline, IfAndTryBodiesAreNestedOtherStatementsAreLeftOut) {
    const auto m = parse_module(
        "if a:\n    x = 1\nelif b:\n    if c:\n        y = 2\nelse:\n    z = 3\n"
        "try:\n    import q\nexcept* E:\n    w = 1\nelse:\n    v = 1\nfinally:\n    u = 1\n"
        "for i in j:\n    k = 1\n");
    ASSERT_EQ(m.error_count, 0u);
    ASSERT_EQ(m.body.size(), 2u);
    const auto& ifs = m.body[0];
    // The if, elif and else bodies, in source order.
    ASSERT_EQ(ifs.blocks.size(), 3u);
    EXPECT_EQ(names_of(ifs.blocks[0]), std::vector<std::string>{"x"});
    ASSERT_EQ(ifs.blocks[1].size(), 1u);
    // The elif block holds only the inner if, and that if's first block holds y.
    EXPECT_EQ(names_of(ifs.blocks[1].front().blocks[0]), std::vector<std::string>{"y"});
    // The try gives four blocks: the try body, the except* handler, else and finally, with finally
    // last.
    ASSERT_EQ(m.body[1].blocks.size(), 4u);
    EXPECT_EQ(names_of(m.body[1].blocks[3]), std::vector<std::string>{"u"});
}

// One broken source, the labels names_of must give for the statements that survive, and the
// expected error count.
struct RecoveryCase {
    const char* source;
    std::vector<std::string> survivors;
    std::size_t errors;
};

// Each fault sits between good statements, and the parser resumes at the next top-level statement.
// A fault inside an if body costs the whole if. A badly indented line after a function keeps f. A
// fault after a semicolon drops the rest of its line, including c, but d on the next line
// survives. Two faulty lines give two errors and cost one statement each.
TEST(Recovery, StatementsAroundAnErrorSurvive) {
    const RecoveryCase cases[] = {
        {"a = 1\nb = (\nc = 3\n", {"a"}, 2},  // the open bracket swallows the rest
        {"a = 1\nb = = 2\nc = 3\n", {"a", "c"}, 1},
        {"a = 1\ndef f()\n    return 1\nc = 3\n", {"a", "c"}, 1},
        {"a = 1\nif x:\n    y = )\n    z = 1\nc = 3\n", {"a", "c"}, 1},
        {"a = 1\n  b = 2\nc = 3\n", {"a", "c"}, 1},
        {"a = 1\nx = 'open\nc = 3\n", {"a", "c"}, 1},
        {"a = 1\nx = 0_7\ny = $\nc = 3\n", {"a", "c"}, 2},
        {"def f():\n    pass\n   oops\nc = 3\n", {"f", "c"}, 1},
        {"a = 1; b = = 2; c = 3\nd = 4\n", {"a", "d"}, 1},
        {"a = 1\nx = f'{'\nc = 3\n", {"a", "c"}, 1},
    };
    for (const auto& c : cases) {
        const auto m = parse_module(c.source);
        // The source is streamed on failure so the failing case can be told apart.
        EXPECT_EQ(names_of(m.body), c.survivors) << c.source;
        EXPECT_EQ(m.error_count, c.errors) << c.source;
    }
}

// Seven faulty lines, each followed by a good one. Every fault is counted, but only the first five
// are stored, and all seven good statements survive.
TEST(Recovery, KeepsOnlyTheFirstFiveErrors) {
    std::string source;
    for (int i = 0; i < 7; ++i) source += "x" + std::to_string(i) + " = = 1\nok" + std::to_string(i) + " = 2\n";
    const auto m = parse_module(source);
    EXPECT_EQ(m.error_count, 7u);
    ASSERT_EQ(m.errors.size(), 5u);
    EXPECT_EQ(m.body.size(), 7u);
    // Stored errors stay in source order, each starting strictly after the one before.
    for (std::size_t i = 1; i < m.errors.size(); ++i) {
        EXPECT_LT(m.errors[i - 1].range.begin, m.errors[i].range.begin);
    }
}

}  // namespace
