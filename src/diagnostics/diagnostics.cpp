/*
 * Builds Diagnostic records from catalogue entries and puts lists of them in their final order.
 * Named constructors pick an entry and its values, catalogue_diagnostic fills the entry's
 * template, and make_diagnostic assembles the record. sort_and_dedup_diagnostics stable-sorts by
 * (path, span start, code, message) and then drops runs of duplicates. The sort must come first:
 * the de-duplication only compares each record with the last one it kept, so it merges equal
 * records only when they are adjacent.
 */
#include "diagnostics/diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>

namespace vossik {
namespace {

// Names joined by ", " in the order given, with no trailing separator; an empty list gives empty
// text.
std::string join_names(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) joined += ", ";
        joined += names[i];
    }
    return joined;
}

// std::string_view compares with char_traits<char>, which orders bytes as
// unsigned char, so non-ASCII bytes sort after ASCII ones as required.
std::string_view path_key(const Diagnostic& d) {
    // An absent path and an empty path sort alike. is_duplicate still tells them apart, so such a
    // pair stays as two records.
    return d.path ? std::string_view(*d.path) : std::string_view();
}

std::pair<std::uint32_t, std::uint32_t> span_start(const Diagnostic& d) {
    return d.span ? std::pair{d.span->start_line, d.span->start_col} : std::pair{0u, 0u};
}

// Two absent spans count as the same start; an absent span never matches a present one. Span ends
// are ignored.
bool same_span_start(const std::optional<Span>& a, const std::optional<Span>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->start_line == b->start_line && a->start_col == b->start_col);
}

// Severity is not compared, so the first record of a run keeps its severity. Path equality on the
// optionals needs the same presence as well as the same text.
bool is_duplicate(const Diagnostic& kept, const Diagnostic& d) {
    return kept.code == d.code && kept.message == d.message && kept.path == d.path &&
           same_span_start(kept.span, d.span);
}

}  // namespace

// A linear scan of the fixed catalogue. The pointer it returns points into the constexpr array, so
// it stays valid for the whole run.
const CatalogueEntry* find_catalogue_entry(std::string_view code) {
    auto it = std::find_if(kDiagnosticCatalogue.begin(), kDiagnosticCatalogue.end(),
                           [code](const CatalogueEntry& s) { return s.code == code; });
    return it == kDiagnosticCatalogue.end() ? nullptr : &*it;
}

// "{}" is tested before "{0}", and only "{}" advances next. The VX111 template with {"app:main"}
// therefore puts "app:main" in both places. "in `{}` and `{}`" with the single value {"x"} gives
// "in `x` and ``".
std::string fill_diagnostic_template(std::string_view message_template,
                                     const std::vector<std::string_view>& values) {
    std::string out;
    out.reserve(message_template.size());
    std::size_t next = 0;
    auto value_at = [&values](std::size_t i) {
        return i < values.size() ? values[i] : std::string_view();
    };
    for (std::size_t i = 0; i < message_template.size();) {
        std::string_view rest = message_template.substr(i);
        if (rest.starts_with("{}")) {
            out += value_at(next++);
            i += 2;
        } else if (rest.starts_with("{0}")) {
            out += value_at(0);
            i += 3;
        } else {
            // Any other brace or text is copied one byte at a time.
            out += message_template[i++];
        }
    }
    return out;
}

Diagnostic make_diagnostic(std::string_view code, Severity severity, std::string message,
                           std::optional<std::string> path, std::optional<Span> span) {
    return Diagnostic{std::string(code), severity, std::move(message),
                      std::move(path), span};
}

// The message is taken as it stands: a "{}" in it stays literal text.
Diagnostic make_literal_diagnostic(std::string_view code, Severity severity,
                                   std::string_view message, std::optional<std::string> path,
                                   std::optional<Span> span) {
    return make_diagnostic(code, severity, std::string(message), std::move(path), span);
}

Diagnostic catalogue_diagnostic(const CatalogueEntry& entry, const std::vector<std::string_view>& values,
                                std::optional<std::string> path, std::optional<Span> span) {
    return make_diagnostic(entry.code, entry.severity, fill_diagnostic_template(entry.message_template, values),
                           std::move(path), span);
}

// The unfilled template is the message, and no span is set. This suits entries without
// placeholders, such as VX100.
Diagnostic catalogue_literal_diagnostic(const CatalogueEntry& entry, std::optional<std::string> path) {
    return make_literal_diagnostic(entry.code, entry.severity, entry.message_template, std::move(path));
}

Diagnostic multiple_primary_technologies_diagnostic(std::string_view path,
                                                    const std::vector<std::string>& names) {
    return catalogue_diagnostic(kVX101, {join_names(names)}, std::string(path));
}
Diagnostic dependency_without_app_diagnostic(std::string_view path, std::string_view package) {
    return catalogue_diagnostic(kVX103, {package}, std::string(path));
}
Diagnostic entrypoint_not_discoverable_diagnostic(std::string_view path,
                                                  std::string_view entrypoint) {
    return catalogue_diagnostic(kVX111, {entrypoint}, std::string(path));
}
Diagnostic factory_only_entrypoint_diagnostic(std::string_view path, std::string_view attribute) {
    return catalogue_diagnostic(kVX112, {attribute}, std::string(path));
}
// The only named constructor that attaches a span, so syntax errors sort by position within their
// file.
Diagnostic python_syntax_error_diagnostic(std::string_view path, std::string_view parser_message,
                                          const Span& span) {
    return catalogue_diagnostic(kVX200, {parser_message}, std::string(path), span);
}
Diagnostic node_metadata_unparsable_diagnostic(std::string_view path,
                                               std::string_view problem_message) {
    return catalogue_diagnostic(kVX203, {problem_message}, std::string(path));
}
Diagnostic dependency_off_install_path_diagnostic(std::string_view path, std::string_view package,
                                                  std::string_view group) {
    // The order of the values follows the template: the package fills the first "{}" and the group
    // the second.
    return catalogue_diagnostic(kVX301, {package, group}, std::string(path));
}
Diagnostic no_installable_source_diagnostic(std::string_view path, std::string_view package) {
    return catalogue_diagnostic(kVX307, {package}, std::string(path));
}
Diagnostic ambiguous_node_package_manager_diagnostic(std::string_view path,
                                                     const std::vector<std::string>& names) {
    return catalogue_diagnostic(kVX308, {join_names(names)}, std::string(path));
}
Diagnostic workspace_member_missing_pyproject_diagnostic(std::string_view path,
                                                         std::string_view member_dir) {
    return catalogue_diagnostic(kVX400, {member_dir}, std::string(path));
}
Diagnostic workspace_glob_unmatched_diagnostic(std::string_view path, std::string_view glob) {
    return catalogue_diagnostic(kVX402, {glob}, std::string(path));
}
Diagnostic entrypoint_not_app_object_diagnostic(std::string_view path,
                                                std::string_view attribute) {
    return catalogue_diagnostic(kVX505, {attribute}, std::string(path));
}
Diagnostic scan_root_unavailable_diagnostic(std::string_view path,
                                            std::string_view problem_message) {
    return catalogue_diagnostic(kVX800, {problem_message}, std::string(path));
}
Diagnostic entry_omitted_diagnostic(std::string_view path, std::string_view problem_message) {
    return catalogue_diagnostic(kVX801, {problem_message}, std::string(path));
}

// A tuple of views compares its members lexicographically, left to right. Records whose keys tie,
// even with different severities, keep their input order under a stable sort.
bool diagnostic_order_less(const Diagnostic& a, const Diagnostic& b) {
    auto key = [](const Diagnostic& d) {
        auto [line, col] = span_start(d);
        return std::tuple(path_key(d), line, col, std::string_view(d.code),
                          std::string_view(d.message));
    };
    return key(a) < key(b);
}

void dedup_diagnostics(std::vector<Diagnostic>& diagnostics) {
    // Without this return, resize(kept + 1) would grow an empty vector to one default record.
    if (diagnostics.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < diagnostics.size(); ++i) {
        if (is_duplicate(diagnostics[kept], diagnostics[i])) continue;
        ++kept;
        // The kept != i test avoids moving a record onto itself. For [A, A, B], index 1 is
        // skipped, B moves to index 1, and the vector is resized to 2.
        if (kept != i) diagnostics[kept] = std::move(diagnostics[i]);
    }
    diagnostics.resize(kept + 1);
}

void sort_and_dedup_diagnostics(std::vector<Diagnostic>& diagnostics) {
    // A stable sort, so the first-added record of each duplicate run is the one dedup_diagnostics
    // keeps.
    std::stable_sort(diagnostics.begin(), diagnostics.end(), diagnostic_order_less);
    dedup_diagnostics(diagnostics);
}

}  // namespace vossik
