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
    return decision.file->path + ":" + std::to_string(decision.rule->line) + " " + decision.rule->text;
}

TEST(IgnoreStack, DecisionNamesTheFileAndLine) {
    Stack stack;
    add_ignore_file(stack.push(""), IgnoreSource::gitignore, file_of(".gitignore", "# logs\n*.log\nbuild/\n"));
    add_ignore_file(stack.push("a"), IgnoreSource::gitignore, file_of("a/.gitignore", "!keep.log\n"));

    const IgnoreDecision ignored = decide(stack.deepest(), "a/x.log", false);
    EXPECT_TRUE(ignored.ignored());
    EXPECT_EQ(why(ignored), ".gitignore:2 *.log");
    const IgnoreDecision kept = decide(stack.deepest(), "a/keep.log", false);
    EXPECT_EQ(kept.verdict, Verdict::allowed);
    EXPECT_EQ(why(kept), "a/.gitignore:1 !keep.log");
    EXPECT_EQ(why(decide(stack.deepest(), "a/build", true)), ".gitignore:3 build/");
    EXPECT_EQ(decide(stack.deepest(), "a/src.py", false).verdict, Verdict::none);
    EXPECT_EQ(decide(nullptr, "x.log", false).verdict, Verdict::none);
}

// Source first, then depth, then the last file of a source, then the last
// line: an extra file at the top outranks a deeper ".gitignore", which
// outranks the deeper local exclude file.
TEST(IgnoreStack, PrecedenceOfSourcesLayersAndFiles) {
    Stack stack;
    IgnoreLayer& top = stack.push("");
    add_ignore_file(top, IgnoreSource::extra, file_of(".first", "*.txt\n*.md\n"));
    add_ignore_file(top, IgnoreSource::extra, file_of(".second", "!*.md\n"));
    add_ignore_file(top, IgnoreSource::local_exclude, file_of(".git/info/exclude", "*.py\n*.cfg\n"));
    IgnoreLayer& deeper = stack.push("a");
    add_ignore_file(deeper, IgnoreSource::gitignore, file_of("a/.gitignore", "!*.txt\n!*.py\n"));
    add_ignore_file(deeper, IgnoreSource::local_exclude, file_of("a/.git/info/exclude", "!*.cfg\n"));

    EXPECT_EQ(why(decide(stack.deepest(), "a/x.txt", false)), ".first:1 *.txt");
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.md", false)), ".second:1 !*.md");
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.py", false)), "a/.gitignore:2 !*.py");
    EXPECT_EQ(why(decide(stack.deepest(), "a/x.cfg", false)), "a/.git/info/exclude:1 !*.cfg");
    EXPECT_EQ(why(decide(&top, "x.cfg", false)), ".git/info/exclude:2 *.cfg");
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
    add_ignore_file(stack.push(""), IgnoreSource::gitignore, file_of(".gitignore", "build/\n*.txt\n"));
    add_ignore_file(stack.push("build"), IgnoreSource::gitignore, file_of("build/.gitignore", "!x.py\n!keep/\n"));

    DirectoryVerdicts top = top_directory_verdicts(stack.layers[0].get());
    DirectoryVerdicts build = enter_directory(top, "build", stack.layers[1].get());
    DirectoryVerdicts keep = enter_directory(build, "build/keep", nullptr);
    DirectoryVerdicts other = enter_directory(build, "build/other", nullptr);

    EXPECT_EQ(why(decide_with_parents(build, "build/x.py", false)), "build/.gitignore:1 !x.py");
    EXPECT_EQ(why(decide_with_parents(build, "build/y.py", false)), ".gitignore:1 build/");
    EXPECT_EQ(why(decide_with_parents(other, "build/other/z.py", false)), ".gitignore:1 build/");
    EXPECT_EQ(why(decide_with_parents(keep, "build/keep/z.txt", false)), "build/.gitignore:2 !keep/");
    EXPECT_EQ(why(decide(stack.deepest(), "build/keep/z.txt", false)), ".gitignore:2 *.txt");
    EXPECT_EQ(decide_with_parents(top, "src.py", false).verdict, Verdict::none);
}

}  // namespace
}  // namespace vossik::gitignore
