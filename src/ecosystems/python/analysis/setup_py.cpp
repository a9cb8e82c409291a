#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/analysis/python_analysis.h"
#include "ecosystems/python/norm/requirement.h"

namespace vossik {

std::vector<std::string> scan_setup_py_framework_names(std::string_view text) {
    std::set<std::string> found;
    for (const char quote : {'"', '\''}) {
        // The texts between the 1st and 2nd quote, the 3rd and 4th, ...
        std::size_t open = text.find(quote);
        while (open != std::string_view::npos) {
            // A last quote without a partner still opens a piece: the rest.
            const std::size_t close = text.find(quote, open + 1);
            const std::size_t length = close == std::string_view::npos ? close : close - open - 1;
            if (const auto head = parse_requirement_head(text.substr(open + 1, length))) {
                const std::string& name = head->name;
                if (name == "django" || name == "fastapi" || name == "fastapi-slim" || name == "flask") found.insert(name);
            }
            if (close == std::string_view::npos) break;
            open = text.find(quote, close + 1);
        }
    }
    return {found.begin(), found.end()};
}

}  // namespace vossik
