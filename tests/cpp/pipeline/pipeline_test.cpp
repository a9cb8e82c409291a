/*
 * Checks the detection pipeline and inventory analysis through their results: status,
 * completeness, file requests and the ordered list of diagnostic codes. The inventory helper
 * builds a FileSet from entries and provided content. Cases cover walk problems and the file
 * budget, application_dir checks, an ignore file that must be fetched before anything is analysed,
 * and which problems make a result partial.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "pipeline/pipeline.h"

namespace vossik {
namespace {

// Keeps only the codes, in result order, so one assertion compares the whole sequence.
std::vector<std::string> codes(const ScanResult& result) {
    std::vector<std::string> found;
    for (const Diagnostic& diagnostic : result.diagnostics) found.push_back(diagnostic.code);
    return found;
}

// Every call passes 2097152 and nullopt as the remaining build arguments. std::get throws if the
// build returned its other alternative, which turns a failed build into a test error.
std::unique_ptr<FileSet> inventory(std::vector<InventoryEntry> entries, std::vector<ProvidedContent> contents = {},
                                   std::optional<std::uint64_t> max_files = std::nullopt) {
    auto built = build_inventory_file_set(std::move(entries), std::move(contents), {}, max_files, 2097152,
                                          std::nullopt);
    return std::move(std::get<std::unique_ptr<FileSet>>(built));
}

// Walk problems and the max_files stop are set by hand. Expected order: VX100, then VX802 for the
// budget, then one diagnostic per problem in the given order. The first problem is VX800 with the
// root as path; the second is VX801 with the link as path and no span. The status stays complete
// even though the budget message calls the result partial.
TEST(DetectionPipeline, FileProblemsAndTheWalkBudget) {
    FileSet files;
    files.problems = {{"/no/such/root", "scan root does not exist or is not a directory"},
                      {"link", "symlink target escapes the scan root"}};
    files.walk_stopped_at_max_files = true;
    ScanOptions options;
    options.max_files = 7;
    const ScanResult result = run_detection_pipeline(files, options, "/no/such/root", ".", ".");
    EXPECT_EQ(result.root, "/no/such/root");
    EXPECT_EQ(spelling(result.status), "complete");
    EXPECT_EQ(result.schema_version, 3u);
    ASSERT_EQ(codes(result), (std::vector<std::string>{"VX100", "VX802", "VX800", "VX801"}));
    EXPECT_EQ(result.diagnostics[1].message, "scan budget exceeded (max_files=7); result is partial");
    EXPECT_EQ(result.diagnostics[2].message,
              "scan root is unavailable: scan root does not exist or is not a directory");
    EXPECT_EQ(result.diagnostics[2].path, "/no/such/root");
    EXPECT_EQ(result.diagnostics[3].path, "link");
    EXPECT_FALSE(result.diagnostics[3].span);
}

// The directory exists but holds no detected application, which gives VX502. The message quotes
// the option as written, trailing slash included.
TEST(DetectionPipeline, ApplicationDirWithoutApplication) {
    FileSet files;
    files.inventory.emplace("svc/notes.txt", 1);
    ScanOptions options;
    options.application_dir = "svc/";
    EXPECT_EQ(codes(run_detection_pipeline(files, options, "r", ".", ".")),
              (std::vector<std::string>{"VX100", "VX502"}));
    const ScanResult result = run_detection_pipeline(files, options, "r", ".", ".");
    EXPECT_EQ(result.diagnostics[1].message, "application_dir `svc/` is not a detected application");

    // A refused application_dir is not checked against the applications.
    options.application_dir = "elsewhere";
    // "elsewhere" is refused with VX500 and "../svc" with VX501, and neither gets VX502 as well.
    EXPECT_EQ(codes(run_detection_pipeline(files, options, "r", ".", ".")),
              (std::vector<std::string>{"VX100", "VX500"}));
    options.application_dir = "../svc";
    EXPECT_EQ(codes(run_detection_pipeline(files, options, "r", ".", ".")),
              (std::vector<std::string>{"VX100", "VX501"}));
}

// The root .gitignore has no content, so analysis stops at requesting it. The result has status
// needs_files, a single request with reason ignore_rules, and neither diagnostics nor
// applications, even though bad/.gitignore was provided with a bad rule.
TEST(AnalyzeInventory, NothingIsAnalysedWhileAnIgnoreFileIsMissing) {
    auto files = inventory({{".gitignore", 3, false}, {"pyproject.toml", 3, false}, {"bad/.gitignore", 3, false}},
                           {{"bad/.gitignore", "[x\n"}});
    const ScanResult result = analyze_inventory(*files, true, true, true);
    EXPECT_EQ(spelling(result.status), "needs_files");
    EXPECT_EQ(spelling(result.completeness), "partial");
    EXPECT_EQ(result.file_requests, (std::vector<FileRequest>{{".gitignore", FileRequestReason::ignore_rules, 0}}));
    EXPECT_TRUE(result.diagnostics.empty());  // not even the ignore file's problem
    EXPECT_TRUE(result.applications.empty());
}

// With max_files at 1, the request for .gitignore is dropped: the status is complete while
// completeness is partial.
TEST(AnalyzeInventory, IgnoreRequestBeyondTheBudget) {
    auto files = inventory({{".gitignore", 3, false}, {"a.py", 1, false}}, {{"a.py", "x"}}, 1);
    const ScanResult result = analyze_inventory(*files, true, true, true);
    EXPECT_TRUE(result.file_requests.empty());
    EXPECT_EQ(spelling(result.status), "complete");
    EXPECT_EQ(spelling(result.completeness), "partial");
}

TEST(AnalyzeInventory, StatusAndCompleteness) {
    auto complete = inventory({{"README.md", 1, false}}, {{"README.md", "x"}});
    const ScanResult done = analyze_inventory(*complete, true, true, true);
    EXPECT_EQ(spelling(done.status), "complete");
    EXPECT_EQ(spelling(done.completeness), "complete");
    EXPECT_EQ(codes(done), (std::vector<std::string>{"VX100"}));

    // With no content for README.md and false as the first flag, completeness is partial.
    auto partial = inventory({{"README.md", 1, false}});
    EXPECT_EQ(spelling(analyze_inventory(*partial, false, true, true).completeness), "partial");

    // A bad ignore line is reported but does not by itself make the result partial...
    auto with_problem = inventory({{".gitignore", 3, false}}, {{".gitignore", "[x\n"}});
    // content_omitted is cleared by hand, so the ignore problem alone is what is tested for its
    // effect on completeness.
    with_problem->content_omitted = false;
    const ScanResult reported = analyze_inventory(*with_problem, true, true, true);
    EXPECT_EQ(codes(reported), (std::vector<std::string>{"VX100", "VX801"}));
    EXPECT_EQ(spelling(reported.completeness), "complete");

    // ...while an unparsable manifest does.
    ScanResult with_vx203;
    // finish_inventory_analysis is given a result that already holds a VX203 for package.json, and
    // that diagnostic alone makes completeness partial.
    with_vx203.diagnostics.push_back({"VX203", Severity::warning, "m", "package.json", std::nullopt});
    auto files = inventory({{"package.json", 1, false}}, {{"package.json", "{"}});
    EXPECT_EQ(spelling(finish_inventory_analysis(std::move(with_vx203), *files, true).completeness), "partial");
}

}  // namespace
}  // namespace vossik
