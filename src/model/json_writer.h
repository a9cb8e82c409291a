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

// Each appends its record as one JSON object.
void write_record_json(const Span& span, std::string& out);
void write_record_json(const Diagnostic& diagnostic, std::string& out);
void write_record_json(const Evidence& evidence, std::string& out);
void write_record_json(const Technology& technology, std::string& out);
void write_record_json(const Entrypoint& entrypoint, std::string& out);
void write_record_json(const VersionPin& pin, std::string& out);
void write_record_json(const PythonInfo& info, std::string& out);
void write_record_json(const NodeInfo& info, std::string& out);
void write_record_json(const SourceRef& ref, std::string& out);
void write_record_json(const BuildScript& script, std::string& out);
void write_record_json(const DeclaredDep& dep, std::string& out);
void write_record_json(const ManifestRef& ref, std::string& out);
void write_record_json(const DependencySet& set, std::string& out);
void write_record_json(const EnvVar& var, std::string& out);
void write_record_json(const Application& application, std::string& out);
void write_record_json(const FileRequest& request, std::string& out);
void write_record_json(const Workspace& workspace, std::string& out);

}  // namespace vossik
