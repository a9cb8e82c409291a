#pragma once

// A Python source reader for static analysis: it validates a whole module
// against the current Python grammar, recovers at top-level statement
// boundaries after an error, and keeps only a thin outline of the module
// (top-level statements, names, attribute chains, call callees, function
// return annotations and returns). Nothing of the source is ever run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::pysource {

// Half-open range of bytes in the source text.
struct ByteRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct SyntaxError {
    std::string message;  // e.g. "invalid syntax", "expected ':'"
    ByteRange range;

    friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
};

// The errors a parse keeps; later ones are dropped.
inline constexpr std::size_t kMaxSyntaxErrors = 5;

// What the outline keeps of an expression.
struct ExprOutline {
    enum class Kind : std::uint8_t {
        other,
        name,       // `name`
        attribute,  // `<base>.name`; `base` is set when the base is a plain name
        call,       // the callee is described by `name`/`base`/`callee`
    };
    Kind kind = Kind::other;
    std::string name;  // identifier, attribute name, or the callee's
    std::string base;  // base name of an attribute on a plain name (or of the callee)
    Kind callee = Kind::other;  // call: kind of the callee (other, name or attribute)

    friend bool operator==(const ExprOutline&, const ExprOutline&) = default;
};

struct ImportName {
    std::string name;                  // dotted module name, or the imported name ("*" too)
    std::optional<std::string> alias;  // `as` name

    friend bool operator==(const ImportName&, const ImportName&) = default;
};

struct Statement {
    enum class Kind : std::uint8_t {
        other,
        import,       // `import a.b as c, d`
        import_from,  // `from ..m import x as y`
        function_def,
        class_def,
        assign,
        ann_assign,
        if_stmt,   // blocks: if body, then every elif body, then else body
        try_stmt,  // blocks: body, every handler, else body, finally body
    };
    Kind kind = Kind::other;
    ByteRange range;
    std::string name;          // function or class name; import_from: module without dots
    std::uint32_t level = 0;   // import_from: number of leading dots
    std::vector<ImportName> names;
    std::vector<ExprOutline> targets;     // assign: every target in order; ann_assign: one
    std::optional<ExprOutline> value;     // assign value; ann_assign value when present
    std::optional<ExprOutline> returns;   // function_def: return annotation
    std::vector<ExprOutline> body_returns;  // function_def: value of each `return` standing directly in the body
    std::vector<std::vector<Statement>> blocks;  // if_stmt / try_stmt bodies
};

struct Module {
    std::vector<Statement> body;        // the top-level statements that parsed, of a kind other than `other`
    std::vector<SyntaxError> errors;    // at most kMaxSyntaxErrors, in source order of discovery
    std::size_t error_count = 0;        // every error found, kept or not
};

// Parses a whole module (UTF-8, an optional byte-order mark first). Never
// fails: syntax errors are reported in Module::errors and the statements
// around them are still outlined.
Module parse_module(std::string_view source);

}  // namespace vossik::pysource
