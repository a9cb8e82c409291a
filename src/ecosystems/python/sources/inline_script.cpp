#include <optional>
#include <string>
#include <string_view>

#include "ecosystems/node/workspace/text.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "ecosystems/python/sources/detail/declare.h"
#include "toml/toml.h"

namespace vossik {
namespace {

// The TOML text of the first "# /// script" block with its comment marks
// removed, or nothing when there is no block or a line inside it is no
// comment. A block still open at the end of the text counts as it stands.
std::optional<std::string> script_block_text(std::string_view text) {
    std::string block;
    bool inside = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const bool last = end == text.size();
        start = end + 1;
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = trim_unicode_white_space(line);
        if (!inside) {
            inside = trimmed == "# /// script";
        } else if (trimmed == "# ///") {
            return block;
        } else if (!trimmed.starts_with('#')) {
            return std::nullopt;
        } else {
            std::string_view content = trimmed.data() == line.data() ? line : line.substr(trimmed.data() - line.data());
            content.remove_prefix(1);
            if (content.starts_with(' ')) content.remove_prefix(1);
            block.append(content);
            block.push_back('\n');
        }
        if (last) break;
    }
    if (!inside) return std::nullopt;
    return block;
}

}  // namespace

InlineScriptMetadata parse_inline_script_metadata(std::string_view text, std::string_view path) {
    InlineScriptMetadata metadata;
    const std::optional<std::string> block = script_block_text(text);
    if (!block) return metadata;
    const toml::ParseResult parsed = toml::parse(*block);
    if (!parsed.ok()) return metadata;
    if (const toml::Value* deps = parsed.document->find("dependencies"); deps != nullptr && deps->is_array())
        for (const toml::Value& element : deps->array)
            if (element.kind == toml::Kind::string) detail::declare(metadata.declared, element.text, "project", path);
    if (const toml::Value* requires_python = parsed.document->find("requires-python");
        requires_python != nullptr && requires_python->kind == toml::Kind::string)
        metadata.requires_python = requires_python->text;
    return metadata;
}

}  // namespace vossik
