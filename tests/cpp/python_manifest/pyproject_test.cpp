/*
 * Checks parse_pyproject in two halves: the exact text of its five-line error report, and how TOML
 * values are mapped onto the optional fields of PyProject. Documents that parse are read through
 * parsed, which fails the test with the error text and hands back an empty PyProject. Failing
 * documents go through the parameterized PyprojectFailure suite, which compares only the position
 * on the first line and the message on the last. The three instantiations cover type mismatches,
 * which error wins when several exist, and the limits on integer and floating-point numbers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ecosystems/python/manifest/pyproject.h"

namespace {

using vossik::parse_pyproject;
using vossik::PyProject;
using vossik::TomlValue;

// On a parse failure this records a non-fatal failure showing the error, and returns an empty
// PyProject so the test keeps running.
PyProject parsed(std::string_view text) {
    auto result = parse_pyproject(text);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.ok() ? *result.pyproject : PyProject{};
}

// --- the error text ------------------------------------------------------

TEST(PyprojectErrorText, HasFiveLinesEachEndingWithALineFeed) {
    // Column 8 is the value `1`, the first character after "name = ".
    EXPECT_EQ(parse_pyproject("[project]\nname = 1\n").error,
              "TOML parse error at line 2, column 8\n"
              "  |\n"
              "2 | name = 1\n"
              "  |        ^\n"
              "invalid type: integer `1`, expected a string\n");
}

TEST(PyprojectErrorText, LinesTenAndBeyondWidenTheGutter) {
    EXPECT_EQ(parse_pyproject("\n\n\n\n\n\n\n\n\nkey = 'open\n").error,
              "TOML parse error at line 10, column 12\n"
              "   |\n"
              "10 | key = 'open\n"
              "   |            ^\n"
              "line break in a single-line string\n");
}

// The carets span the seven characters of ['abc'], but an array that continues onto later lines
// gets only the one caret on its first line.
TEST(PyprojectErrorText, CaretsCoverTheRangeButStopAtTheLineEnd) {
    EXPECT_EQ(parse_pyproject("[project]\nname = ['abc']  # x\n").error,
              "TOML parse error at line 2, column 8\n"
              "  |\n"
              "2 | name = ['abc']  # x\n"
              "  |        ^^^^^^^\n"
              "invalid type: sequence, expected a string\n");
    EXPECT_EQ(parse_pyproject("[project]\nname = [\n  'abc',\n]\n").error,
              "TOML parse error at line 2, column 8\n"
              "  |\n"
              "2 | name = [\n"
              "  |        ^\n"
              "invalid type: sequence, expected a string\n");
}

// The carriage return is copied into the quoted source line, just before its line feed.
TEST(PyprojectErrorText, KeepsTheCarriageReturnOfTheQuotedLine) {
    EXPECT_EQ(parse_pyproject("[project]\r\nname = 1\r\n").error,
              "TOML parse error at line 2, column 8\n"
              "  |\n"
              "2 | name = 1\r\n"
              "  |        ^\n"
              "invalid type: integer `1`, expected a string\n");
}

// "a = " has four bytes, so the error is at column 5, one past the last byte. The substring of 37
// characters is exactly the first line with its line feed.
TEST(PyprojectErrorText, AnErrorAtTheEndOfTheTextPointsPastTheLastByte) {
    EXPECT_EQ(parse_pyproject("a = ").error,
              "TOML parse error at line 1, column 5\n"
              "  |\n"
              "1 | a = \n"
              "  |     ^\n"
              "expected a value, found end of input\n");
    EXPECT_EQ(parse_pyproject("[a]\nb = ").error.substr(0, 37), "TOML parse error at line 2, column 5\n");
}

// In the first text the integer is the 22nd character but the 23rd byte, because an earlier
// two-byte character counts once. In the second text the error sits on the two-byte character
// itself, so its position is counted in bytes and gives column 8, not 7.
TEST(PyprojectErrorText, ColumnsCountCharactersUnlessTheCharacterThereIsMultibyte) {
    // Mapping error after a two-byte character: characters are counted.
    EXPECT_EQ(parse_pyproject("[project]\ndependencies = [\"\xC3\xA9\", 1]\n").error.substr(0, 38),
              "TOML parse error at line 2, column 22\n");
    // Syntax error on a two-byte character after another: bytes are counted.
    EXPECT_EQ(parse_pyproject("\"\xC3\xA9\" = \xC3\xA9\n").error.substr(0, 37),
              "TOML parse error at line 1, column 8\n");
}

// --- mapping: documents that parse ------------------------------------------

TEST(ParsePyproject, EmptyAndCommentOnlyDocumentsHaveNoFields) {
    // Each of these texts parses with no table present at all.
    for (const char* text : {"", "# only\n# comments\n", "\xEF\xBB\xBF"}) {
        const PyProject p = parsed(text);
        EXPECT_FALSE(p.project || p.dependency_groups || p.tool || p.build_system) << text;
    }
}

// Unrecognized keys, including other spellings such as dev_dependencies and Dev-dependencies, are
// ignored without an error. Their tables still count as present, so tool.uv and project exist
// while every one of their fields stays empty.
TEST(ParsePyproject, UnknownKeysAreSkippedAndLeaveTheirTablePresent) {
    const PyProject p = parsed(
        "[tool.black]\nline-length = 100\n[tool.ruff.lint]\nselect = ['E']\n"
        "[tool.uv]\ndev_dependencies = ['a']\nDev-dependencies = ['b']\n"
        "[project]\nversion = '1'\ndescription = 'd'\n");
    ASSERT_TRUE(p.tool && p.tool->uv && p.project);
    EXPECT_FALSE(p.tool->poetry || p.tool->pdm || p.tool->fastapi);
    EXPECT_FALSE(p.tool->uv->dev_dependencies || p.tool->uv->workspace);
    EXPECT_FALSE(p.project->name || p.project->dependencies || p.project->optional_dependencies ||
                 p.project->requires_python);
}

// The document sets every field that PyProject maps, so each can be checked once.
TEST(ParsePyproject, ReadsEveryField) {
    const PyProject p = parsed(R"(
[project]
name = "app"
requires-python = ">=3.11"
dependencies = ["fastapi>=0.110", "uvicorn"]
optional-dependencies.test = ["pytest"]
optional-dependencies.docs = ["mkdocs"]

[dependency-groups]
dev = ["ruff", { include-group = "test" }]

[build-system]
requires = ["hatchling"]
build-backend = "hatchling.build"

[tool.uv]
dev-dependencies = ["mypy"]
sources = { app = { workspace = true } }
default-groups = "all"
workspace = { members = ["packages/*"], exclude = ["packages/old"] }

[tool.poetry.dependencies]
python = "^3.11"

[tool.fastapi]
entrypoint = "app.main:app"
)");
    ASSERT_TRUE(p.project && p.tool && p.build_system && p.dependency_groups);
    EXPECT_EQ(p.project->name, "app");
    EXPECT_EQ(p.project->requires_python, ">=3.11");
    EXPECT_EQ(p.project->dependencies, (std::vector<std::string>{"fastapi>=0.110", "uvicorn"}));
    ASSERT_TRUE(p.project->optional_dependencies);
    // optional_dependencies is ordered by key, so "docs" comes first although "test" is written
    // first.
    EXPECT_EQ(p.project->optional_dependencies->begin()->first, "docs");
    EXPECT_EQ(p.build_system->build_backend, "hatchling.build");
    // dependency-groups is kept as raw TOML values, so an include-group entry remains a table.
    const TomlValue* dev = p.dependency_groups->find("dev");
    ASSERT_TRUE(dev && dev->kind == TomlValue::Kind::array && dev->array.size() == 2);
    EXPECT_EQ(dev->array[1].table.find("include-group")->text, "test");
    ASSERT_TRUE(p.tool->uv && p.tool->uv->workspace);
    EXPECT_EQ(p.tool->uv->workspace->members, (std::vector<std::string>{"packages/*"}));
    EXPECT_EQ(p.tool->uv->workspace->exclude, (std::vector<std::string>{"packages/old"}));
    EXPECT_EQ(p.tool->uv->dev_dependencies, (std::vector<std::string>{"mypy"}));
    EXPECT_TRUE(p.tool->uv->sources && p.tool->uv->sources->find("app"));
    EXPECT_EQ(p.tool->uv->default_groups->text, "all");
    ASSERT_TRUE(p.tool->poetry);
    EXPECT_EQ(p.tool->poetry->find("dependencies")->table.find("python")->text, "^3.11");
    EXPECT_EQ(p.tool->fastapi->entrypoint, "app.main:app");
}

// Reads a fixture byte for byte from the test data directory; a missing file gives an empty text.
std::string fixture(const char* name) {
    std::ifstream in(std::string(VOSSIK_TEST_DATA_DIR) + "/pyproject/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Realistic manifests for three tools, each checked on values nested several tables deep.
TEST(ParsePyproject, ReadsRealisticManifestsOfEachTool) {
    const PyProject uv = parsed(fixture("uv_workspace.toml"));
    ASSERT_TRUE(uv.tool && uv.tool->uv && uv.tool->uv->workspace);
    EXPECT_EQ(uv.tool->uv->workspace->exclude, (std::vector<std::string>{"packages/experimental-*"}));
    EXPECT_EQ(uv.project->optional_dependencies->at("test").size(), 2u);
    EXPECT_EQ(uv.tool->fastapi->entrypoint, "services.api.main:app");

    const PyProject poetry = parsed(fixture("poetry.toml"));
    ASSERT_TRUE(poetry.tool && poetry.tool->poetry);
    EXPECT_FALSE(poetry.project);
    const TomlValue* django = poetry.tool->poetry->find("dependencies")->table.find("Django");
    ASSERT_TRUE(django);
    EXPECT_EQ(django->table.find("extras")->array[0].text, "argon2");

    const PyProject pdm = parsed(fixture("pdm.toml"));
    ASSERT_TRUE(pdm.tool && pdm.tool->pdm);
    EXPECT_EQ(pdm.tool->pdm->kind, TomlValue::Kind::table);
    const TomlValue* scripts = pdm.tool->pdm->table.find("scripts");
    // A local date keeps its own kind, while an offset date-time is held as its text.
    EXPECT_EQ(scripts->table.find("release-date")->date_time_kind, vossik::toml::Kind::local_date);
    EXPECT_EQ(scripts->table.find("checked")->text, "2024-06-01T10:30:00+02:00");
    EXPECT_EQ(pdm.build_system->build_backend, "pdm.backend");
}

// An empty array is present and empty, not absent.
TEST(ParsePyproject, EmptyDependenciesArePresentAndEmpty) {
    const PyProject p = parsed("[project]\ndependencies = []\n");
    ASSERT_TRUE(p.project->dependencies);
    EXPECT_TRUE(p.project->dependencies->empty());
}

// tool.pdm and tool.uv.default-groups take a value of any kind, even a boolean, a string or a
// mixed array with a date.
TEST(ParsePyproject, PdmAndDefaultGroupsTakeAnyKindOfValue) {
    const PyProject p = parsed("[tool]\npdm = true\nuv.default-groups = [1, 2.5, 1979-05-27]\n");
    ASSERT_TRUE(p.tool->pdm);
    EXPECT_TRUE(p.tool->pdm->boolean);
    EXPECT_EQ(parsed("tool.pdm = 'x'\n").tool->pdm->text, "x");
    const auto& groups = p.tool->uv->default_groups->array;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].integer, 1);
    EXPECT_EQ(groups[2].kind, TomlValue::Kind::date_time);
    EXPECT_EQ(groups[2].text, "1979-05-27");
}

// An array in place of a table fills its fields in order: build-system's only field is
// build-backend, and a workspace takes members and then exclude. Elements beyond the last field
// are dropped.
TEST(ParsePyproject, ArraysFillRecordsInFieldOrderAndDropTheSurplus) {
    EXPECT_EQ(parsed("build-system = ['setuptools.build_meta']\n").build_system->build_backend,
              "setuptools.build_meta");
    // The surplus element is never looked at, not even for its number.
    const PyProject p = parsed("tool.uv.workspace = [['a'], ['b'], 340282366920938463463374607431768211456]\n");
    EXPECT_EQ(p.tool->uv->workspace->members, (std::vector<std::string>{"a"}));
    EXPECT_EQ(p.tool->uv->workspace->exclude, (std::vector<std::string>{"b"}));
}

// A date-time stands where a table is expected without an error. project comes out with no fields
// set, while dependency-groups, kept as raw values, gets a single entry holding the time as text.
TEST(ParsePyproject, DateTimesStandInForTables) {
    const PyProject p = parsed("project = 1979-05-27T07:32:00Z\ndependency-groups = 07:32:00\n");
    ASSERT_TRUE(p.project);
    EXPECT_FALSE(p.project->name || p.project->dependencies);
    ASSERT_EQ(p.dependency_groups->entries.size(), 1u);
    EXPECT_EQ(p.dependency_groups->entries[0].key, "$__toml_private_datetime");
    EXPECT_EQ(p.dependency_groups->entries[0].value.kind, TomlValue::Kind::text);
    EXPECT_EQ(p.dependency_groups->entries[0].value.text, "07:32:00");
}

// --- mapping: failures ------------------------------------------------------

struct Failure {
    const char* text;
    // The position is written as it appears after "TOML parse error at " on the first line.
    const char* position;  // "line L, column C"
    const char* message;
};

class PyprojectFailure : public ::testing::TestWithParam<Failure> {};

// Only the first line and the message line are compared; the quoted source and caret lines are
// checked by the error-text tests above.
TEST_P(PyprojectFailure, ReportsTheFirstProblemAtItsValue) {
    const Failure& f = GetParam();
    const auto result = parse_pyproject(f.text);
    ASSERT_FALSE(result.ok()) << f.text;
    const std::string& e = result.error;
    EXPECT_EQ(e.substr(0, e.find('\n')), std::string("TOML parse error at ") + f.position) << e;
    ASSERT_TRUE(e.ends_with("\n"));
    // The search starts two characters before the end, skipping the final line feed, so last is
    // the line feed that precedes the message.
    const std::size_t last = e.rfind('\n', e.size() - 2);
    EXPECT_EQ(e.substr(last + 1, e.size() - last - 2), f.message) << e;
}

// Each row names the value's type and the expected shape. For example, an empty array where
// project belongs fails with its length and the four fields it would have to fill, and an array of
// tables at tool.fastapi fails at column 1.
INSTANTIATE_TEST_SUITE_P(
    Types, PyprojectFailure,
    ::testing::Values(
        Failure{"[project]\ndependencies = \"x\"\n", "line 2, column 16",
                "invalid type: string \"x\", expected a sequence"},
        Failure{"[project]\ndependencies = [\"a\", 2]\n", "line 2, column 22",
                "invalid type: integer `2`, expected a string"},
        Failure{"[tool]\npoetry = \"x\"\n", "line 2, column 10", "invalid type: string \"x\", expected a map"},
        Failure{"[tool.uv]\nsources = 1\n", "line 2, column 11", "invalid type: integer `1`, expected a map"},
        Failure{"tool = []\n", "line 1, column 8", "invalid length 0, expected struct ToolTable with 4 elements"},
        Failure{"project = []\n", "line 1, column 11",
                "invalid length 0, expected struct ProjectTable with 4 elements"},
        Failure{"build-system = []\n", "line 1, column 16",
                "invalid length 0, expected struct BuildSystem with 1 element"},
        Failure{"[[tool.fastapi]]\nentrypoint = 'a:b'\n", "line 1, column 1",
                "invalid type: map, expected a string"},
        Failure{"project = 'x'\n", "line 1, column 11", "invalid type: string \"x\", expected struct ProjectTable"},
        Failure{"tool.uv = 2.5\n", "line 1, column 11", "invalid type: floating point `2.5`, expected struct UvTable"},
        Failure{"tool.uv.workspace = false\n", "line 1, column 21",
                "invalid type: boolean `false`, expected struct UvWorkspace"},
        Failure{"[project]\nname = 1e2\n", "line 2, column 8", "invalid type: floating point `100.0`, expected a string"},
        Failure{"[project]\nname = -inf\n", "line 2, column 8", "invalid type: floating point `-inf`, expected a string"},
        Failure{"[project]\nname = 1979-05-27\n", "line 2, column 8", "invalid type: map, expected a string"},
        Failure{"[project]\ndependencies = \"a\\\"b\\\\c\\td\\u0001\"\n", "line 2, column 16",
                "invalid type: string \"a\\\"b\\\\c\\td\\u{1}\", expected a sequence"},
        Failure{"[project]\noptional-dependencies = 1979-05-27\n", "line 2, column 25",
                "invalid type: string \"1979-05-27\", expected a sequence"},
        Failure{"[project.optional-dependencies]\ntest = 'pytest'\n", "line 2, column 8",
                "invalid type: string \"pytest\", expected a sequence"}));

// When several values are wrong, the reported one is the first in key order, not in text order.
INSTANTIATE_TEST_SUITE_P(
    Order, PyprojectFailure,
    ::testing::Values(
        // "project" sorts before "tool", whatever their order in the text.
        Failure{"tool = 1\nproject = 2\n", "line 2, column 11", "invalid type: integer `2`, expected struct ProjectTable"},
        // Within one table, "name" sorts before "requires-python".
        Failure{"[project]\nrequires-python = 1\nname = 2\n", "line 3, column 8",
                "invalid type: integer `2`, expected a string"},
        // A repeated key is the reader's error, never "duplicate field".
        Failure{"[project]\nname = 'a'\nname = 'b'\n", "line 3, column 1", "duplicate key `name`"}));

// Numbers are checked even inside skipped tables and before types are compared. Integers wider
// than 64 bits are named with their width in the message.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PyprojectFailure,
    ::testing::Values(
        // Skipped values fail on numbers beyond 128 bits or the double range.
        Failure{"[tool.other]\nx = [340282366920938463463374607431768211456]\n", "line 2, column 6",
                "integer number overflowed"},
        Failure{"[tool.other]\nx = -170141183460469231731687303715884105729\n", "line 2, column 5",
                "integer number overflowed"},
        Failure{"[tool.other]\nx = { y = 1e400 }\n", "line 2, column 11", "floating-point number overflowed"},
        // Numbers are checked before the kind is compared.
        Failure{"tool = 1e999\n", "line 1, column 8", "floating-point number overflowed"},
        // Widths named for integers beyond 64 bits.
        Failure{"[project]\nname = 18446744073709551615\n", "line 2, column 8",
                "invalid type: integer `18446744073709551615`, expected a string"},
        Failure{"[project]\nname = -9223372036854775809\n", "line 2, column 8",
                "invalid type: integer `-9223372036854775809` as i128, expected a string"},
        Failure{"[project]\nname = 170141183460469231731687303715884105728\n", "line 2, column 8",
                "invalid type: integer `170141183460469231731687303715884105728` as u128, expected a string"},
        Failure{"[project]\nname = 0xffffffffffffffffffffffffffffffff\n", "line 2, column 8",
                "invalid type: integer `340282366920938463463374607431768211455` as u128, expected a string"},
        // Values held whole take signed 64-bit integers only.
        Failure{"[tool.uv]\ndefault-groups = 9223372036854775808\n", "line 2, column 18",
                "unsigned 64-bit value 9223372036854775808 is too large for a signed 64-bit integer"},
        Failure{"[dependency-groups]\ng = [-9223372036854775809]\n", "line 2, column 6",
                "invalid type: integer `-9223372036854775809` as i128, expected any valid TOML value"}));

// The signed 64-bit extremes are kept as integers in a raw value, without error.
TEST(ParsePyproject, SixtyFourBitExtremesAreHeldWhole) {
    const PyProject p = parsed("[tool]\npdm = [9223372036854775807, -9223372036854775808]\n");
    EXPECT_EQ(p.tool->pdm->array[0].integer, INT64_MAX);
    EXPECT_EQ(p.tool->pdm->array[1].integer, INT64_MIN);
}

}  // namespace
