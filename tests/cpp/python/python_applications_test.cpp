/*
 * Runs discover_python_applications end to end with the real detectors over inventory file sets.
 * It checks that each candidate directory yields one record, that a set with nothing Python yields
 * none, and that one run-wide budget limits both declarations and bytes read across all records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecosystems/python/analysis/python_analysis.h"
#include "inventory.h"

namespace vossik {
namespace {

using testing::inventory;
using Strings = std::vector<std::string>;

TEST(PythonApplications, OneRecordPerCandidateWithTheRealDetectors) {
    auto files = inventory({
        {"pyproject.toml", "[project]\nname = 'site'\ndependencies = ['Django>=4.2']\n"},
        {"manage.py", "import os\n"},
        {"backend/requirements.txt", "-r ../shared/base.txt\nflask\n"},
        {"shared/base.txt", "gunicorn\n"},
        {"docs/conf.py", "x = 1\n"},
    });
    // Records follow candidate order, root first, then backend; docs/conf.py, a plain Python file
    // in a directory without manifests, adds no record.
    const std::vector<PythonAppRecord> records = discover_python_applications(*files, std::nullopt, ".", "app:main");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].application_dir, ".");
    EXPECT_EQ(records[0].name, "site");
    EXPECT_EQ(records[0].technology_names, Strings{"django"});
    EXPECT_EQ(records[0].dependencies.package_manager, PackageManager::uv);
    EXPECT_EQ(records[1].application_dir, "backend");
    EXPECT_EQ(records[1].technology_names, Strings{"flask"});
    EXPECT_EQ(records[1].dependencies.package_manager, PackageManager::pip);
    Strings declared;
    // The -r include is resolved against backend/, so ../shared/base.txt supplies gunicorn under
    // its own path.
    for (const DeclaredDep& dep : records[1].dependencies.declared) declared.push_back(dep.name + "@" + dep.source.path);
    EXPECT_EQ(declared, (Strings{"flask@backend/requirements.txt", "gunicorn@shared/base.txt"}));
    // The hint reaches the root alone, where no module file matches it.
    ASSERT_EQ(records[0].diagnostics.size(), 1u);
    EXPECT_EQ(records[0].diagnostics[0].code, "VX503");
    EXPECT_TRUE(records[1].diagnostics.empty());
}

TEST(PythonApplications, NothingPythonGivesNoRecords) {
    auto files = inventory({{"package.json", "{}"}, {"README.md", "hi"}});
    EXPECT_TRUE(discover_python_applications(*files, std::nullopt, ".", std::nullopt).empty());
}

// Many directories including one shared file would otherwise read it, and
// copy its declarations, once per directory.
TEST(PythonApplications, SharedIncludesDrawOnOneBudgetForTheRun) {
    std::string shared;
    // shared.txt declares 1000 packages and each of 300 directories includes it, so 300000
    // declarations would be read if nothing limited the run.
    for (int i = 0; i < 1000; ++i) shared += "pkg" + std::to_string(i) + "\n";
    std::vector<testing::TestFile> list{{"shared.txt", shared}};
    for (int i = 0; i < 300; ++i) list.push_back({"d" + std::to_string(1000 + i) + "/requirements.txt", "-r ../shared.txt\n"});
    auto files = inventory(list);
    const std::vector<PythonAppRecord> records = discover_python_applications(*files, std::nullopt, ".", std::nullopt);
    ASSERT_EQ(records.size(), 300u);
    std::size_t total = 0;
    for (const PythonAppRecord& record : records) total += record.dependencies.declared.size();
    // The cap holds in total across records: the first directory still gets all 1000, and by the
    // last the budget is spent.
    EXPECT_EQ(total, kMaxDeclarationsPerRun);
    EXPECT_EQ(records.front().dependencies.declared.size(), 1000u);
    EXPECT_TRUE(records.back().dependencies.declared.empty());
    // Every directory that lost declarations says which file was cut, and
    // the result cannot be complete.
    EXPECT_TRUE(files->content_omitted);
    // The first directory lost nothing, so it reports nothing.
    EXPECT_TRUE(records.front().diagnostics.empty());
    ASSERT_EQ(records.back().diagnostics.size(), 1u);
    EXPECT_EQ(records.back().diagnostics[0].code, "VX801");
    // Past the budget, a directory's own file is not even read.
    EXPECT_EQ(records.back().diagnostics[0].path, "d1299/requirements.txt");

    // Bytes count as well as declarations: a shared file of comments alone.
    const std::string comments(1u << 20, '#');
    std::vector<testing::TestFile> comment_list{{"shared.txt", comments + "\nlast\n"}};
    for (int i = 0; i < 40; ++i)
        comment_list.push_back({"d" + std::to_string(100 + i) + "/requirements.txt", "-r ../shared.txt\n"});
    auto comment_files = inventory(comment_list);
    // Raising max_file_bytes to 4 MiB lets the 1 MiB comment file pass the per-file cap, so only
    // the run's byte budget can cut it; its one real line, last, is the first directory's single
    // declaration.
    comment_files->max_file_bytes = 4u << 20;
    const auto comment_records = discover_python_applications(*comment_files, std::nullopt, ".", std::nullopt);
    ASSERT_EQ(comment_records.size(), 40u);
    EXPECT_EQ(comment_records.front().dependencies.declared.size(), 1u);
    EXPECT_TRUE(comment_records.back().dependencies.declared.empty());
    ASSERT_EQ(comment_records.back().diagnostics.size(), 1u);
    // This time the diagnostic names the shared include rather than the directory's own file.
    EXPECT_EQ(comment_records.back().diagnostics[0].path, "shared.txt");
}

}  // namespace
}  // namespace vossik
