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
    const std::vector<PythonAppRecord> records = discover_python_applications(*files, std::nullopt, ".", "app:main");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].application_dir, ".");
    EXPECT_EQ(records[0].name, "site");
    EXPECT_EQ(records[0].technology_names, Strings{"django"});
    EXPECT_EQ(records[0].dependencies.package_manager, "uv");
    EXPECT_EQ(records[1].application_dir, "backend");
    EXPECT_EQ(records[1].technology_names, Strings{"flask"});
    EXPECT_EQ(records[1].dependencies.package_manager, "pip");
    Strings declared;
    for (const DeclaredDep& dep : records[1].dependencies.declared) declared.push_back(dep.name + "@" + dep.source.path);
    EXPECT_EQ(declared, (Strings{"flask@backend/requirements.txt", "gunicorn@shared/base.txt"}));
    for (const PythonAppRecord& record : records) EXPECT_TRUE(record.diagnostics.empty()) << record.application_dir;
}

TEST(PythonApplications, NothingPythonGivesNoRecords) {
    auto files = inventory({{"package.json", "{}"}, {"README.md", "hi"}});
    EXPECT_TRUE(discover_python_applications(*files, std::nullopt, ".", std::nullopt).empty());
}

}  // namespace
}  // namespace vossik
