// Canonical JSON of a result tree: UTF-8, keys in declaration order, compact.
// Every field is always written (absent optionals as null), texts escape only
// the quote, the backslash and control bytes, and there is no whitespace, so
// one tree has exactly one text.
#pragma once

#include <string>
#include <string_view>

#include "model/records.h"

namespace vossik {

std::string scan_result_to_json(const ScanResult& result);

// Appends `text` as a JSON string.
void write_json_string(std::string_view text, std::string& out);

// Appends `record` as one JSON object: its fields in the order of its field
// list, each under the field's name. Instantiated for every record type.
template <ListsFields Record>
void write_record_json(const Record& record, std::string& out);

}  // namespace vossik
