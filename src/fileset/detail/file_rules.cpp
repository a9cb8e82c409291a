/*
 * Holds the path and byte rules of the file set. They decide which base names count as manifests,
 * runtime metadata, ignore rules or sources, and classify_file_request maps a path to a request
 * reason with a fixed priority. There are also small helpers: path depth, the directory of a named
 * file, and the Git LFS pointer check. quote_for_message renders text as an escaped literal, so
 * that invisible or misleading characters show as escapes.
 */
#include "fileset/detail/file_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/utf8.h"

namespace vossik::fileset_detail {

namespace {

// The first line of a Git LFS pointer, without its line end.
constexpr std::string_view kLfsVersionLine = "version https://git-lfs.github.com/spec/v1";

// The extension is compared whole and case-sensitively, so "PY" or "py3" are not sources.
constexpr std::array<std::string_view, 10> kSourceExtensions{"py",  "pyw", "js",  "jsx", "ts",
                                                             "tsx", "mjs", "cjs", "mts", "cts"};
constexpr std::array<std::string_view, 6> kManifestNames{"Pipfile",        "setup.py",       "setup.cfg",
                                                         "package.json",   "pyproject.toml", "pnpm-workspace.yaml"};
constexpr std::array<std::string_view, 4> kRuntimeMetadataNames{".nvmrc", ".node-version", ".python-version",
                                                                ".tool-versions"};

// The priority values rise from 0 for ignore rules to 40 for script hints. How they are ordered in
// use is up to the request bookkeeping.
constexpr RequestClass kIgnoreRules{FileRequestReason::ignore_rules, 0};
constexpr RequestClass kApplicationManifest{FileRequestReason::application_manifest, 10};
constexpr RequestClass kRuntimeMetadata{FileRequestReason::runtime_metadata, 20};
constexpr RequestClass kApplicationConfiguration{FileRequestReason::application_configuration, 30};
constexpr RequestClass kScriptDiscoveryHint{FileRequestReason::script_discovery_hint, 40};

// A linear search for an exact match, which is enough for these short arrays.
template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// Matches "requirements.txt", "requirements-dev.txt" or "requirements_test.txt". The length check
// refuses "requirements" or ".txt" alone.
bool is_requirements_file_name(std::string_view name) {
    constexpr std::string_view head = "requirements";
    constexpr std::string_view tail = ".txt";
    return name.size() >= head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

// Characters written as an escape because they would not show, or would
// show misleadingly, in a message: controls, invisible format characters,
// line and paragraph separators, combining marks, private use and
// non-characters.
bool is_unprintable(char32_t cp) {
    // C0 controls, DEL and the C1 controls.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    if (cp == 0xAD || cp == 0x061C || cp == 0x180E || cp == 0xFEFF) return true;
    if (cp >= 0x0300 && cp <= 0x036F) return true;
    if (cp >= 0x0600 && cp <= 0x0605) return true;
    if (cp >= 0x200B && cp <= 0x200F) return true;
    if (cp >= 0x2028 && cp <= 0x202E) return true;
    if (cp >= 0x2060 && cp <= 0x206F) return true;
    if (cp >= 0xE000 && cp <= 0xF8FF) return true;
    if (cp >= 0xFE00 && cp <= 0xFE0F) return true;
    if (cp >= 0xFFF0 && cp <= 0xFFFB) return true;
    // Catches the last two code points of every plane, for example U+FFFE, U+FFFF and U+1FFFE.
    if ((cp & 0xFFFE) == 0xFFFE) return true;
    // Every code point from U+E0000 upward counts as unprintable.
    if (cp >= 0xE0000) return true;
    return false;
}

}  // namespace

// "a/b/c" has depth 2 and a top-level file has depth 0. A trailing slash would count as well.
std::uint64_t path_depth(std::string_view path) {
    return static_cast<std::uint64_t>(std::count(path.begin(), path.end(), '/'));
}

bool is_source_file(std::string_view path) {
    const auto dot = path.rfind('.');
    // With no dot, the whole path is compared, so a file named just "py" counts as a source. With
    // "a.b/py", the "extension" is "b/py" and nothing matches.
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    return one_of(extension, kSourceExtensions);
}

bool is_script_hint_name(std::string_view path) {
    const std::string_view name = base_name(path);
    // Any base name containing ".config.", for example "vite.config.ts", is a hint.
    return name == "manage.py" || name == "setup.py" || name.find(".config.") != std::string_view::npos;
}


RequestClass classify_file_request(std::string_view path) {
    const std::string_view name = base_name(path);
    // Manifest names are checked before sources, so "setup.py" is a manifest even though it ends
    // in ".py".
    if (one_of(name, kManifestNames)) return kApplicationManifest;
    if (name == ".gitignore") return kIgnoreRules;
    if (is_requirements_file_name(name)) return kApplicationManifest;
    // Needs a "/" before "requirements/", so "requirements/dev.txt" at the root is not caught
    // here. It falls through to the checks below.
    if (path.find("/requirements/") != std::string_view::npos && name.ends_with(".txt")) return kApplicationManifest;
    if (one_of(name, kRuntimeMetadataNames)) return kRuntimeMetadata;
    // A source goes to script discovery, and anything left over counts as configuration.
    if (is_source_file(path)) return kScriptDiscoveryHint;
    return kApplicationConfiguration;
}

bool dir_of_named_file(std::string_view path, std::string_view name, std::string_view& dir) {
    if (!is_named(path, name) || name.find('/') != std::string_view::npos) return false;
    // For "app/Pipfile" with name "Pipfile", this leaves "app/", and the slash is dropped next.
    // For a root-level "Pipfile", dir is empty.
    dir = path.substr(0, path.size() - name.size());
    if (!dir.empty()) dir.remove_suffix(1);
    return true;
}

std::string quote_for_message(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Each step decodes one character and reports its byte length. The loop advances by that
        // length, both for invalid bytes and for copied characters.
        const Utf8Step step = decode_utf8_step(text, i);
        const std::size_t length = step.length;
        if (!step.valid) {
            // Not UTF-8: shown as the replacement character.
            out += "\xEF\xBF\xBD";
            // Each invalid step becomes one U+FFFD, however many bytes it spans.
            i += length;
            continue;
        }
        const char32_t cp = step.code_point;
        switch (cp) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (is_unprintable(cp)) {
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
                    out += buffer;
                } else {
                    // Printable characters are copied as their original bytes, not re-encoded.
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out.push_back('"');
    return out;
}

}  // namespace vossik::fileset_detail

namespace vossik {

using namespace fileset_detail;

bool is_lfs_pointer(std::string_view bytes) {
    // Only the prefix is checked, so the bytes after the version text are not looked at.
    return bytes.starts_with(kLfsVersionLine);
}

}  // namespace vossik
