// Mapping of a parsed pyproject.toml onto its records. Each record has a
// shape (its keys in declaration order and how each field is converted); one
// generic routine applies the table rule or the array rule to any of them.
#include "ecosystems/python/manifest/pyproject.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "ecosystems/python/manifest/detail/error_text.h"

namespace vossik {
namespace {

using toml::ByteRange;
using toml::Kind;
using toml::Value;

// The first mapping problem; thrown inside this file only.
struct MapFailure {
    // The message and range that parse_pyproject hands to render_error_text; the range places the
    // carets.
    std::string message;
    ByteRange range;
};

// Takes the range of the value at fault, so the carets of the error text fall under that value in
// the source.
[[noreturn]] void fail(std::string message, const Value& at) { throw MapFailure{std::move(message), at.range}; }

constexpr toml::uint128 kInt64Max = static_cast<toml::uint128>(INT64_MAX);
constexpr toml::uint128 kUint64Max = static_cast<toml::uint128>(UINT64_MAX);
// All bits set and shifted right once, that is 2^127 - 1; a negative integer still fits i128 when
// its magnitude is at most this plus one.
constexpr toml::uint128 kInt128Max = ~toml::uint128{0} >> 1;

// Integers are read as i64, else u64, i128, u128; beyond those nothing
// holds them. Floats beyond the double range were written as finite.
void check_number(const Value& v) {
    // For example, -2^127 has magnitude kInt128Max + 1 and passes, -(2^127 + 1) fails, and a
    // positive value fails only when it needs more than 128 bits.
    if (v.kind == Kind::integer &&
        (v.integer.beyond_128_bits || (v.integer.negative && v.integer.magnitude() > kInt128Max + 1))) {
        fail("integer number overflowed", v);
    }
    if (v.kind == Kind::floating && v.float_overflowed) fail("floating-point number overflowed", v);
}

std::string quote_string(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Shortest round-trip digits in positional notation, as "1.5", "100.0",
// "0.0001"; ".0" marks an integral value.
std::string float_words(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // Fixed notation of the largest double has 309 integer digits, and the smallest subnormals
    // need over three hundred fraction digits; 400 bytes hold both.
    char buf[400];
    // Without a precision, to_chars writes the shortest digits that read back to the same double,
    // here in fixed form: 100.0 gives "100" and 0.0001 gives "0.0001".
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string out(buf, r.ptr);
    // "100" becomes "100.0", while "1.5" already has its point and stays as it is.
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

// How a value is named in "invalid type: {}, expected {}".
std::string unexpected(const Value& v) {
    switch (v.kind) {
        case Kind::string: return "string " + quote_string(v.text);
        case Kind::integer: {
            std::string words = "integer `" + toml::integer_text(v.integer) + "`";
            const auto& i = v.integer;
            // Integers that fit i64, or that are non-negative and fit u64, get no suffix. For
            // example, 2^64 is named "integer `18446744073709551616` as i128", and 2^127 is named
            // with " as u128".
            if (i.as_int64() || (!i.negative && i.magnitude() <= kUint64Max)) return words;
            const bool fits_i128 = i.negative ? i.magnitude() <= kInt128Max + 1 : i.magnitude() <= kInt128Max;
            return words + (fits_i128 ? " as i128" : " as u128");
        }
        case Kind::floating: return "floating point `" + float_words(v.floating) + "`";
        case Kind::boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::array: return "sequence";
        // The remaining kinds are tables and the four date-time kinds, all named "map".
        default: return "map";  // tables and date-times
    }
}

[[noreturn]] void fail_type(const Value& v, std::string_view expected) {
    // For example, the integer 3 read as a string fails with "invalid type: integer `3`, expected
    // a string".
    fail("invalid type: " + unexpected(v) + ", expected " + std::string(expected), v);
}

// The key under which a date-time is seen when it stands where a table is
// read.
constexpr std::string_view kDateTimeKey = "$__toml_private_datetime";

// Visits a value that no field takes: only its numbers can fail.
void skip(const Value& v) {
    // The walk goes through nested arrays and tables, so an overflowing number anywhere under an
    // unknown key still fails the whole document.
    check_number(v);
    for (const Value& e : v.array) skip(e);
    for (const toml::Entry& e : v.table) skip(e.value);
}

std::string to_text(Value& v) {
    // The number check comes first, so an overflowing number reports overflow rather than a type
    // error; the same order holds in each converter.
    check_number(v);
    if (v.kind != Kind::string) fail_type(v, "a string");
    return std::move(v.text);
}

std::vector<std::string> to_text_list(Value& v) {
    check_number(v);
    if (v.kind != Kind::array) fail_type(v, "a sequence");
    std::vector<std::string> out;
    out.reserve(v.array.size());
    // The first element that is not a string fails, with the carets under that element.
    for (Value& e : v.array) out.push_back(to_text(e));
    return out;
}

std::map<std::string, std::vector<std::string>> to_text_list_map(Value& v) {
    check_number(v);
    // A date-time read as a table has one entry whose value is its text. That text is a string and
    // no sequence, so the failure names it as a string; the copied range keeps the carets under
    // the date-time.
    if (v.is_date_time()) {
        Value inner;
        inner.kind = Kind::string;
        inner.text = v.text;
        inner.range = v.range;
        fail_type(inner, "a sequence");
    }
    if (v.kind != Kind::table) fail_type(v, "a map");
    std::map<std::string, std::vector<std::string>> out;
    for (toml::Entry& e : v.table) {
        auto list = to_text_list(e.value);
        // The end hint costs one comparison when entries arrive in ascending key order; otherwise
        // the map still puts the key in its place.
        out.emplace_hint(out.end(), std::move(e.key), std::move(list));
    }
    return out;
}

// to_value and to_table call each other for nested tables.
TomlTable to_table(Value& v);

TomlValue to_value(Value& v) {
    check_number(v);
    TomlValue out;
    switch (v.kind) {
        case Kind::string:
            out.kind = TomlValue::Kind::text;
            out.text = std::move(v.text);
            break;
        case Kind::integer: {
            // Only values that fit i64 are kept. A non-negative value up to 2^64 - 1, such as
            // 2^63, gets the unsigned message; larger or more negative ones get the type error,
            // which names them "as i128" or "as u128".
            const auto i = v.integer.as_int64();
            if (!i) {
                if (!v.integer.negative && v.integer.magnitude() <= kUint64Max) {
                    fail("unsigned 64-bit value " + toml::integer_text(v.integer) +
                             " is too large for a signed 64-bit integer",
                         v);
                }
                fail_type(v, "any valid TOML value");
            }
            out.kind = TomlValue::Kind::integer;
            out.integer = *i;
            break;
        }
        case Kind::floating:
            out.kind = TomlValue::Kind::floating;
            out.floating = v.floating;
            break;
        case Kind::boolean:
            out.kind = TomlValue::Kind::boolean;
            out.boolean = v.boolean;
            break;
        case Kind::array:
            out.kind = TomlValue::Kind::array;
            out.array.reserve(v.array.size());
            for (Value& e : v.array) out.array.push_back(to_value(e));
            break;
        case Kind::table:
            out.kind = TomlValue::Kind::table;
            out.table = to_table(v);
            break;
        default:
            // Only date-time kinds reach this point; the text keeps the written date-time and
            // date_time_kind says which of the four it is.
            out.kind = TomlValue::Kind::date_time;
            out.date_time_kind = v.kind;
            out.text = std::move(v.text);
    }
    return out;
}

TomlTable to_table(Value& v) {
    check_number(v);
    TomlTable out;
    // This is the same single-key view that to_record and to_text_list_map use for a date-time.
    if (v.is_date_time()) {
        TomlValue text;
        text.kind = TomlValue::Kind::text;
        text.text = std::move(v.text);
        out.entries.push_back(TomlEntry{std::string(kDateTimeKey), std::move(text)});
        return out;
    }
    if (v.kind != Kind::table) fail_type(v, "a map");
    // Entries are copied in the parsed tree's order. TomlTable::find binary-searches them, so its
    // result depends on that order being bytewise by key.
    out.entries.reserve(v.table.size());
    for (toml::Entry& e : v.table) {
        TomlValue value = to_value(e.value);
        out.entries.push_back(TomlEntry{std::move(e.key), std::move(value)});
    }
    return out;
}

// --- records ----------------------------------------------------------------
//
// The conversions take the parsed tree by reference and move strings out of
// it: parse_pyproject owns the tree and drops it afterwards.

template <typename Record>
struct Shape;

// Declared ahead because the Shape specialisations below call it for nested records.
template <typename Record>
Record to_record(Value& v);

template <typename T>
void assign(std::optional<T>& field, T value) {
    field = std::move(value);
}

template <>
struct Shape<ProjectTable> {
    static constexpr std::string_view name = "ProjectTable";
    // The position of a key is both the field index passed to set and the element index of the
    // array form; a four-element array fills name, dependencies, optional-dependencies and
    // requires-python in that order.
    static constexpr std::array<std::string_view, 4> keys = {"name", "dependencies", "optional-dependencies",
                                                              "requires-python"};
    static void set(ProjectTable& r, std::size_t field, Value& v) {
        switch (field) {
            case 0: assign(r.name, to_text(v)); break;
            case 1: assign(r.dependencies, to_text_list(v)); break;
            case 2: assign(r.optional_dependencies, to_text_list_map(v)); break;
            default: assign(r.requires_python, to_text(v));
        }
    }
};

template <>
struct Shape<UvWorkspace> {
    static constexpr std::string_view name = "UvWorkspace";
    static constexpr std::array<std::string_view, 2> keys = {"members", "exclude"};
    static void set(UvWorkspace& r, std::size_t field, Value& v) {
        if (field == 0) {
            assign(r.members, to_text_list(v));
        } else {
            assign(r.exclude, to_text_list(v));
        }
    }
};

template <>
struct Shape<UvTable> {
    static constexpr std::string_view name = "UvTable";
    static constexpr std::array<std::string_view, 4> keys = {"workspace", "dev-dependencies", "sources",
                                                              "default-groups"};
    static void set(UvTable& r, std::size_t field, Value& v) {
        switch (field) {
            case 0: assign(r.workspace, to_record<UvWorkspace>(v)); break;
            case 1: assign(r.dev_dependencies, to_text_list(v)); break;
            case 2: assign(r.sources, to_table(v)); break;
            // Any TOML value is taken here, except integers outside i64 and overflowing numbers.
            default: assign(r.default_groups, to_value(v));
        }
    }
};

template <>
struct Shape<FastapiTable> {
    static constexpr std::string_view name = "FastapiTable";
    static constexpr std::array<std::string_view, 1> keys = {"entrypoint"};
    // With one key, the field index can only be 0 and is ignored.
    static void set(FastapiTable& r, std::size_t, Value& v) { assign(r.entrypoint, to_text(v)); }
};

template <>
struct Shape<ToolTable> {
    static constexpr std::string_view name = "ToolTable";
    static constexpr std::array<std::string_view, 4> keys = {"uv", "poetry", "pdm", "fastapi"};
    static void set(ToolTable& r, std::size_t field, Value& v) {
        switch (field) {
            case 0: assign(r.uv, to_record<UvTable>(v)); break;
            // poetry must be a table, or a date-time in its one-key view; pdm, next, may be any
            // value.
            case 1: assign(r.poetry, to_table(v)); break;
            case 2: assign(r.pdm, to_value(v)); break;
            default: assign(r.fastapi, to_record<FastapiTable>(v));
        }
    }
};

template <>
struct Shape<BuildSystem> {
    static constexpr std::string_view name = "BuildSystem";
    static constexpr std::array<std::string_view, 1> keys = {"build-backend"};
    static void set(BuildSystem& r, std::size_t, Value& v) { assign(r.build_backend, to_text(v)); }
};

template <>
struct Shape<PyProject> {
    static constexpr std::string_view name = "PyProject";
    static constexpr std::array<std::string_view, 4> keys = {"project", "dependency-groups", "tool",
                                                              "build-system"};
    static void set(PyProject& r, std::size_t field, Value& v) {
        switch (field) {
            case 0: assign(r.project, to_record<ProjectTable>(v)); break;
            case 1: assign(r.dependency_groups, to_table(v)); break;
            case 2: assign(r.tool, to_record<ToolTable>(v)); break;
            default: assign(r.build_system, to_record<BuildSystem>(v));
        }
    }
};

// A table fills the fields named by its keys, visited in bytewise order;
// an array fills the fields in declaration order; anything else is refused.
template <typename Record>
Record to_record(Value& v) {
    using S = Shape<Record>;
    check_number(v);
    // The expectation reads, for example, "struct PyProject"; it is only built when a failure
    // needs it.
    const auto expectation = [] { return "struct " + std::string(S::name); };
    Record record;
    // A date-time is not checked further and yields a record with every field empty.
    if (v.is_date_time()) return record;  // seen as a table whose one key names no field
    if (v.kind == Kind::table) {
        // One flag per key catches a second entry for the same field.
        std::array<bool, S::keys.size()> seen{};
        for (toml::Entry& e : v.table) {
            const auto it = std::find(S::keys.begin(), S::keys.end(), std::string_view(e.key));
            if (it == S::keys.end()) {
                // Unknown keys are not converted, only checked for numbers that overflow.
                skip(e.value);
                continue;
            }
            const auto field = static_cast<std::size_t>(it - S::keys.begin());
            // The duplicate error points at the whole table, not at the repeated entry.
            if (seen[field]) fail("duplicate field `" + e.key + "`", v);
            seen[field] = true;
            S::set(record, field, e.value);
        }
        return record;
    }
    if (v.kind == Kind::array) {
        // Elements are converted in order before the length is checked. For ProjectTable, ["a"]
        // fills name and then fails with "invalid length 1, expected struct ProjectTable with 4
        // elements", and an early element of the wrong type is reported before the length.
        // Elements past the key count are never visited.
        for (std::size_t field = 0; field < S::keys.size(); ++field) {
            if (field >= v.array.size()) {
                const std::size_t n = S::keys.size();
                fail("invalid length " + std::to_string(v.array.size()) + ", expected " + expectation() + " with " +
                         std::to_string(n) + (n == 1 ? " element" : " elements"),
                     v);
            }
            S::set(record, field, v.array[field]);
        }
        return record;
    }
    // Strings, numbers and booleans end up here; fail_type does not return, so the function needs
    // no return statement.
    fail_type(v, expectation());
}

}  // namespace

PyProjectResult parse_pyproject(std::string_view text) {
    PyProjectResult result;
    toml::ParseResult parsed = toml::parse(text);
    if (!parsed.ok()) {
        // A syntax error from the TOML parser and a mapping error, below, share the same five-line
        // form; in both cases pyproject stays empty, so ok() is false.
        result.error = detail::render_error_text(text, parsed.error.range, parsed.error.message);
        return result;
    }
    try {
        // The root table is converted in place and strings are moved out of it; parsed is
        // destroyed at return, so nothing reads the moved-from tree.
        result.pyproject = to_record<PyProject>(*parsed.document);
    } catch (const MapFailure& failure) {
        result.error = detail::render_error_text(text, failure.range, failure.message);
    }
    return result;
}

}  // namespace vossik
