// Re-encodes a parsed document as compact JSON, objects in stored order and
// numbers as their literal text, so tests can compare what was read.
#pragma once

#include <cstdio>
#include <string>

#include "json/json.h"

namespace vossik::json::testing {

inline void append_canonical_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Numbers are written from their stored literal text, so "1.0" and "1e0" stay distinct. Arrays and
// objects recurse through children(), write keys only for objects, and put commas between members
// but never after the last.
inline void append_canonical(std::string& out, const Document& document, const Value& value) {
    switch (value.kind) {
        case Kind::null: out += "null"; return;
        case Kind::boolean: out += value.flag ? "true" : "false"; return;
        case Kind::number: out += value.text; return;
        case Kind::string: append_canonical_string(out, value.text); return;
        case Kind::array:
        case Kind::object: {
            const bool object = value.kind == Kind::object;
            out.push_back(object ? '{' : '[');
            bool first = true;
            for (const auto& member : children(document, value)) {
                if (!first) out.push_back(',');
                first = false;
                if (object) {
                    append_canonical_string(out, member.key);
                    out.push_back(':');
                }
                append_canonical(out, document, member.value);
            }
            out.push_back(object ? '}' : ']');
            return;
        }
    }
}

// Starts from document.root. The output contains no whitespace outside strings.
inline std::string canonical(const Document& document) {
    std::string out;
    append_canonical(out, document, document.root);
    return out;
}

}  // namespace vossik::json::testing
