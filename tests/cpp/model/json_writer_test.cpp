/*
 * Tests the model's JSON writer. Every expected output is an exact string, pinning the key order
 * of each record, null for absent optionals, the spelling of enum values and which bytes are
 * escaped. write_record_json and write_json_string append to a caller's string; json_of and
 * json_string wrap them to return fresh text. scan_result_to_json serialises a whole ScanResult,
 * nesting the record writers and their arrays.
 */
#include <gtest/gtest.h>

#include "model/json_writer.h"

namespace vossik {
namespace {

template <typename Record>
std::string json_of(const Record& record) {
    // Starts empty, because write_record_json appends rather than replaces, as the last test
    // checks.
    std::string out;
    write_record_json(record, out);
    return out;
}

std::string json_string(std::string_view text) {
    std::string out;
    write_json_string(text, out);
    return out;
}

TEST(JsonWriter, EmptyResultIsExactText) {
    // A default ScanResult writes schema_version 3, "." for root, upload_root and scan_origin,
    // complete status and completeness, empty arrays and a null workspace.
    EXPECT_EQ(scan_result_to_json(ScanResult{}),
              R"({"schema_version":3,"root":".","upload_root":".","scan_origin":".",)"
              R"("status":"complete","completeness":"complete","file_requests":[],)"
              R"("workspace":null,"applications":[],"diagnostics":[]})");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlBytes) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string_view("\x00", 1), R"("\u0000")"},
        {"\x01", R"("\u0001")"},
        {"\x0b", R"("\u000b")"},
        {"\x1f", R"("\u001f")"},
        {"/ \x7f", "\"/ \x7f\""},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
        {"tab\there \"q\"\nend", R"("tab\there \"q\"\nend")"},
        // Bytes that are not valid UTF-8 pass through untouched.
        {"\xff\x80", "\"\xff\x80\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_string(c.text), c.expected);
    }
}

TEST(JsonWriter, AbsentOptionalsAreNullAndNeverOmitted) {
    // An absent optional keeps its key with the value null, and an empty vector is written as [].
    EXPECT_EQ(json_of(Diagnostic{"VX100", Severity::info, "m", std::nullopt, std::nullopt}),
              R"({"code":"VX100","severity":"info","message":"m","path":null,"span":null})");
    EXPECT_EQ(json_of(BuildScript{"build", "vite build", std::nullopt, std::nullopt, std::nullopt,
                                  SourceRef{"package.json", std::nullopt}}),
              R"({"name":"build","command":"vite build","package_manager":null,)"
              R"("package_manager_version":null,"argv":null,)"
              R"("source":{"path":"package.json","span":null}})");
    EXPECT_EQ(json_of(DeclaredDep{"a", "a", "", {}, std::nullopt, "main", SourceRef{"r.txt", {}}}),
              R"({"name":"a","raw":"a","specifier":"","extras":[],"markers":null,)"
              R"("group":"main","source":{"path":"r.txt","span":null}})");
    EXPECT_EQ(json_of(DependencySet{Ecosystem::python, std::nullopt, std::nullopt, {}, {}}),
              R"({"ecosystem":"python","package_manager":null,"package_manager_version":null,)"
              R"("manifests":[],"declared":[]})");
    EXPECT_EQ(json_of(PythonInfo{}), R"({"requires_python":null,"version_pins":[]})");
    EXPECT_EQ(json_of(NodeInfo{}), R"({"requires_node":null,"version_pins":[]})");
    EXPECT_EQ(json_of(Application{}),
              R"({"application_dir":"","name":null,"technologies":[],"entrypoint":null,)"
              R"("dependencies":[],"build_scripts":[],"env_vars":[],"python":null,)"
              R"("node":null,"evidence":[],"diagnostics":[]})");
}

TEST(JsonWriter, ArgvAbsentIsNullButEmptyIsEmptyList) {
    // argv set to an empty vector is written as [], unlike nullopt, which is written as null.
    BuildScript script{"x", "", std::nullopt, std::nullopt, std::vector<std::string>{}, {}};
    EXPECT_NE(json_of(script).find(R"("argv":[],)"), std::string::npos);
    script.argv = std::vector<std::string>{"vite", "build"};
    EXPECT_NE(json_of(script).find(R"("argv":["vite","build"],)"), std::string::npos);
}

TEST(JsonWriter, EveryRecordWritesItsFieldsInDeclarationOrder) {
    // 4294967295 is the largest 32-bit unsigned value, and it must be written in full, with no
    // sign or wrap.
    const Span span{1, 2, 3, 4294967295u};
    const std::string span_json =
        R"({"start_line":1,"start_col":2,"end_line":3,"end_col":4294967295})";
    EXPECT_EQ(json_of(span), span_json);
    EXPECT_EQ(json_of(Span{}), R"({"start_line":0,"start_col":0,"end_line":0,"end_col":0})");

    // Enum values are written with hyphens: marker_file becomes "marker-file" and app_instance
    // becomes "app-instance".
    EXPECT_EQ(json_of(Evidence{EvidenceKind::marker_file, "manage.py", span, "d"}),
              R"({"kind":"marker-file","path":"manage.py","span":)" + span_json +
                  R"(,"detail":"d"})");
    EXPECT_EQ(json_of(Technology{"Django", TechnologyKind::framework, TechnologyRole::primary, Confidence::high,
                                 {Evidence{EvidenceKind::app_instance, "p", std::nullopt, ""}}}),
              R"({"name":"Django","kind":"framework","role":"primary","confidence":"high",)"
              R"("evidence":[{"kind":"app-instance","path":"p","span":null,"detail":""}]})");
    EXPECT_EQ(json_of(Entrypoint{EntrypointKind::asgi, "app.main", "create", true, "src", EntrypointSource::inferred,
                                 "app.main:create"}),
              R"({"kind":"asgi","module":"app.main","attribute":"create","is_factory":true,)"
              R"("import_root":"src","source":"inferred","as_string":"app.main:create"})");
    EXPECT_EQ(json_of(PythonInfo{">=3.11", {VersionPin{".python-version", "3.12"}}}),
              R"({"requires_python":">=3.11","version_pins":)"
              R"([{"source":".python-version","value":"3.12"}]})");
    EXPECT_EQ(json_of(BuildScript{"dev", "vite", PackageManager::pnpm, "9.1.0", std::nullopt,
                                  SourceRef{"package.json", span}}),
              R"({"name":"dev","command":"vite","package_manager":"pnpm",)"
              R"("package_manager_version":"9.1.0","argv":null,)"
              R"("source":{"path":"package.json","span":)" + span_json + "}}");
    // package_json is written as "package-json". The quotes inside markers are escaped through the
    // same string writer.
    EXPECT_EQ(json_of(DependencySet{Ecosystem::node, PackageManager::npm, std::nullopt,
                                    {ManifestRef{"package.json", ManifestKind::package_json}},
                                    {DeclaredDep{"react", "^18", "^18", {"x", "y"},
                                                 "python_version < \"3.9\"", "dependencies",
                                                 SourceRef{"package.json", std::nullopt}}}}),
              R"({"ecosystem":"node","package_manager":"npm","package_manager_version":null,)"
              R"("manifests":[{"path":"package.json","kind":"package-json"}],)"
              R"("declared":[{"name":"react","raw":"^18","specifier":"^18","extras":["x","y"],)"
              R"("markers":"python_version < \"3.9\"","group":"dependencies",)"
              R"("source":{"path":"package.json","span":null}}]})");
    // EnvVar is initialised positionally, so each argument lines up with the key at the same place
    // in the expected text.
    EXPECT_EQ(json_of(EnvVar{{"A", "B"}, true, false, "str", true, false, "s", "o.py", span,
                             "sym", "low"}),
              R"({"names":["A","B"],"required":true,"case_sensitive":false,"value_kind":"str",)"
              R"("has_default":true,"default_is_computed":false,"source":"s",)"
              R"("origin_path":"o.py","origin_span":)" + span_json +
                  R"(,"origin_symbol":"sym","confidence":"low"})");
    // FileRequestReason values are written with a space, not a hyphen: application_manifest
    // becomes "application manifest".
    EXPECT_EQ(json_of(FileRequest{"pyproject.toml", FileRequestReason::application_manifest, 10}),
              R"({"path":"pyproject.toml","reason":"application manifest","priority":10})");
    EXPECT_EQ(json_of(Workspace{WorkspaceKind::uv, ".", true, {"a", "b"}}),
              R"({"kind":"uv","path":".","virtual_root":true,"members":["a","b"]})");
}

TEST(JsonWriter, FullResultNestsRecordsAndIsStable) {
    // Only root is set; upload_root and scan_origin keep their "." defaults in the expected text.
    ScanResult result;
    result.root = "/srv/repo";
    result.status = ScanStatus::needs_files;
    result.completeness = Completeness::partial;
    result.file_requests = {FileRequest{".gitignore", FileRequestReason::ignore_rules, 0}};
    result.workspace = Workspace{WorkspaceKind::pnpm, ".", false, {}};
    Application app;
    app.application_dir = ".";
    app.name = "web";
    app.node = NodeInfo{">=20", {VersionPin{".nvmrc", "20"}}};
    app.diagnostics = {Diagnostic{"VX308", Severity::warning, "m", ".", std::nullopt}};
    // The second, default Application shows an empty application_dir and nulls nested inside a
    // full result.
    result.applications = {app, Application{}};
    result.diagnostics = {Diagnostic{"VX200", Severity::error, "e", "a.py", Span{1, 1, 1, 2}}};

    const std::string json = scan_result_to_json(result);
    EXPECT_EQ(json,
              R"({"schema_version":3,"root":"/srv/repo","upload_root":".","scan_origin":".",)"
              R"("status":"needs_files","completeness":"partial",)"
              R"("file_requests":[{"path":".gitignore","reason":"ignore rules","priority":0}],)"
              R"("workspace":{"kind":"pnpm","path":".","virtual_root":false,"members":[]},)"
              R"("applications":[{"application_dir":".","name":"web","technologies":[],)"
              R"("entrypoint":null,"dependencies":[],"build_scripts":[],"env_vars":[],)"
              R"("python":null,"node":{"requires_node":">=20","version_pins":)"
              R"([{"source":".nvmrc","value":"20"}]},"evidence":[],"diagnostics":)"
              R"([{"code":"VX308","severity":"warning","message":"m","path":".","span":null}]},)"
              R"({"application_dir":"","name":null,"technologies":[],"entrypoint":null,)"
              R"("dependencies":[],"build_scripts":[],"env_vars":[],"python":null,"node":null,)"
              R"("evidence":[],"diagnostics":[]}],)"
              R"("diagnostics":[{"code":"VX200","severity":"error","message":"e","path":"a.py",)"
              R"("span":{"start_line":1,"start_col":1,"end_line":1,"end_col":2}}]})");
    // A second call gives identical bytes, so the output does not vary between calls.
    EXPECT_EQ(scan_result_to_json(result), json);
}

TEST(JsonWriter, AppendsToExistingOutput) {
    // The record is written after the existing "prefix", which must be kept, not cleared.
    std::string out = "prefix";
    write_record_json(VersionPin{"a", "b"}, out);
    EXPECT_EQ(out, R"(prefix{"source":"a","value":"b"})");
}

}  // namespace
}  // namespace vossik
