/*
 * Tests how Python dependency declarations are gathered into DeclaredDep records carrying a name,
 * a group and a source path. The sources are pyproject.toml tables, Pipfiles, inline script
 * metadata blocks and requirements files. Every collector draws on a shared DeclarationBudget that
 * caps both declarations and bytes read, and each file that lost something is recorded as a
 * FileProblem in its cuts. Requirements files are read from an in-memory inventory built by the
 * test helper. Their -r includes resolve against the including file, each file is read once, and
 * includes are followed at most five levels deep.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ecosystems/python/manifest/pyproject.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "inventory.h"

namespace vossik {
namespace {

using testing::inventory;

// name, group and source path of each declaration, in order.
std::vector<std::string> summary(const std::vector<DeclaredDep>& deps) {
    std::vector<std::string> out;
    for (const DeclaredDep& dep : deps) out.push_back(dep.name + " " + dep.group + " " + dep.source.path);
    return out;
}

// Parses the TOML and collects with a fresh budget under the path app/pyproject.toml. A parse
// failure is reported with the parser's error and returns an empty list, so the pyproject is only
// dereferenced after parsing succeeded.
std::vector<DeclaredDep> from_pyproject(std::string_view text) {
    const PyProjectResult parsed = parse_pyproject(text);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    if (!parsed.ok()) return {};
    DeclarationBudget budget;
    return collect_pyproject_dependencies(*parsed.pyproject, "app/pyproject.toml", budget);
}

using Strings = std::vector<std::string>;

// The expected order follows table order. project dependencies come first, then optional groups
// (docs before web, though web is written first), dependency-groups, tool.uv, Poetry's main, dev
// and named groups, and then pdm. The "-e ." entry, the integer 3 and the non-array broken and
// other values add nothing.
TEST(PyprojectDependencies, EveryTableInOrderWithItsGroup) {
    const auto deps = from_pyproject(R"(
[project]
name = "x"
dependencies = ["flask>=2", "-e ."]
[project.optional-dependencies]
web = ["uvicorn"]
docs = ["sphinx"]
[dependency-groups]
lint = ["ruff"]
[tool.uv]
dev-dependencies = ["pytest"]
[tool.poetry.dependencies]
python = "^3.11"
Python = "*"
Requests = "^2"
my_pkg = {version = "1", extras = ["a"]}
[tool.poetry.dev-dependencies]
black = "*"
[tool.poetry.group.test.dependencies]
hypothesis = "*"
[tool.poetry.group.broken]
dependencies = 5
[tool.pdm]
dependencies = ["attrs", 3]
[tool.pdm.dev-dependencies]
tooling = ["mypy"]
other = "x"
)");
    // Poetry's python key is dropped in either case. Names are lower-cased and underscores become
    // hyphens, so Requests becomes requests and my_pkg becomes my-pkg. pdm's top-level
    // dependencies share the project group.
    EXPECT_EQ(summary(deps), (Strings{
        "flask project app/pyproject.toml", "sphinx optional:docs app/pyproject.toml",
        "uvicorn optional:web app/pyproject.toml", "ruff group:lint app/pyproject.toml",
        "pytest dev app/pyproject.toml", "requests poetry:main app/pyproject.toml",
        "my-pkg poetry:main app/pyproject.toml", "black poetry:dev app/pyproject.toml",
        "hypothesis poetry:group:test app/pyproject.toml", "attrs project app/pyproject.toml",
        "mypy pdm:group:tooling app/pyproject.toml"}));
    // Poetry keys are the requirement texts; their values are never read.
    EXPECT_EQ(deps[5].raw, "Requests");
    // Because only the key is read, my_pkg has an empty specifier and no extras, even though its
    // table sets a version and extras.
    EXPECT_EQ(deps[6].raw, "my_pkg");
    EXPECT_EQ(deps[6].specifier, "");
    EXPECT_TRUE(deps[6].extras.empty());
    // Declarations from pyproject carry no span in their source.
    EXPECT_FALSE(deps[0].source.span.has_value());
}

// An included group's entries are listed under the group that includes it, so ruff and pytest each
// appear twice: once under dev and once under their own group.
TEST(PyprojectDependencies, IncludeGroupsExpandUnderTheIncludingName) {
    EXPECT_EQ(summary(from_pyproject(R"(
[dependency-groups]
dev = [{include-group = "test"}, "mypy", {include-group = "lint"}]
lint = ["ruff"]
test = ["pytest"]
)")),
              (Strings{"mypy group:dev app/pyproject.toml", "ruff group:dev app/pyproject.toml",
                       "pytest group:dev app/pyproject.toml", "ruff group:lint app/pyproject.toml",
                       "pytest group:test app/pyproject.toml"}));
    // Cycles end, and includes of missing or non-array groups add nothing.
    EXPECT_EQ(summary(from_pyproject(R"(
[dependency-groups]
a = [{include-group = "b"}, {include-group = "nope"}, {include-group = "c"}, {other = "b"}]
b = [{include-group = "a"}, "x"]
c = "not an array"
)")),
              (Strings{"x group:a app/pyproject.toml", "x group:b app/pyproject.toml"}));
}

// A pdm value that is an integer, an empty poetry table, and Poetry dependencies given as an array
// instead of a table all give nothing.
TEST(PyprojectDependencies, WrongKindsContributeNothing) {
    EXPECT_TRUE(from_pyproject("[tool]\npdm = 5\npoetry = {}\n").empty());
    EXPECT_EQ(summary(from_pyproject("[tool.poetry]\nname = \"x\"\ndependencies = [\"a\"]\n")), Strings{});
}

// big has 20000 entries, and 2000 groups each include it, so full expansion would give 40 million
// declarations. The result must keep at least big's own entries and stay within
// kMaxDependencyGroupSteps.
TEST(PyprojectDependencies, GroupExpansionStaysBoundedWhenEveryGroupIncludesABigOne) {
    // Each small group includes the big one: expanding all of them in full
    // would produce groups x elements declarations.
    std::string text = "[dependency-groups]\nbig = [";
    for (int i = 0; i < 20000; ++i) text += "\"p" + std::to_string(i) + "\",";
    text += "]\n";
    for (int i = 0; i < 2000; ++i) text += "g" + std::to_string(i) + " = [{include-group = \"big\"}]\n";
    const PyProjectResult parsed = parse_pyproject(text);
    ASSERT_TRUE(parsed.ok());
    DeclarationBudget budget;
    const auto deps = collect_pyproject_dependencies(*parsed.pyproject, "app/pyproject.toml", budget);
    EXPECT_GE(deps.size(), 20000u);
    EXPECT_LE(deps.size(), kMaxDependencyGroupSteps);
    // The cut is named, once.
    ASSERT_EQ(budget.cuts.size(), 1u);
    EXPECT_EQ(budget.cuts[0], (FileProblem{"app/pyproject.toml",
                                           "[dependency-groups] expansion stopped after 100000 steps; the rest of "
                                           "its groups were dropped"}));
}

// One budget for every source: what is past it is dropped, and each source
// that lost something is named.
TEST(DeclarationBudget, EverySourceDrawsOnItAndEveryCutIsNamed) {
    DeclarationBudget budget;
    // With three declarations left, pyproject takes two and leaves one. The Pipfile gets that last
    // one of its three and is named. From then on, every source that declares anything keeps
    // nothing and is named.
    budget.declarations_left = 3;
    const PyProjectResult parsed = parse_pyproject("[project]\ndependencies = ['a', 'b']\n");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(collect_pyproject_dependencies(*parsed.pyproject, "pyproject.toml", budget).size(), 2u);
    EXPECT_TRUE(budget.cuts.empty());
    EXPECT_EQ(read_pipfile_dependencies("[packages]\nc = '*'\nd = '*'\ne = '*'\n", "Pipfile", budget).size(), 1u);
    EXPECT_TRUE(parse_inline_script_metadata("# /// script\n# dependencies = ['f']\n# ///\n", "s.py", budget)
                    .declared.empty());
    auto files = inventory({{"requirements.txt", "g\n-r more.txt\n"}, {"more.txt", "h\n"}, {"unread.txt", "i\n"}});
    std::vector<DeclaredDep> deps;
    parse_requirements_files(*files, {"requirements.txt", "missing.txt", "unread.txt"}, deps, budget);
    EXPECT_TRUE(deps.empty());
    Strings cut;
    for (const FileProblem& problem : budget.cuts) cut.push_back(problem.path);
    // A file outside the inventory is no cut; the includes of a file that
    // was not read are never seen.
    EXPECT_EQ(cut, (Strings{"Pipfile", "s.py", "requirements.txt", "unread.txt"}));
    // The message states both limits of one call: 200000 declarations and 33554432 bytes, which is
    // 32 MiB.
    EXPECT_EQ(budget.cuts[0].message,
              "dependency declarations past the budget of one call (200000 declarations, 33554432 bytes of "
              "requirements, Pipfile and inline script text) were dropped");

    // Bytes: a file that does not fit is not read; a smaller one still is.
    DeclarationBudget bytes;
    // big.txt is 13 bytes, so it does not fit the 10-byte budget and is named, while small.txt's 2
    // bytes still fit. deps is still empty from the calls above, so only x appears.
    bytes.bytes_left = 10;
    auto sized = inventory({{"big.txt", "abcdefghij\nk\n"}, {"small.txt", "x\n"}});
    parse_requirements_files(*sized, {"big.txt", "small.txt"}, deps, bytes);
    EXPECT_EQ(summary(deps), Strings{"x project small.txt"});
    ASSERT_EQ(bytes.cuts.size(), 1u);
    EXPECT_EQ(bytes.cuts[0].path, "big.txt");
}

// Within each table, entries come out by name rather than in file order, so django comes before
// requests. dev-packages follow under the dev group.
TEST(Pipfile, PackagesThenDevPackagesByKey) {
    DeclarationBudget budget;
    EXPECT_EQ(summary(read_pipfile_dependencies(R"(
[packages]
requests = "*"
Django = {version = ">=4"}
[dev-packages]
pytest = "*"
)", "Pipfile", budget)),
              (Strings{"django project Pipfile", "requests project Pipfile", "pytest dev Pipfile"}));
    // Malformed TOML, and a packages value that is not a table, both give an empty list rather
    // than failing.
    EXPECT_TRUE(read_pipfile_dependencies("[packages\nrequests = 1", "Pipfile", budget).empty());
    EXPECT_TRUE(read_pipfile_dependencies("packages = 3", "Pipfile", budget).empty());
}

// Only the first script block is read, so "ignored" from the second never appears. The opening
// marker may carry leading and trailing spaces, CRLF line ends are accepted, a content line with
// no space after # is still read, and the integer 3 is skipped.
TEST(InlineScript, ReadsTheFirstBlock) {
    DeclarationBudget budget;
    const auto metadata = parse_inline_script_metadata(
        "#!/usr/bin/env python\r\n"
        "  # /// script  \r\n"
        "# requires-python = \">=3.11\"\r\n"
        "#dependencies = [\r\n"
        "#   \"httpx<1\",\r\n"
        "#   3,\r\n"
        "#]\r\n"
        "# ///\r\n"
        "# /// script\n# dependencies = [\"ignored\"]\n# ///\n",
        "tool.py", budget);
    EXPECT_EQ(summary(metadata.declared), Strings{"httpx project tool.py"});
    // The specifier is the text after the name: httpx<1 gives <1.
    EXPECT_EQ(metadata.declared[0].specifier, "<1");
    EXPECT_EQ(metadata.requires_python, ">=3.11");
}

TEST(InlineScript, BlockShapes) {
    // The script text, the expected summaries, and whether requires-python was found.
    struct Case {
        const char* text;
        Strings names;
        bool has_requires_python;
    };
    const Case cases[] = {
        // Never closed: read as it stands.
        {"# /// script\n# dependencies = [\"rich\"]\n# requires-python = \">=3\"", {"rich project s.py"}, true},
        {"# /// script\n# dependencies = [\"rich\"]\n# requires-python = \">=3\"\n", {"rich project s.py"}, true},
        // An empty or non-comment line inside voids everything.
        {"# /// script\n# requires-python = \">=3\"\n\n# dependencies = [\"rich\"]\n# ///\n", {}, false},
        {"# /// script\n# dependencies = [\"rich\"]\nimport os\n# ///\n", {}, false},
        // Invalid TOML, another block type, a marker without its blank.
        {"# /// script\n# dependencies = [\n# ///\n", {}, false},
        {"# /// pyproject\n# dependencies = [\"rich\"]\n# ///\n", {}, false},
        {"#/// script\n# dependencies = [\"rich\"]\n# ///\n", {}, false},
        // A lone "#" is an empty content line.
        {"# /// script\n#\n# dependencies = [\"rich\"]\n# ///", {"rich project s.py"}, false},
    };
    // Each case gets its own budget, so earlier cases cannot use it up.
    for (const Case& c : cases) {
        DeclarationBudget budget;
        const auto metadata = parse_inline_script_metadata(c.text, "s.py", budget);
        EXPECT_EQ(summary(metadata.declared), c.names) << c.text;
        EXPECT_EQ(metadata.requires_python.has_value(), c.has_requires_python) << c.text;
    }
}

// Option lines such as --index-url, -c and --hash declare nothing, and the trailing backslash
// joins foo with the indented >=1.0 on the next line.
TEST(RequirementsFile, LinesOptionsAndComments) {
    auto files = inventory({{"requirements.txt",
                             "# comment\n"
                             "flask==2.0  # web\n"
                             "gunicorn\t# keeps the comment\n"
                             "-e ./vendor/pkg#egg=mypkg&subdirectory=x\n"
                             "--index-url https://example.org\n"
                             "-c constraints.txt\n"
                             "--hash=sha256:abc\n"
                             "foo \\\n  >=1.0\n"
                             "\n"}});
    std::vector<DeclaredDep> deps;
    DeclarationBudget budget;
    parse_requirements_files(*files, {"requirements.txt"}, deps, budget);
    ASSERT_EQ(deps.size(), 4u);
    EXPECT_EQ(deps[0].specifier, "==2.0");
    // A comment is only stripped when a space precedes the #; after a tab, it stays in the
    // specifier.
    EXPECT_EQ(deps[1].specifier, "# keeps the comment");
    // For an editable entry the name is taken from egg= and stops before the &.
    EXPECT_EQ(deps[2].name, "mypkg");
    EXPECT_EQ(deps[2].raw, "mypkg");
    EXPECT_EQ(deps[3].name, "foo");
    EXPECT_EQ(deps[3].specifier, ">=1.0");
    for (const DeclaredDep& dep : deps) EXPECT_EQ(dep.group, "project");
}

// Only a backslash directly before LF joins lines. Before CRLF it stays as foo's specifier, the
// indented >=1.0 line declares nothing, and bar is still read.
TEST(RequirementsFile, BackslashBeforeCrLfDoesNotJoin) {
    auto files = inventory({{"requirements.txt", "foo \\\r\n  >=1.0\r\nbar\r\n"}});
    std::vector<DeclaredDep> deps;
    DeclarationBudget budget;
    parse_requirements_files(*files, {"requirements.txt"}, deps, budget);
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].specifier, "\\");
    EXPECT_EQ(deps[1].raw, "bar");
}

TEST(RequirementsFile, GroupsFromTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"requirements.txt", "project"},
        {"requirements-development.txt", "project"},
        {"requirements-dev.txt", "group:requirements-dev.txt"},
        {"dev-requirements.txt", "group:dev-requirements.txt"},
        {"requirements_TEST.txt", "group:requirements_TEST.txt"},
        {"requirements/docs.txt", "group:requirements/docs.txt"},
        {"lint/requirements.txt", "project"},
    };
    for (const auto& [path, group] : cases) EXPECT_EQ(requirements_file_group(path), group) << path;
}

// -r and --requirement, even with extra spaces, resolve against the including file's directory,
// and base.txt's ../../x.txt still finds x.txt. An included file's declarations come before the
// includer's, so x.txt's six comes first. The self-include in requirements-test.txt adds nothing.
TEST(RequirementsFile, IncludesAreResolvedFromTheIncludingFile) {
    auto files = inventory({
        {"backend/requirements.txt", "-r ../base.txt\n--requirement   dev/requirements-test.txt  \nflask\n"},
        {"base.txt", "-r ../../x.txt\nrequests\n"},
        {"x.txt", "six\n"},
        {"backend/dev/requirements-test.txt", "pytest\n-r requirements-test.txt\n"},
    });
    std::vector<DeclaredDep> deps;
    DeclarationBudget budget;
    parse_requirements_files(*files, {"backend/requirements.txt"}, deps, budget);
    EXPECT_EQ(summary(deps), (Strings{"six project x.txt", "requests project base.txt",
                                      "pytest group:backend/dev/requirements-test.txt backend/dev/requirements-test.txt",
                                      "flask project backend/requirements.txt"}));
}

// r0 to r7 each include the next. Reading stops after five levels, so r0 to r5 are read, giving
// six packages, with the deepest one's pkg5 first.
TEST(RequirementsFile, IncludeChainStopsFiveLevelsDown) {
    std::vector<testing::TestFile> list;
    for (int i = 0; i <= 7; ++i)
        list.push_back({"r" + std::to_string(i) + ".txt",
                        "-r r" + std::to_string(i + 1) + ".txt\npkg" + std::to_string(i) + "\n"});
    auto files = inventory(list);
    std::vector<DeclaredDep> deps;
    DeclarationBudget budget;
    parse_requirements_files(*files, {"r0.txt"}, deps, budget);
    EXPECT_EQ(deps.size(), 6u);
    EXPECT_EQ(deps.front().name, "pkg5");
}

// a.txt includes itself and b.txt, b.txt includes a.txt back, and ./a.txt is requested again. Each
// file is still read only once, ./a.txt being the same file as a.txt.
TEST(RequirementsFile, CyclesAndRepeatsAreReadOnce) {
    auto files = inventory({{"a.txt", "-r a.txt\n-r ./b.txt\nx\n"}, {"b.txt", "-r a.txt\ny\n"}});
    std::vector<DeclaredDep> deps;
    DeclarationBudget budget;
    parse_requirements_files(*files, {"a.txt", "b.txt", "./a.txt"}, deps, budget);
    EXPECT_EQ(summary(deps), (Strings{"y project b.txt", "x project a.txt"}));
}

// An include of a missing file, a path that climbs out of the tree, and later.txt with nullopt
// content all add nothing.
TEST(RequirementsFile, MissingAndRequestedFilesAddNothing) {
    auto files = inventory({{"requirements.txt", "-r missing.txt\n-r ../../../etc/passwd\n-r later.txt\nok\n"},
                            {"later.txt", std::nullopt}});
    std::vector<DeclaredDep> deps;
    DeclarationBudget budget;
    parse_requirements_files(*files, {"requirements.txt"}, deps, budget);
    EXPECT_EQ(summary(deps), Strings{"ok project requirements.txt"});
    // later.txt contributed nothing, yet it still counts as requested.
    EXPECT_TRUE(file_set_is_requested(*files, "later.txt"));
}

}  // namespace
}  // namespace vossik
