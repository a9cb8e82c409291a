/*
 * Reads a pnpm-workspace.yaml text line by line into a Reader, which tracks whether the root
 * `packages:` key was seen and whether the following lines belong to its block list. Each line
 * first has its comment cut, using the quote-aware QuoteState, and is then trimmed of Unicode
 * white space. Block items and bracketed flow lists both go through parse_workspace_glob_scalar,
 * which decodes plain, single- and double-quoted scalars. finish must come last: it adds the
 * missing-key message and sorts and dedups the patterns.
 */
#include "ecosystems/node/workspace/pnpm_workspace.h"

#include <algorithm>

#include "base/lines.h"
#include "base/white_space.h"
#include "json/json.h"

namespace vossik {
namespace {

// The colon is part of the key, so the text after it, such as `[a, b]` in `packages:[a, b]`, is
// what read_packages_key receives.
constexpr std::string_view kPackagesKey = "packages:";

TextOrError glob_error(std::string message) { return TextOrError{{}, std::move(message)}; }

// Quote state shared by the comment cut and the flow-list split: a quote
// opens only outside the other kind, and a backslash inside double quotes
// protects the next character.
struct QuoteState {
    bool in_single = false;
    bool in_double = false;
    bool escaped = false;

    bool open() const { return in_single || in_double; }

    // A backslash escapes only inside double quotes, and a quote of one kind is plain text inside
    // the other, so in `'it"s'` the double quote neither opens nor closes anything.
    void step(char c) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\' && in_double) {
            escaped = true;
        } else if (c == '\'' && !in_double) {
            in_single = !in_single;
        } else if (c == '"' && !in_single) {
            in_double = !in_double;
        }
    }
};

// A `#` outside quotes starts the comment wherever it stands, even with no space before it: `-
// a#b` keeps `- a`, while `- "a#b"` is kept whole.
std::string_view cut_comment(std::string_view line) {
    QuoteState quotes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && !quotes.open()) return line.substr(0, i);
        quotes.step(line[i]);
    }
    return line;
}

// Line numbers start at 1 because read_line counts a line before handling it.
std::string numbered(std::size_t line, std::string_view message) {
    return "line " + std::to_string(line) + ": " + std::string(message);
}

class Reader {
public:
    // Messages stay in line order and the missing-key message comes after them; only the patterns
    // are sorted and deduplicated. file_ is moved out, so the Reader is done after this.
    PnpmWorkspaceFile finish() {
        if (!seen_packages_) file_.messages.emplace_back("missing root `packages` key");
        auto& patterns = file_.patterns;
        std::stable_sort(patterns.begin(), patterns.end());
        patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
        return std::move(file_);
    }

    // Indentation is judged on the comment-cut but untrimmed text. Blank lines and the document
    // markers are skipped without ending the block, and indented lines outside the block are
    // ignored.
    void read_line(std::string_view line) {
        ++line_number_;
        const std::string_view content = cut_comment(line);
        const std::string_view t = trim_unicode_white_space(content);
        if (t.empty() || t == "---" || t == "...") return;
        if (starts_with_unicode_white_space(content)) {
            if (!in_packages_) return;
            if (t.front() == '-') {
                read_item(t.substr(1));
            } else {
                // The block stays open after this message, so the list items that follow are still
                // read.
                file_.messages.push_back(numbered(line_number_, "expected a `- <workspace glob>` list item"));
            }
            return;
        }
        // A top-level `- x` also counts as an item, since YAML allows a list at the key's own
        // indent; a bare `-` yields an empty item and the "workspace glob is empty" message.
        if (in_packages_ && (t == "-" || t.starts_with("- "))) {
            read_item(t.substr(1));
            return;
        }
        if (t.starts_with(kPackagesKey)) {
            read_packages_key(trim_unicode_white_space(t.substr(kPackagesKey.size())));
            return;
        }
        // Any other top-level line, such as another key, ends the block.
        in_packages_ = false;
    }

private:
    // A bad item is reported and dropped, and the items after it are still read.
    void read_item(std::string_view text) {
        TextOrError glob = parse_workspace_glob_scalar(trim_unicode_white_space(text));
        if (glob.error) {
            file_.messages.push_back(numbered(line_number_, *glob.error));
        } else {
            file_.patterns.push_back(std::move(glob.text));
        }
    }

    // A duplicate key is reported, but its list is still read and adds to the patterns. Only an
    // empty rest opens a block list; `[]` counts as seen and adds nothing.
    void read_packages_key(std::string_view rest) {
        if (seen_packages_)
            file_.messages.push_back("duplicate `packages` key at line " + std::to_string(line_number_));
        seen_packages_ = true;
        in_packages_ = false;
        if (rest.empty()) {
            in_packages_ = true;
        } else if (rest == "[]") {
        } else if (rest.size() > 1 && rest.front() == '[' && rest.back() == ']') {
            read_flow_list(rest.substr(1, rest.size() - 2));
        } else {
            file_.messages.push_back(
                numbered(line_number_, "only a YAML list is supported after `packages:`"));
        }
    }

    // Items between the brackets, split at commas outside quotes. One bad
    // item discards the whole line.
    void read_flow_list(std::string_view inner) {
        // An all-blank inner text like `[ ]` gives no patterns and no message.
        if (trim_unicode_white_space(inner).empty()) return;
        std::vector<std::string> globs;
        QuoteState quotes;
        std::size_t piece_start = 0;
        // Each piece runs from piece_start to the comma, e.g. `a, 'b,c'` gives the pieces `a` and
        // `'b,c'`. Pieces are gathered locally, so an error leaves the patterns of this line
        // untouched.
        const auto take_piece = [&](std::size_t end) {
            TextOrError glob = parse_workspace_glob_scalar(
                trim_unicode_white_space(inner.substr(piece_start, end - piece_start)));
            if (glob.error) {
                file_.messages.push_back(numbered(line_number_, *glob.error));
                return false;
            }
            globs.push_back(std::move(glob.text));
            piece_start = end + 1;
            return true;
        };
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == ',' && !quotes.open()) {
                if (!take_piece(i)) return;
                continue;
            }
            quotes.step(inner[i]);
        }
        // An open quote at the end drops the whole line, including the pieces taken before it.
        if (quotes.open()) {
            file_.messages.push_back(numbered(line_number_, "unterminated quoted scalar"));
            return;
        }
        // The last piece has no comma after it. With `[a,]` this piece is empty, so the whole line
        // is dropped.
        if (!take_piece(inner.size())) return;
        for (auto& glob : globs) file_.patterns.push_back(std::move(glob));
    }

    PnpmWorkspaceFile file_;
    std::size_t line_number_ = 0;
    bool seen_packages_ = false;
    bool in_packages_ = false;
};

}  // namespace

PnpmWorkspaceFile parse_pnpm_workspace_yaml(std::string_view text) {
    Reader reader;
    for_each_line(text, [&](std::string_view line) {
        reader.read_line(line);
        return true;
    });
    return reader.finish();
}

TextOrError parse_workspace_glob_scalar(std::string_view text) {
    // Trailing commas are removed before the quote kind is chosen, so a block item `'a',` still
    // decodes as `a`.
    text = trim_unicode_white_space(text);
    while (text.ends_with(',')) text.remove_suffix(1);
    text = trim_unicode_white_space(text);
    if (text.empty()) return glob_error("workspace glob is empty");
    switch (text.front()) {
        case '"': {
            // Escapes are decoded by the JSON string-literal parser. A result that is empty after
            // decoding is refused like an empty plain scalar.
            json::StringLiteralResult literal = json::parse_string_literal(text);
            if (literal.error)
                return glob_error("invalid double-quoted workspace glob: " +
                                  json::error_text(*literal.error));
            if (literal.value.empty()) return glob_error("workspace glob is empty");
            return TextOrError{std::move(literal.value), std::nullopt};
        }
        // The text must end in a quote and must not be a lone `'`. Inside it, `''` collapses to
        // one quote: `'it''s'` gives `it's`.
        case '\'': {
            if (text.size() == 1 || text.back() != '\'')
                return glob_error("unterminated single-quoted workspace glob");
            const std::string_view inner = text.substr(1, text.size() - 2);
            std::string glob;
            for (std::size_t i = 0; i < inner.size(); ++i) {
                glob.push_back(inner[i]);
                if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
            }
            if (glob.empty()) return glob_error("workspace glob is empty");
            return TextOrError{std::move(glob), std::nullopt};
        }
        // Flow sequences and mappings as items are refused, not read.
        case '[':
        case '{':
            return glob_error("unsupported YAML workspace glob construct");
        default:
            // A plain scalar is taken as written, but any text holding a newline is refused.
            if (text.find('\n') != std::string_view::npos)
                return glob_error("unsupported YAML workspace glob construct");
            return TextOrError{std::string(text), std::nullopt};
    }
}

}  // namespace vossik
