// Sources and values written to break the analysis: unbalanced and deeply
// nested brackets, megabytes of statements, thousands of re-exports, packages
// that import themselves, values that are no identifiers or no UTF-8. Each
// must end in an answer or a refusal without a fault (run under the
// sanitizers, a fault here is a failure).
#include <string>
#include <vector>

#include "support.h"

namespace vossik {
namespace {

using testing::kApp;
using testing::TestFile;
using testing::tree;

// Returns piece joined times times. The space is reserved up front because some inputs run to
// millions of characters; zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text.append(piece);
    return text;
}

// Each tree goes through discovery and then through validation of five values. The results are
// discarded: the test passes only by reaching the end without a fault.
TEST(HostileInput, SourcesEndInAnAnswer) {
    std::string deep_if;
    // Twenty thousand bodiless if lines whose indent grows by one space per line and drops back to
    // zero every fifty lines.
    for (int i = 0; i < 20000; ++i) deep_if += std::string(static_cast<std::size_t>(i % 50), ' ') + "if x:\n";
    std::string many_imports;
    for (int i = 0; i < 50000; ++i) {
        // Fifty thousand relative imports spread over modules m0 to m499, of which only m1 exists
        // in the tree.
        many_imports += "from .m" + std::to_string(i % 500) + " import a" + std::to_string(i) + "\n";
    }
    // Among the trees are a million unclosed brackets, an odd count of triple quotes that leaves a
    // string open, two hundred thousand chained targets, a package importing itself three ways,
    // two modules importing each other, extra leading bytes, invalid bytes and a trailing NUL.
    const std::vector<std::vector<TestFile>> trees{
        {{"main.py", std::string(kApp) + repeat("(", 1'000'000)}},
        {{"main.py", repeat("[{(", 300'000) + "\n" + kApp}},
        {{"main.py", deep_if + kApp}},
        {{"main.py", repeat("x = 1\n", 340'000) + kApp}},
        {{"main.py", repeat("\"\"\"", 200'001)}},
        {{"main.py", repeat("def f(:\n", 100'000)}},
        {{"main.py", repeat("\\\n", 500'000)}},
        {{"main.py", "from fastapi import FastAPI\n" + repeat("a = b = ", 200'000) + "FastAPI()\n"}},
        {{"pkg/__init__.py", many_imports}, {"pkg/m1.py", kApp}},
        {{"pkg/__init__.py", "from .__init__ import app\nfrom pkg import app\nfrom . import app\n"}, {"pkg.py", kApp}},
        {{"a/__init__.py", "from .a import app\n"}, {"a/a.py", "from .a import app\n"}},
        {{"main.py", std::string("\xef\xbb\xbf\xef\xbb\xbf") + kApp}},
        {{"main.py", std::string("app = FastAPI()\n\xff\xfe")}},
        {{"main.py", std::string(kApp) + std::string(1, '\0')}},
    };
    for (const std::vector<TestFile>& list : trees) {
        // The pattern "*" makes every listed file a script match once script discovery is enabled.
        auto files = tree(list, {"*"});
        file_set_enable_script_discovery(*files);
        (void)discover_fastapi_entrypoint(*files, "");
        for (const char* value : {"main:app", "pkg:app", "a:app", "a.a:app", "pkg.m1:app"}) {
            (void)validate_fastapi_entrypoint(*files, "", value, EntrypointSource::hint);
        }
    }
}

// Malformed entrypoint values are run against a tree with a root module, a package and a
// re-export. Each value is also used to request module files, with and without an application
// directory.
TEST(HostileInput, ValuesEndInAnAnswer) {
    auto files = tree({{"main.py", kApp}, {"pkg/__init__.py", "from .main import app\n"}, {"pkg/main.py", kApp}});
    // The string constructor with length 9 keeps the embedded NUL, which a plain literal would cut
    // off.
    const std::vector<std::string> values{
        "", ":", "::", ":app", "main:", "main::app", ".:app", "..:app", "main.:app", ".main:app", "/etc/passwd:x",
        "../main:app", "main/../main:app", "\xff:app", "main:\xff", "main:\xc3", std::string("main\0:app", 9),
        "main:ａｐｐ", "ａｐｐ:app", "main:app\u200b", "\xe2\x80\xae:app", repeat("a.", 100'000) + "a:app",
        repeat("a", 1'000'000) + ":app", repeat(":", 100'000)};
    for (const std::string& value : values) {
        request_entrypoint_module_files(*files, "", value);
        request_entrypoint_module_files(*files, "svc", value);
        (void)validate_fastapi_entrypoint(*files, "", value, EntrypointSource::hint);
        (void)validate_fastapi_entrypoint(*files, "svc", value, EntrypointSource::tool_fastapi);
    }
}

}  // namespace
}  // namespace vossik
