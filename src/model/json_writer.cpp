/*
 * Serialises a result tree to compact JSON by walking each record's field list. write_record_json
 * emits one object per record and hands every member to the write_value overload chosen by its
 * type. Those overloads recurse through optionals, vectors and nested records down to strings,
 * numbers, booleans and vocabulary spellings. All output is appended to one caller-owned string,
 * and every kind of text passes through write_json_string, the single place where escaping
 * happens.
 */
#include "model/json_writer.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vossik {
namespace {

// Value writers, all declared before the templates that call them so the
// templates' lookup sees every overload.
void write_value(const std::string& text, std::string& out);
void write_value(const SharedText& text, std::string& out);
void write_value(std::uint32_t number, std::string& out);
void write_value(bool flag, std::string& out);
template <Vocabulary E>
void write_value(E value, std::string& out);
template <ListsFields Record>
void write_value(const Record& record, std::string& out);
template <typename T>
void write_value(const std::optional<T>& value, std::string& out);
template <typename T>
void write_value(const std::vector<T>& items, std::string& out);

void write_value(const std::string& text, std::string& out) { write_json_string(text, out); }
void write_value(const SharedText& text, std::string& out) { write_json_string(text.view(), out); }

// Writes the number as bare decimal, so 42 gives 42. to_chars adds no terminator, so end marks one
// past the last digit.
void write_value(std::uint32_t number, std::string& out) {
    char digits[10];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    (void)ec;  // ten digits always hold an unsigned 32-bit number
    out.append(digits, end);
}

void write_value(bool flag, std::string& out) { out += flag ? "true" : "false"; }

template <Vocabulary E>
void write_value(E value, std::string& out) {
    write_json_string(spelling(value), out);
}

template <ListsFields Record>
void write_value(const Record& record, std::string& out) {
    write_record_json(record, out);
}

template <typename T>
void write_value(const std::optional<T>& value, std::string& out) {
    if (value) {
        write_value(*value, out);
    } else {
        out += "null";
    }
}

template <typename T>
void write_value(const std::vector<T>& items, std::string& out) {
    out += '[';
    // A comma goes before every element but the first, so {1,2} gives [1,2] and an empty vector
    // gives [].
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ',';
        write_value(items[i], out);
    }
    out += ']';
}

constexpr char kHexDigits[] = "0123456789abcdef";

void append_escape(unsigned char byte, std::string& out) {
    switch (byte) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default:
            out += "\\u00";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
    }
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
    out += '"';
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Only bytes below 0x20, the quote and the backslash end a run. DEL and bytes from 0x80 up
        // are copied as they are, so UTF-8 sequences pass through unchanged.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        // Flushes the pending unescaped run in one append. For a"b the run "a" is copied, then \"
        // is added, and run_start moves past the quote so the final append copies b.
        out.append(text, run_start, i - run_start);
        append_escape(byte, out);
        run_start = i + 1;
    }
    out.append(text, run_start);
    out += '"';
}

template <ListsFields Record>
void write_record_json(const Record& record, std::string& out) {
    out += '{';
    bool first = true;
    // The fold calls this lambda once per field with no index, so first is what decides whether a
    // comma is needed.
    for_each_field<Record>([&](const auto& field) {
        if (!first) out += ',';
        first = false;
        // Field names are plain identifiers: never escaped.
        out += '"';
        out += field.name;
        out += "\":";
        write_value(record.*field.member, out);
    });
    out += '}';
}

std::string scan_result_to_json(const ScanResult& result) {
    std::string out;
    out.reserve(128);
    write_record_json(result, out);
    return out;
}

// The writer of each record type, for callers that write one record alone.
template void write_record_json(const Span&, std::string&);
template void write_record_json(const Diagnostic&, std::string&);
template void write_record_json(const Evidence&, std::string&);
template void write_record_json(const Technology&, std::string&);
template void write_record_json(const Entrypoint&, std::string&);
template void write_record_json(const VersionPin&, std::string&);
template void write_record_json(const PythonInfo&, std::string&);
template void write_record_json(const NodeInfo&, std::string&);
template void write_record_json(const SourceRef&, std::string&);
template void write_record_json(const BuildScript&, std::string&);
template void write_record_json(const DeclaredDep&, std::string&);
template void write_record_json(const ManifestRef&, std::string&);
template void write_record_json(const DependencySet&, std::string&);
template void write_record_json(const EnvVar&, std::string&);
template void write_record_json(const Application&, std::string&);
template void write_record_json(const FileRequest&, std::string&);
template void write_record_json(const Workspace&, std::string&);
// The template body exists only in this file, so another file's call for a record type links only
// if that type has a line here. These lines cover the same eighteen types as ResultRecords.
template void write_record_json(const ScanResult&, std::string&);

}  // namespace vossik
