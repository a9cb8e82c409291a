#include "gitignore/ignore_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vossik::gitignore {
namespace {

IgnoreFile file_of(std::string path, std::string_view text) {
    IgnoreFile file{std::move(path), {}};
    std::vector<LineError> errors;
    add_text(file.rules, text, errors);
    EXPECT_TRUE(errors.empty());
    return file;
}

// A tree of layers: "" (top) and "a" and "a/b", each given its files.
struct Stack {
    std::vector<std::unique_ptr<IgnoreLayer>> layers;

    IgnoreLayer& push(std::string_view directory) {
        auto layer = std::make_unique<IgnoreLayer>();
        layer->prefix_length = directory.empty() ? 0 : directory.size() + 1;
        layer->parent = layers.empty() ? nullptr : layers.back().get();
        layers.push_back(std::move(layer));
        return *layers.back();
    }
    const IgnoreLayer* deepest() const { return layers.empty() ? nullptr : layers.back().get(); }
};

std::string why(const IgnoreDecision& decision) {
    if (decision.file == nullptr) return "-";
    return decision.file->path + ":" + std::to_string(decision.rule->line) + " " +
           std::string(text_of(decision.file->rules, *decision.rule));
}

TEST(IgnoreStack, DecisionNamesTheFileAndLine) {
    Stack stack;
    IgnoreBudget budget;
    add_ignore_file(stack.push(""), IgnoreSource::gitignore, file_of(".gitignore", "# logs\n*.log\nbuild/\n"));
    add_ignore_file(stack.push("a"), IgnoreSource::gitignore, file_of("a/.gitignore", "!keep.log\n"));

    const IgnoreDecision ignored = decide(stack.deepest(), "a/x.log", false, budget);
    EXPECT_TRUE(ignored.ignored());
    EXPECT_EQ(why(ignored), ".gitignore:2 *.log");
    const IgnoreDecision kept = decide(stack.deepest(), "a/keep.log", false, budget);
    EXPECT_EQ(kept.verdict, Verdict::allowed);
    EXPECT_EQ(why(kept), "a/.gitignore:1 !keep.log");
    EXPECT_EQ(why(decide(stack.deepest(), "a/build", true, budget)), ".gitignore:3 build/");
    EXPECT_EQ(decide(stack.deepest(), "a/src.py", false, budget).verdict, Verdict::none);
    EXPECT_EQ(decide(nullptr, "x.log", false, budget).verdict, Verdict::none);
}

// Source first, then depth, then the last file of a source, then the last
// line: an extra file at the top outranks a deeper ".gitignore", which
// outranks the deeper local exclude file.
TEST(IgnoreStack, PrecedenceOfSourcesLayersAndFiles) {
    Stack stack;
    IgnoreBudget budget;
    IgnoreLayer& top = stack.push("");
    add_ignore_file(top, IgnoreSource::extra, file_of(".first", "*.txt\n*.md\n"));
    add_ignore_file(top, IgnoreSource::extra, file_of(".second", "!*.md\n"));
    add_ignore_file(top, IgnoreSource::local_exclude, file_of(".git/info/exclude", "*.py\n*.cfg\n"));
    IgnoreLayer& deeper = stack.push("a");
    add_ignore_file(deeper, IgnoreSource::gitignore, file_of("a/.gitignore", "!*.txt\n!*.py\n"));
    add_ignore_file(deeper, IgnoreSource::local_exclude, file_of("a/.git/info/exclude", "!*.cfg\n"));

    EXPECT_EQ(why(decide(stack.deepest(), "a/x.txt", false, budget)), ".first:1 *.txt");
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.md", false, budget)), ".second:1 !*.md");
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.py", false, budget)), "a/.gitignore:2 !*.py");
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.cfg", false, budget)), "a/.git/info/exclude:1 !*.cfg");
    EXPECT_EQ(why(decide(&top, "x.cfg", false, budget)), ".git/info/exclude:2 *.cfg");
}

TEST(IgnoreStack, FilesWithoutRulesAreNotKept) {
    IgnoreLayer layer;
    add_ignore_file(layer, IgnoreSource::gitignore, file_of(".gitignore", "# only a comment\n\n"));
    EXPECT_FALSE(has_ignore_files(layer));
    add_ignore_file(layer, IgnoreSource::gitignore, file_of(".gitignore", "x\n"));
    EXPECT_TRUE(has_ignore_files(layer));
}

// The entry alone against the path with its directories: a walk never enters
// an ignored directory, so it asks only about the entry; an inventory has no
// such pruning and asks about each directory on the way, inheriting each
// layer's opinion, so a deeper file can re-include below an ignored
// directory, and a re-included directory keeps its files.
TEST(IgnoreStack, DirectoriesPassTheirVerdictsToThePathsBelow) {
    Stack stack;
    IgnoreBudget budget;
    add_ignore_file(stack.push(""), IgnoreSource::gitignore, file_of(".gitignore", "build/\n*.txt\n"));
    add_ignore_file(stack.push("build"), IgnoreSource::gitignore, file_of("build/.gitignore", "!x.py\n!keep/\n"));

    DirectoryVerdicts top = top_directory_verdicts(stack.layers[0].get());
    DirectoryVerdicts build = enter_directory(top, "build", stack.layers[1].get(), budget);
    DirectoryVerdicts keep = enter_directory(build, "build/keep", nullptr, budget);
    DirectoryVerdicts other = enter_directory(build, "build/other", nullptr, budget);

    EXPECT_EQ(why(decide_with_parents(build, "build/x.py", false, budget)), "build/.gitignore:1 !x.py");
    EXPECT_EQ(why(decide_with_parents(build, "build/y.py", false, budget)), ".gitignore:1 build/");
    EXPECT_EQ(why(decide_with_parents(other, "build/other/z.py", false, budget)), ".gitignore:1 build/");
    EXPECT_EQ(why(decide_with_parents(keep, "build/keep/z.txt", false, budget)), "build/.gitignore:2 !keep/");
    EXPECT_EQ(why(decide(stack.deepest(), "build/keep/z.txt", false, budget)), ".gitignore:2 *.txt");
    EXPECT_EQ(decide_with_parents(top, "src.py", false, budget).verdict, Verdict::none);
}

// Once the call's matching work is spent, the file being matched and every
// file consulted after it have no opinion, and each is named once.
TEST(IgnoreStack, SpentBudgetCutsEveryFileItReaches) {
    std::string hostile = "*.log\n";
    // Each line holds every byte of the names below, so that only matching
    // tells it fails.
    for (int i = 0; i < 50; ++i) hostile += "*g*o*l*.*\n";
    Stack stack;
    add_ignore_file(stack.push(""), IgnoreSource::gitignore, file_of(".gitignore", hostile));
    add_ignore_file(stack.push("a"), IgnoreSource::gitignore, file_of("a/.gitignore", "*.py\n"));

    IgnoreBudget plenty;
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.log", false, plenty)), ".gitignore:1 *.log");
    EXPECT_TRUE(plenty.cut.empty());

    IgnoreBudget budget;
    budget.match.remaining = 100;
    EXPECT_EQ(decide(stack.deepest(), "a/x.log", false, budget).verdict, Verdict::none);
    EXPECT_EQ(budget.match.remaining, 0u);
    EXPECT_EQ(decide(stack.deepest(), "a/x.py", false, budget).verdict, Verdict::none);
    EXPECT_EQ(decide(stack.deepest(), "a/y.py", false, budget).verdict, Verdict::none);
    EXPECT_EQ(budget.cut, (std::vector<CutIgnoreFile>{{".gitignore", kMatchingWorkSpent},
                                                       {"a/.gitignore", kMatchingWorkSpent}}));
}

// Once the memory for rules is spent, the file that did not fit and every
// later file holding a rule are cut, each once; a file without rules is not.
TEST(IgnoreStack, SpentMemoryCutsEveryLaterFileWithRules) {
    IgnoreBudget budget = ignore_budget(std::nullopt, 10'000);
    std::vector<LineError> errors;
    const auto read = [&](std::string path, const std::string& text) {
        return compile_ignore_file(std::move(path), text, errors, budget).has_value();
    };
    EXPECT_TRUE(read("a/.gitignore", "*.log\n"));
    EXPECT_FALSE(read("b/.gitignore", "[bad\n" + std::string(20'000, 'x') + "\n"));
    EXPECT_EQ(budget.memory.remaining, 0u);
    EXPECT_FALSE(read("c/.gitignore", "*.tmp\n"));
    EXPECT_TRUE(read("d/.gitignore", "# only a comment\n"));
    EXPECT_TRUE(errors.empty());  // the bad line of a file that was cut is not reported
    EXPECT_EQ(budget.cut, (std::vector<CutIgnoreFile>{{"b/.gitignore", kRuleMemorySpent},
                                                       {"c/.gitignore", kRuleMemorySpent}}));
    EXPECT_EQ(budget.match.remaining, kCallMatchBudget);
}

}  // namespace
}  // namespace vossik::gitignore
