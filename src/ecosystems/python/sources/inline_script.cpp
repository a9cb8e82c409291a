/*
 * Pulls the inline metadata block out of a Python script and turns it into declarations.
 * script_block_text scans lines with a small state machine and returns the block's TOML with the
 * comment marks stripped. parse_inline_script_metadata then charges that text to the budget,
 * parses it, declares each string in "dependencies" under "project", and keeps a string
 * "requires-python". has_inline_script_marker only looks for the opening line.
 */
#include <optional>
#include <string>
#include <string_view>

#include "base/lines.h"
#include "base/white_space.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "ecosystems/python/sources/detail/declare.h"
#include "toml/toml.h"

namespace vossik {
namespace {

constexpr std::string_view kOpeningMarker = "# /// script";

// The TOML text of the first "# /// script" block with its comment marks
// removed, or nothing when there is no block or a line inside it is no
// comment. A block still open at the end of the text counts as it stands.
std::optional<std::string> script_block_text(std::string_view text) {
    std::string block;
    // void_ marks a block broken by a line that is not a comment. Such a block is dropped whole,
    // not cut short.
    enum class State { before, inside, closed, void_ } state = State::before;
    for_each_line(text, [&](std::string_view line) {
        const std::string_view trimmed = trim_unicode_white_space(line);
        if (state == State::before) {
            // Only a line equal to the marker after trimming opens a block, so "#/// script" does
            // not.
            if (trimmed == kOpeningMarker) state = State::inside;
        } else if (trimmed == "# ///") {
            state = State::closed;
        } else if (!trimmed.starts_with('#')) {
            state = State::void_;
        } else {
            // Drops the leading blanks and the "#", then at most one space, so "#   x = 1" keeps "
            // x = 1" and its indentation.
            std::string_view content = trim_leading_unicode_white_space(line).substr(1);
            if (content.starts_with(' ')) content.remove_prefix(1);
            block.append(content);
            block.push_back('\n');
        }
        // Returning false stops for_each_line, so scanning ends at the closing line or at the
        // first line that is not a comment.
        return state == State::before || state == State::inside;
    });
    // An unclosed block is still "inside" here and returns what was gathered.
    if (state == State::before || state == State::void_) return std::nullopt;
    return block;
}

}  // namespace

bool has_inline_script_marker(std::string_view text) {
    bool found = false;
    for_each_line(text, [&](std::string_view line) {
        // The flag is overwritten on each line, but the walk stops on the first match, so a true
        // value is never lost.
        found = trim_unicode_white_space(line) == kOpeningMarker;
        return !found;
    });
    return found;
}

InlineScriptMetadata parse_inline_script_metadata(std::string_view text, std::string_view path,
                                                  DeclarationBudget& budget) {
    InlineScriptMetadata metadata;
    const std::optional<std::string> block = script_block_text(text);
    // The block is charged before it is parsed, so a refused block costs no parse and yields empty
    // metadata.
    if (!block || !charge_declaration_text(budget, path, block->size())) return metadata;
    const toml::ParseResult parsed = toml::parse(*block);
    if (!parsed.ok()) return metadata;
    // Elements of "dependencies" that are not strings are skipped.
    if (const toml::Value* deps = parsed.document->find("dependencies"); deps != nullptr && deps->is_array())
        for (const toml::Value& element : deps->array)
            if (element.kind == toml::Kind::string) detail::declare(metadata.declared, budget, element.text, "project", path);
    if (const toml::Value* requires_python = parsed.document->find("requires-python");
        requires_python != nullptr && requires_python->kind == toml::Kind::string)
        metadata.requires_python = requires_python->text;
    return metadata;
}

}  // namespace vossik
