/*
 * Tests the diagnostic catalogue and the operations on diagnostic lists. Each code's builder must
 * give its catalogue severity and exact user-facing text, the catalogue must be sorted with
 * well-formed codes, templates fill placeholders in order, and lists sort by path, span start,
 * code and message before dedup removes neighbouring repeats. The helpers at and sorted build
 * warnings that differ only in the keys under test and sort them stably, so ties keep their input
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "diagnostics/diagnostics.h"

namespace vossik {
namespace {

// One row of the table: the diagnostic as built, plus the code, severity spelling and message it
// must carry.
struct BuiltCase {
    Diagnostic built;
    std::string_view code;
    std::string_view severity;
    std::string_view message;
};

// Every code, built the way the raising code builds it, with the exact text
// the user sees.
std::vector<BuiltCase> every_code() {
    // fill supplies template values and fixed uses entries whose text has no placeholders; both
    // pass the path "p", which every row is checked for below.
    auto fill = [](const CatalogueEntry& s, std::vector<std::string_view> v) { return catalogue_diagnostic(s, v, "p"); };
    auto fixed = [](const CatalogueEntry& s) { return catalogue_literal_diagnostic(s, "p"); };
    return {
        {fixed(kVX100), "VX100", "info", "no recognizable application manifest found in scan root"},
        {multiple_primary_technologies_diagnostic("p", {"django", "fastapi"}), "VX101", "warning",
         "multiple primary technologies detected in one application: django, fastapi"},
        {fixed(kVX102), "VX102", "info",
         "project manifests found, but no supported application was detected"},
        {dependency_without_app_diagnostic("p", "fastapi"), "VX103", "error",
         "fastapi dependency declared but no app object found"},
        {fixed(kVX104), "VX104", "info", "APIRouter usage found but no FastAPI app (router-only)"},
        {entrypoint_not_discoverable_diagnostic("p", "pkg.api:app"), "VX111", "info",
         "entrypoint pkg.api:app is resolvable statically but not discoverable by runtime "
         "conventions; suggest adding `[tool.fastapi] entrypoint = \"pkg.api:app\"` to "
         "pyproject.toml"},
        {factory_only_entrypoint_diagnostic("p", "create_app"), "VX112", "warning",
         "factory-only entrypoint `create_app`: convention-based runners (fastapi run) call "
         "instances, not factories"},
        {python_syntax_error_diagnostic("p", "invalid syntax", Span{1, 2, 3, 4}), "VX200", "error",
         "Python syntax error: invalid syntax"},
        {fill(kVX201, {"bad key"}), "VX201", "error", "pyproject.toml is not valid TOML: bad key"},
        {fixed(kVX202), "VX202", "warning",
         "pyproject.toml has no [project] table (and is not a workspace root)"},
        {node_metadata_unparsable_diagnostic("p", "invalid JSON"), "VX203", "warning",
         "Node manifest or workspace metadata could not be parsed: invalid JSON"},
        {fixed(kVX300), "VX300", "warning",
         "both pyproject.toml and requirements.txt declare dependencies at the same root"},
        {dependency_off_install_path_diagnostic("p", "fastapi", "dev"), "VX301", "warning",
         "fastapi is declared only in `dev`, which is not on the evident install path"},
        {fill(kVX306, {"poetry"}), "VX306", "info", "non-uv package manager detected (poetry)"},
        {no_installable_source_diagnostic("p", "fastapi"), "VX307", "error",
         "no installable dependency source for this application: fastapi is declared only in "
         "sources standard installers do not read"},
        {ambiguous_node_package_manager_diagnostic("p", {"pnpm", "npm", "yarn"}), "VX308",
         "warning", "Node package manager is ambiguous: pnpm, npm, yarn"},
        {workspace_member_missing_pyproject_diagnostic("p", "packages/a"), "VX400", "error",
         "workspace member `packages/a` is missing a pyproject.toml"},
        {fixed(kVX401), "VX401", "error",
         "nested workspace: member declares its own [tool.uv.workspace]"},
        {workspace_glob_unmatched_diagnostic("p", "libs/*"), "VX402", "warning",
         "workspace members glob `libs/*` matched nothing"},
        {fill(kVX500, {"svc"}), "VX500", "error", "application_dir `svc` does not exist"},
        {fill(kVX501, {"../x"}), "VX501", "error", "application_dir `../x` escapes the scan root"},
        {fill(kVX502, {"svc"}), "VX502", "error",
         "application_dir `svc` is not a detected application"},
        {fill(kVX503, {"m:app"}), "VX503", "error",
         "entrypoint module `m:app` not found under any computed import root"},
        {fill(kVX504, {"m:app"}), "VX504", "error",
         "entrypoint attribute in `m:app` not found at module level"},
        {entrypoint_not_app_object_diagnostic("p", "app"), "VX505", "warning",
         "entrypoint attribute `app` exists but does not look like an app object"},
        {fill(kVX700, {".python-version 3.8"}), "VX700", "warning",
         "contradictory Python version pins: .python-version 3.8"},
        {scan_root_unavailable_diagnostic("p", "gone"), "VX800", "error",
         "scan root is unavailable: gone"},
        {entry_omitted_diagnostic("p", "too big"), "VX801", "warning",
         "filesystem entry was omitted: too big"},
        {fill(kVX802, {"10"}), "VX802", "warning",
         "scan budget exceeded (max_files=10); result is partial"},
    };
}

TEST(DiagnosticCatalogue, EveryCodeHasItsSeverityAndExactMessage) {
    std::set<std::string> codes;
    for (const BuiltCase& c : every_code()) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.built.code, c.code);
        EXPECT_EQ(spelling(c.built.severity), c.severity);
        EXPECT_EQ(c.built.message, c.message);
        EXPECT_EQ(c.built.path, std::optional<std::string>("p"));
        // Only the syntax-error builder takes a Span, so VX200 is the one row expected to carry
        // one.
        EXPECT_EQ(c.built.span.has_value(), c.code == "VX200");
        // The catalogue lookup must agree with the built severity, tying each builder to its own
        // entry.
        const CatalogueEntry* entry = find_catalogue_entry(c.code);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(spelling(entry->severity), c.severity);
        codes.insert(std::string(c.code));
    }
    // The set holds distinct codes, each already found in the catalogue, so equal sizes mean the
    // table covers every catalogue entry.
    EXPECT_EQ(codes.size(), kDiagnosticCatalogue.size());
    EXPECT_EQ(find_catalogue_entry("VX999"), nullptr);
    EXPECT_EQ(find_catalogue_entry(""), nullptr);
}

TEST(DiagnosticCatalogue, CodesAreSortedAndWellFormed) {
    // Codes compare as strings; since each is five characters starting with "VX", as checked
    // below, their order is decided by the last three characters.
    EXPECT_TRUE(std::is_sorted(kDiagnosticCatalogue.begin(), kDiagnosticCatalogue.end(),
                               [](auto& a, auto& b) { return a.code < b.code; }));
    for (const CatalogueEntry& s : kDiagnosticCatalogue) {
        EXPECT_EQ(s.code.size(), 5u);
        EXPECT_TRUE(s.code.starts_with("VX"));
    }
}

TEST(DiagnosticTemplate, FillsPlaceholdersInOrderAndRepeatsTheFirst) {
    struct Case {
        std::string_view tmpl;
        std::vector<std::string_view> values;
        std::string_view expected;
    };
    // Each {} takes the next value in turn while {0} repeats the first without advancing, so "{}
    // then {0} and {}" gives "x then x and y". A {} with no value left becomes empty, inserted
    // values are not scanned again, and an unclosed brace or another index such as {1} is copied
    // as written.
    const Case cases[] = {
        {"fixed text", {}, "fixed text"},
        {"a {} b {} c", {"1", "2"}, "a 1 b 2 c"},
        {"{} then {0} and {}", {"x", "y"}, "x then x and y"},
        {"{0}{0}", {"z"}, "zz"},
        {"missing {} {}", {"one"}, "missing one "},
        {"values {} are {braces}", {"{}"}, "values {} are {braces}"},
        {"unclosed { and {1}", {"v"}, "unclosed { and {1}"},
        {"", {"v"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill_diagnostic_template(c.tmpl, c.values), c.expected) << c.tmpl;
    }
}

TEST(DiagnosticConstructors, ListsKeepTheGivenOrderWithoutDedup) {
    // Values are joined with ", " in the order given, a repeated value stays, and an empty list
    // leaves nothing after the colon.
    EXPECT_EQ(multiple_primary_technologies_diagnostic(".", {"fastapi", "django"}).message,
              "multiple primary technologies detected in one application: fastapi, django");
    EXPECT_EQ(ambiguous_node_package_manager_diagnostic(".", {"npm", "npm"}).message,
              "Node package manager is ambiguous: npm, npm");
    EXPECT_EQ(ambiguous_node_package_manager_diagnostic(".", {"bun"}).message,
              "Node package manager is ambiguous: bun");
    EXPECT_EQ(ambiguous_node_package_manager_diagnostic(".", {}).message,
              "Node package manager is ambiguous: ");
}

TEST(DiagnosticBuilders, CopyEveryFieldAsGiven) {
    Diagnostic d = make_diagnostic("VX201", Severity::error, "m", std::nullopt, Span{1, 2, 3, 4});
    EXPECT_EQ(d, (Diagnostic{"VX201", Severity::error, "m", std::nullopt, Span{1, 2, 3, 4}}));
    // make_literal_diagnostic takes no path or span and leaves both empty.
    Diagnostic l = make_literal_diagnostic("VX100", Severity::info, "fixed");
    EXPECT_EQ(l, (Diagnostic{"VX100", Severity::info, "fixed", std::nullopt, std::nullopt}));
}

// Builds a warning with defaults VX300 and "m", so each case sets only the keys it compares.
Diagnostic at(std::optional<std::string> path, std::optional<Span> span = std::nullopt,
              std::string code = "VX300", std::string message = "m") {
    return Diagnostic{std::move(code), Severity::warning, std::move(message), std::move(path), span};
}

std::vector<Diagnostic> sorted(std::vector<Diagnostic> list) {
    std::stable_sort(list.begin(), list.end(), diagnostic_order_less);
    return list;
}

TEST(DiagnosticOrder, ComparesPathThenSpanStartThenCodeThenMessage) {
    // Each list is given in reverse of the expected order.
    const std::vector<std::vector<Diagnostic>> expected_orders = {
        {at("a"), at("a/b"), at("b")},
        {at("a"), at("a", Span{1, 1, 9, 9}), at("a", Span{1, 9, 1, 9}), at("a", Span{2, 1, 2, 1})},
        {at("a", Span{1, 1, 1, 1}, "VX300"), at("a", Span{1, 1, 1, 1}, "VX306")},
        {at("a", std::nullopt, "VX306", "a"), at("a", std::nullopt, "VX306", "b")},
        // Bytes above 0x7f sort after ASCII.
        {at("z"), at("\xc3\xa9")},
    };
    for (const auto& expected : expected_orders) {
        // Sorting the reversed list and getting the expected one back shows each key orders the
        // right way; only the first two Span numbers count, and no span sorts before any span.
        std::vector<Diagnostic> reversed(expected.rbegin(), expected.rend());
        EXPECT_EQ(sorted(reversed), expected);
    }
}

TEST(DiagnosticOrder, AbsentPathSortsWithEmptyPathBeforeEverything) {
    std::vector<Diagnostic> list = {at("a"), at(""), at(std::nullopt), at("")};
    std::vector<Diagnostic> result = sorted(list);
    // Absent and empty are equal keys: the stable sort keeps their given order.
    EXPECT_EQ(result, (std::vector<Diagnostic>{at(""), at(std::nullopt), at(""), at("a")}));
}

TEST(DiagnosticOrder, IgnoresSeverityAndSpanEnd) {
    // The two spans share their first two numbers and differ only after them; with severity
    // differing too, neither compares less, so they tie.
    Diagnostic a = at("a", Span{1, 1, 1, 5});
    Diagnostic b = at("a", Span{1, 1, 9, 9});
    b.severity = Severity::error;
    EXPECT_FALSE(diagnostic_order_less(a, b));
    EXPECT_FALSE(diagnostic_order_less(b, a));
}

TEST(DiagnosticDedup, KeepsFirstOfEachRunOfDuplicates) {
    Diagnostic first = python_syntax_error_diagnostic("m.py", "bad", Span{3, 1, 3, 4});
    Diagnostic same_start = python_syntax_error_diagnostic("m.py", "bad", Span{3, 1, 7, 2});
    same_start.severity = Severity::warning;  // not compared either
    Diagnostic other_col = python_syntax_error_diagnostic("m.py", "bad", Span{3, 2, 3, 4});
    // Only neighbouring duplicates go: same_start shares first's span start and is dropped despite
    // its later end and other severity, other_col starts one column later and stays, and its
    // repeat is removed.
    std::vector<Diagnostic> list = {first, same_start, other_col, other_col};
    dedup_diagnostics(list);
    EXPECT_EQ(list, (std::vector<Diagnostic>{first, other_col}));
}

TEST(DiagnosticDedup, DistinguishesAbsentFromEmptyAndSpanFromNoSpan) {
    // Unlike the sort, dedup treats an absent path and an empty one as different, and a span of
    // zeros as different from no span, so nothing here is removed.
    std::vector<Diagnostic> list = {at(std::nullopt), at(""), at("a"), at("a", Span{0, 0, 0, 0})};
    std::vector<Diagnostic> expected = list;
    dedup_diagnostics(list);
    EXPECT_EQ(list, expected);

    // Code and message both take part in the comparison, so entries differing only in one of them
    // stay.
    std::vector<Diagnostic> different = {at("a", std::nullopt, "VX300", "m"),
                                         at("a", std::nullopt, "VX306", "m"),
                                         at("a", std::nullopt, "VX306", "n")};
    expected = different;
    dedup_diagnostics(different);
    EXPECT_EQ(different, expected);

    std::vector<Diagnostic> empty;
    // An empty list is accepted and stays empty.
    dedup_diagnostics(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(DiagnosticDedup, SortThenDedupIsIdempotent) {
    std::vector<Diagnostic> list = {
        at("b"), at("a", Span{2, 1, 2, 1}), at(std::nullopt), at("b"), at(""),
        at("a", Span{2, 1, 5, 5}), at("a"), at(std::nullopt), at("a/b", std::nullopt, "VX101"),
    };
    auto normalise = [](std::vector<Diagnostic> l) {
        l = sorted(std::move(l));
        dedup_diagnostics(l);
        return l;
    };
    // Sorting leaves absent, empty, absent in input order because they tie, and dedup keeps both
    // absent ones since the empty path between them differs; the two "a" spans starting at 2,1 tie
    // and the later is dropped, as is the second "b". Running the pair again changes nothing.
    std::vector<Diagnostic> once = normalise(list);
    EXPECT_EQ(once, normalise(once));
    EXPECT_EQ(once, (std::vector<Diagnostic>{at(std::nullopt), at(""), at(std::nullopt), at("a"),
                                             at("a", Span{2, 1, 2, 1}),
                                             at("a/b", std::nullopt, "VX101"), at("b")}));
}

}  // namespace
}  // namespace vossik
