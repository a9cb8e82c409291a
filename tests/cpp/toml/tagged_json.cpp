/*
 * Turns a TOML value tree into tagged JSON text, reads such text back into a small Json tree, and
 * compares an expected tree with an actual one. JsonReader is a recursive reader over a
 * string_view with a shared cursor. It accepts only strings, arrays and objects, because tagged
 * JSON keeps every scalar as a string. It sorts each object's members by key, so that is_scalar
 * and same_tagged can look at members by position. write_tagged recurses through tables and arrays
 * and wraps each scalar as a two-key object. same_tagged recurses through both trees at once and
 * builds a path-prefixed reason at the first mismatch.
 */
#include "tagged_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace vossik::toml::testing {
namespace {

// s is the whole input and i the cursor into it. Each method moves i past what it consumed. Each
// returns false on malformed or truncated input, leaving i wherever it stopped.
struct JsonReader {
    std::string_view s;
    std::size_t i = 0;

    // Skips only the four JSON whitespace characters. It never fails, and it stops at the end of
    // input.
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    // Reads exactly four hex digits into cp, most significant first: "00e9" gives 0xE9. It fails
    // if fewer than four characters remain or if one of them is not a hex digit.
    bool hex4(unsigned& cp) {
        // Checking the length first lets the loop index s[i++] with no further bounds test.
        if (i + 4 > s.size()) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[i++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    // Expects the cursor on the opening quote and appends the decoded text to out without clearing
    // it. Bytes other than a backslash are copied unchanged. On success the closing quote has been
    // consumed.
    bool string(std::string& out) {
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (s[i] != '\\') {
                out += s[i++];
                continue;
            }
            // A backslash as the last byte of input leaves the string unterminated.
            if (++i >= s.size()) return false;
            const char e = s[i++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '/': out += '/'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && s.substr(i, 2) == "\\u") {
                        i += 2;
                        unsigned low;
                        if (!hex4(low)) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                // Only the eight escapes above are accepted; any other escape letter fails.
                default: return false;
            }
        }
        // The loop also ends at the end of input, and then there was no closing quote.
        if (i >= s.size()) return false;
        ++i;
        return true;
    }
    // Skips leading whitespace, then reads either a string or an array or object, recursing for
    // each element. Numbers, true, false and null are rejected. out should arrive
    // default-constructed, because string() appends to out.text and containers append to items or
    // members.
    bool value(Json& out) {
        ws();
        if (i >= s.size()) return false;
        if (s[i] == '"') {
            out.kind = Json::Kind::string;
            return string(out.text);
        }
        const char open = s[i];
        if (open != '[' && open != '{') return false;
        ++i;
        out.kind = open == '[' ? Json::Kind::array : Json::Kind::object;
        const char close = open == '[' ? ']' : '}';
        ws();
        // An empty container returns at once, with nothing to sort.
        if (i < s.size() && s[i] == close) {
            ++i;
            return true;
        }
        // Each pass reads one element, then needs either a comma or the closing bracket. A
        // trailing comma fails, because the next pass needs a value or key.
        for (;;) {
            if (out.kind == Json::Kind::array) {
                // The element is built in place at the back of items, so the recursive call fills
                // it directly.
                out.items.emplace_back();
                if (!value(out.items.back())) return false;
            } else {
                ws();
                std::string key;
                if (!string(key)) return false;
                ws();
                // The colon is consumed even when it matches, which is why i++ sits inside the
                // test.
                if (i >= s.size() || s[i++] != ':') return false;
                Json v;
                if (!value(v)) return false;
                out.members.emplace_back(std::move(key), std::move(v));
            }
            ws();
            if (i >= s.size()) return false;
            if (s[i] == ',') {
                ++i;
                continue;
            }
            if (s[i++] != close) return false;
            break;
        }
        // Sorting by key lets same_tagged compare objects member by member and puts "type" before
        // "value" for is_scalar. For arrays, members is empty and this does nothing. Duplicate
        // keys are both kept.
        std::sort(out.members.begin(), out.members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return true;
    }
};

void write_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // The cast to unsigned char keeps bytes from 0x80 up from turning negative and passing the
        // below-0x20 test.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Gives the tag for each scalar kind; any other kind gives "?". write_tagged never calls it for a
// table or an array.
const char* type_name(Kind kind) {
    switch (kind) {
        case Kind::string: return "string";
        case Kind::integer: return "integer";
        case Kind::floating: return "float";
        case Kind::boolean: return "bool";
        case Kind::offset_date_time: return "datetime";
        case Kind::local_date_time: return "datetime-local";
        case Kind::local_date: return "date-local";
        case Kind::local_time: return "time-local";
        default: return "?";
    }
}

// Tables become objects in the order of v.table, with no sorting here, since parse_json sorts on
// reading. Arrays become JSON arrays. Every other value becomes {"type":T,"value":"text"}, and the
// value is always a JSON string, even for numbers and booleans.
void write_tagged(std::string& out, const Value& v) {
    if (v.kind == Kind::table) {
        out += '{';
        bool first = true;
        for (const Entry& e : v.table) {
            if (!first) out += ',';
            first = false;
            write_string(out, e.key);
            out += ':';
            write_tagged(out, e.value);
        }
        out += '}';
        return;
    }
    if (v.kind == Kind::array) {
        out += '[';
        for (std::size_t k = 0; k < v.array.size(); ++k) {
            if (k) out += ',';
            write_tagged(out, v.array[k]);
        }
        out += ']';
        return;
    }
    std::string text;
    switch (v.kind) {
        case Kind::integer: text = integer_text(v.integer); break;
        case Kind::boolean: text = v.boolean ? "true" : "false"; break;
        case Kind::floating: {
            // NaN is written as "nan" whatever its sign bit. Infinities are written as "inf" or
            // "-inf".
            if (std::isnan(v.floating)) {
                text = "nan";
            } else if (std::isinf(v.floating)) {
                text = v.floating < 0 ? "-inf" : "inf";
            } else {
                char buf[64];
                // to_chars with no format gives the shortest text that reads back to the same
                // double: 0.1 gives "0.1", and 1e300 gives "1e+300".
                const auto r = std::to_chars(buf, buf + sizeof buf, v.floating);
                text.assign(buf, r.ptr);
            }
            break;
        }
        // Strings and every date or time kind carry their text in v.text, which is written as it
        // stands.
        default: text = v.text;
    }
    out += "{\"type\":\"";
    out += type_name(v.kind);
    out += "\",\"value\":";
    write_string(out, text);
    out += '}';
}

// An object counts as a tagged scalar when it has exactly the keys "type" and "value". Members are
// sorted, so "type" comes first. A TOML table holding just those two keys is also taken for a
// scalar.
bool is_scalar(const Json& j) {
    return j.kind == Json::Kind::object && j.members.size() == 2 && j.members[0].first == "type" &&
           j.members[1].first == "value";
}

// Upper-case separators, "Z" for a zero offset written either way, seconds
// always present, the fraction cut to `digits` digits with trailing zeros
// dropped.
std::string normal_date_time(std::string text, int digits) {
    // Lowercase t and z become uppercase by subtracting 32, the ASCII case distance.
    for (char& c : text) {
        if (c == 't' || c == 'z') c = static_cast<char>(c - 32);
    }
    // A space after the ten-character date is the other allowed separator. Replacing it with T
    // makes both spellings compare equal.
    if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
    // +00:00 and -00:00 both become Z, so all three ways of writing a zero offset compare equal.
    if (text.ends_with("+00:00") || text.ends_with("-00:00")) text.replace(text.size() - 6, 6, "Z");
    const std::size_t t = text.find('T');
    // With no T, the text is a time alone when its third character is a colon, and the time then
    // starts at 0. Otherwise it is a date alone, and time_start equal to the size means there is
    // no time part to touch.
    const std::size_t time_start = t == std::string::npos ? (text.size() > 5 && text[2] == ':' ? 0 : text.size()) : t + 1;
    if (time_start < text.size()) {
        // With the T at index 10, time_start is 11 and end is 16, just after HH:MM.
        std::size_t end = time_start + 5;  // HH:MM
        // No colon after HH:MM means the seconds are missing: "07:32Z" becomes "07:32:00Z".
        if (end >= text.size() || text[end] != ':') {
            text.insert(end, ":00");
        }
        // end now points just past the seconds, where a fraction would start.
        end += 3;
        if (end < text.size() && text[end] == '.') {
            std::size_t f = end + 1;
            while (f < text.size() && text[f] >= '0' && text[f] <= '9') ++f;
            std::string fraction = text.substr(end + 1, f - end - 1);
            // The fraction is cut, not rounded. With digits 3, ".123999" becomes ".123". Trailing
            // zeros are then dropped, so ".120" becomes ".12", and ".000" loses its dot as well.
            if (static_cast<int>(fraction.size()) > digits) fraction.resize(static_cast<std::size_t>(digits));
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            text.replace(end, f - end, fraction.empty() ? "" : "." + fraction);
        }
    }
    return text;
}

// Both arguments must already pass is_scalar, because members[0] and members[1] are read without
// checks. The type tags are compared first, as text; the values are then compared in the way that
// tag needs.
bool same_scalar(const Json& e, const Json& a, int digits, std::string& why) {
    const std::string& type = e.members[0].second.text;
    const std::string& ev = e.members[1].second.text;
    const std::string& av = a.members[1].second.text;
    if (type != a.members[0].second.text) {
        why = "type " + a.members[0].second.text + ", expected " + type;
        return false;
    }
    bool same;
    if (type == "float") {
        // Floats are compared as numbers, so "1e2" and "100" match, and any NaN matches any NaN.
        // strtod is given no end pointer, so text after the number is not checked.
        const double x = std::strtod(ev.c_str(), nullptr);
        const double y = std::strtod(av.c_str(), nullptr);
        // == also makes 0.0 and -0.0 equal.
        same = (std::isnan(x) && std::isnan(y)) || x == y;
    } else if (type.starts_with("date") || type.starts_with("time")) {
        same = normal_date_time(ev, digits) == normal_date_time(av, digits);
    } else {
        // Strings, integers and booleans must match exactly as text.
        same = ev == av;
    }
    if (!same) why = "value " + av + ", expected " + ev;
    return same;
}

}  // namespace

// The whole text must be one value with only whitespace around it. Text left after that value
// gives nullopt.
std::optional<Json> parse_json(std::string_view text) {
    JsonReader reader{text};
    Json out;
    if (!reader.value(out)) return std::nullopt;
    reader.ws();
    if (reader.i != text.size()) return std::nullopt;
    return out;
}

std::string to_tagged_json(const Value& value) {
    std::string out;
    write_tagged(out, value);
    return out;
}

// When either side is a scalar, both must be. The reason is built from the innermost mismatch
// outward. Say a scalar sets "value X, expected Y": element 2 of an array turns it into "[2] value
// X, expected Y", and key a above that turns it into "a.[2] value X, expected Y".
bool same_tagged(const Json& expected, const Json& actual, int fraction_digits, std::string& why) {
    if (is_scalar(expected) || is_scalar(actual)) {
        if (!is_scalar(expected) || !is_scalar(actual)) {
            why = "scalar against container";
            return false;
        }
        return same_scalar(expected, actual, fraction_digits, why);
    }
    // Here both sides are arrays, objects or plain strings, and their kinds must match.
    if (expected.kind != actual.kind) {
        why = "container kinds differ";
        return false;
    }
    if (expected.kind == Json::Kind::array) {
        if (expected.items.size() != actual.items.size()) {
            why = "array length " + std::to_string(actual.items.size()) + ", expected " +
                  std::to_string(expected.items.size());
            return false;
        }
        for (std::size_t k = 0; k < expected.items.size(); ++k) {
            if (!same_tagged(expected.items[k], actual.items[k], fraction_digits, why)) {
                why = "[" + std::to_string(k) + "] " + why;
                return false;
            }
        }
        return true;
    }
    // A size mismatch is reported before any key, so "table size" takes precedence over a
    // differing key.
    if (expected.members.size() != actual.members.size()) {
        why = "table size " + std::to_string(actual.members.size()) + ", expected " +
              std::to_string(expected.members.size());
        return false;
    }
    // Both member lists are sorted, so comparing by position compares key by key. The first key
    // that differs is reported.
    for (std::size_t k = 0; k < expected.members.size(); ++k) {
        if (expected.members[k].first != actual.members[k].first) {
            why = "key " + actual.members[k].first + ", expected " + expected.members[k].first;
            return false;
        }
        if (!same_tagged(expected.members[k].second, actual.members[k].second, fraction_digits, why)) {
            why = expected.members[k].first + "." + why;
            return false;
        }
    }
    return true;
}

}  // namespace vossik::toml::testing
