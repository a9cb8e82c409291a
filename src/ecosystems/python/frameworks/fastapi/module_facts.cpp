/*
 * Statically extracts the facts a FastAPI entrypoint needs from the top-level statements of one
 * parsed Python module. analyze_fastapi_module keeps up to kMaxSyntaxProblems parser errors with
 * line and column spans, then works in a fixed order. Imports fill the alias sets in
 * FastapiNameSets. Top-level functions that return FastAPI become factories. Only then are
 * module-level assignments classified, so `app = create_app()` counts even when the def comes
 * later in the file. The name sets live only for one call; module-level names are collected last,
 * descending into `if` and `try` blocks.
 */
#include "ecosystems/python/frameworks/fastapi/module_facts.h"

#include <vector>

#include "base/line_index.h"

namespace vossik {
namespace {

using pysource::ExprOutline;
using pysource::Statement;

constexpr std::string_view kFastapiModule = "fastapi";
constexpr std::string_view kFastapiClass = "FastAPI";
constexpr std::string_view kRouterClass = "APIRouter";

// The callee of a call, as an expression of its own.
ExprOutline callee_of(const ExprOutline& call) {
    // A call outline stores its callee's kind, name and base in its own fields. Copying them into
    // a fresh outline lets refers_to_fastapi_name test the callee like any other expression.
    ExprOutline callee;
    callee.kind = call.callee;
    callee.name = call.name;
    callee.base = call.base;
    return callee;
}

void collect_imports(const std::vector<Statement>& body, FastapiNameSets& sets, ModuleFacts& facts) {
    for (const auto& st : body) {
        if (st.kind == Statement::Kind::import) {
            for (const auto& imported : st.names) {
                // `import fastapi as fa` adds "fa" and `import fastapi` adds "fastapi"; a dotted
                // `import fastapi.x` does not match.
                if (imported.name == kFastapiModule) sets.module_aliases.insert(imported.alias.value_or(imported.name));
            }
        } else if (st.kind == Statement::Kind::import_from) {
            for (const auto& imported : st.names) {
                const std::string& bound = imported.alias ? *imported.alias : imported.name;
                // Only absolute `from fastapi import ...` binds FastAPI or APIRouter aliases.
                if (st.level == 0 && st.name == kFastapiModule) {
                    if (imported.name == kFastapiClass) sets.fastapi_aliases.insert(bound);
                    if (imported.name == kRouterClass) sets.router_aliases.insert(bound);
                }
                // Absolute and single-dot relative imports are kept; star imports and deeper
                // relative levels are dropped. `from .main import app as application` gives
                // {"application", "main", "app", 1}.
                if (st.level <= 1 && imported.name != "*") {
                    facts.from_imports.push_back({bound, st.name, imported.name, st.level});
                }
            }
        }
    }
}

bool is_factory(const Statement& def, const FastapiNameSets& sets) {
    // A function is a factory when its return annotation names FastAPI, or when any return value
    // is a direct call of FastAPI, as in `return FastAPI()`. Returning a variable holding one does
    // not count.
    if (def.returns && refers_to_fastapi_name(*def.returns, sets.fastapi_aliases, sets.module_aliases, kFastapiClass)) {
        return true;
    }
    for (const auto& value : def.body_returns) {
        if (value.kind == ExprOutline::Kind::call &&
            refers_to_fastapi_name(callee_of(value), sets.fastapi_aliases, sets.module_aliases, kFastapiClass)) {
            return true;
        }
    }
    return false;
}

// Converts parser byte offsets into the line and column pairs that a Span holds.
Span span_of(const LineIndex& index, const pysource::ByteRange& range) {
    const auto start = index.position(range.begin);
    const auto end = index.position(range.end);
    return {start.line, start.column, end.line, end.column};
}

}  // namespace

bool refers_to_fastapi_name(const ExprOutline& expr, const NameSet& aliases, const NameSet& module_aliases,
                            std::string_view wanted) {
    switch (expr.kind) {
        // For a plain name, membership in aliases is enough, because the alias sets only hold
        // names bound to the wanted class. For an attribute, the name must be `wanted` and its
        // base a module alias, as in `fastapi.FastAPI`.
        case ExprOutline::Kind::name: return aliases.contains(expr.name);
        case ExprOutline::Kind::attribute:
            return expr.name == wanted && !expr.base.empty() && module_aliases.contains(expr.base);
        default: return false;
    }
}

void visit_fastapi_assignment(const FastapiNameSets& sets, ModuleFacts& facts, const ExprOutline& target,
                              const ExprOutline& value) {
    // Only plain-name targets with a call value count, so `self.app = FastAPI()` and `app = other`
    // are ignored.
    if (target.kind != ExprOutline::Kind::name || value.kind != ExprOutline::Kind::call) return;
    const ExprOutline callee = callee_of(value);
    // Tried in this order: a FastAPI call, then an APIRouter call, then a call of a known factory.
    // With create_app a factory, `app = create_app()` records "app" as an application name.
    if (refers_to_fastapi_name(callee, sets.fastapi_aliases, sets.module_aliases, kFastapiClass)) {
        facts.app_names.push_back(target.name);
    } else if (refers_to_fastapi_name(callee, sets.router_aliases, sets.module_aliases, kRouterClass)) {
        facts.router_usage = true;
    } else if (callee.kind == ExprOutline::Kind::name && sets.factories.contains(callee.name)) {
        facts.app_names.push_back(target.name);
    }
}

void collect_module_level_names(const std::vector<Statement>& statements, NameSet& names) {
    // An explicit stack keeps hostile nesting of `if`/`try` off the call stack.
    std::vector<const std::vector<Statement>*> pending{&statements};
    while (!pending.empty()) {
        const auto* list = pending.back();
        pending.pop_back();
        for (const auto& st : *list) {
            switch (st.kind) {
                // Functions and classes bind their names, but their bodies are not entered.
                case Statement::Kind::function_def:
                case Statement::Kind::class_def: names.insert(st.name); break;
                case Statement::Kind::assign:
                case Statement::Kind::ann_assign:
                    for (const auto& target : st.targets) {
                        if (target.kind == ExprOutline::Kind::name) names.insert(target.name);
                    }
                    break;
                case Statement::Kind::import:
                    for (const auto& imported : st.names) {
                        // `import a.b` binds "a" and `import a.b as c` binds "c".
                        names.insert(imported.alias ? *imported.alias
                                                    : imported.name.substr(0, imported.name.find('.')));
                    }
                    break;
                case Statement::Kind::import_from:
                    for (const auto& imported : st.names) {
                        if (imported.name != "*") names.insert(imported.alias.value_or(imported.name));
                    }
                    break;
                case Statement::Kind::if_stmt:
                case Statement::Kind::try_stmt:
                    // Every block of an `if` or `try` is pushed. Loops, `with` and other
                    // statements are kind `other` and bind nothing here.
                    for (const auto& block : st.blocks) pending.push_back(&block);
                    break;
                case Statement::Kind::other: break;
            }
        }
    }
}

ModuleFacts analyze_fastapi_module(std::string_view source) {
    ModuleFacts facts;
    const pysource::Module module = pysource::parse_module(source);
    if (!module.errors.empty()) {
        // The line index is built only when there are errors to place.
        const LineIndex index(source);
        for (const auto& error : module.errors) {
            // Errors past the cap are dropped.
            if (facts.syntax_errors.size() == kMaxSyntaxProblems) break;
            facts.syntax_errors.push_back({error.message, span_of(index, error.range)});
        }
    }

    FastapiNameSets sets;
    collect_imports(module.body, sets, facts);
    // Importing APIRouter alone already counts as router use; a call to it in an assignment can
    // also set the flag.
    facts.router_usage = !sets.router_aliases.empty();

    // This pass has to finish before the assignment pass, which looks up factory names in
    // sets.factories.
    for (const auto& st : module.body) {
        if (st.kind == Statement::Kind::function_def && is_factory(st, sets)) {
            facts.factory_names.push_back(st.name);
            sets.factories.insert(st.name);
        }
    }

    for (const auto& st : module.body) {
        if (st.kind == Statement::Kind::assign && st.value) {
            for (const auto& target : st.targets) visit_fastapi_assignment(sets, facts, target, *st.value);
        } else if (st.kind == Statement::Kind::ann_assign && st.value && !st.targets.empty()) {
            visit_fastapi_assignment(sets, facts, st.targets.front(), *st.value);
        }
    }

    collect_module_level_names(module.body, facts.module_names);
    return facts;
}

}  // namespace vossik
