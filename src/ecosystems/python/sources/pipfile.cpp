/*
 * Reads a Pipfile's dependency tables. The whole text is charged to the budget before the TOML
 * parse, and a refused or unparsable file gives no declarations. Only the key of each entry is
 * declared, so version specifiers are never read. [packages] entries go to "project" and
 * [dev-packages] entries go to "dev".
 */
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/sources/dependency_sources.h"
#include "ecosystems/python/sources/detail/declare.h"
#include "toml/toml.h"

namespace vossik {

std::vector<DeclaredDep> read_pipfile_dependencies(std::string_view text, std::string_view path,
                                                  DeclarationBudget& budget) {
    std::vector<DeclaredDep> out;
    if (!charge_declaration_text(budget, path, text.size())) return out;
    const toml::ParseResult parsed = toml::parse(text);
    if (!parsed.ok()) return out;
    const auto declare_keys = [&](std::string_view table_name, const char* group) {
        const toml::Value* table = parsed.document->find(table_name);
        // A missing table, or a key that is not a table, adds nothing.
        if (table == nullptr || !table->is_table()) return;
        for (const toml::Entry& entry : table->table) detail::declare(out, budget, entry.key, group, path);
    };
    declare_keys("packages", "project");
    declare_keys("dev-packages", "dev");
    return out;
}

}  // namespace vossik
