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
void write_value(std::uint32_t number, std::string& out);
void write_value(bool flag, std::string& out);
template <typename Record>
void write_value(const Record& record, std::string& out);
template <typename T>
void write_value(const std::optional<T>& value, std::string& out);
template <typename T>
void write_value(const std::vector<T>& items, std::string& out);

void write_value(const std::string& text, std::string& out) { write_json_string(text, out); }

void write_value(std::uint32_t number, std::string& out) {
    char digits[10];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    (void)ec;  // ten digits always hold an unsigned 32-bit number
    out.append(digits, end);
}

void write_value(bool flag, std::string& out) { out += flag ? "true" : "false"; }

template <typename Record>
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
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ',';
        write_value(items[i], out);
    }
    out += ']';
}

// Writes one object: "{", then `key:value` pairs separated by ",", then "}"
// when it goes out of scope.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    ~ObjectWriter() { out_ += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    template <typename T>
    ObjectWriter& field(std::string_view key, const T& value) {
        if (!first_) out_ += ',';
        first_ = false;
        // Keys are the records' field names: plain identifiers, never escaped.
        out_ += '"';
        out_ += key;
        out_ += "\":";
        write_value(value, out_);
        return *this;
    }

private:
    std::string& out_;
    bool first_ = true;
};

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
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, run_start, i - run_start);
        append_escape(byte, out);
        run_start = i + 1;
    }
    out.append(text, run_start);
    out += '"';
}

void write_record_json(const Span& s, std::string& out) {
    ObjectWriter(out)
        .field("start_line", s.start_line)
        .field("start_col", s.start_col)
        .field("end_line", s.end_line)
        .field("end_col", s.end_col);
}

void write_record_json(const Diagnostic& d, std::string& out) {
    ObjectWriter(out)
        .field("code", d.code)
        .field("severity", d.severity)
        .field("message", d.message)
        .field("path", d.path)
        .field("span", d.span);
}

void write_record_json(const Evidence& e, std::string& out) {
    ObjectWriter(out)
        .field("kind", e.kind)
        .field("path", e.path)
        .field("span", e.span)
        .field("detail", e.detail);
}

void write_record_json(const Technology& t, std::string& out) {
    ObjectWriter(out)
        .field("name", t.name)
        .field("kind", t.kind)
        .field("role", t.role)
        .field("confidence", t.confidence)
        .field("evidence", t.evidence);
}

void write_record_json(const Entrypoint& e, std::string& out) {
    ObjectWriter(out)
        .field("kind", e.kind)
        .field("module", e.module)
        .field("attribute", e.attribute)
        .field("is_factory", e.is_factory)
        .field("import_root", e.import_root)
        .field("source", e.source)
        .field("as_string", e.as_string);
}

void write_record_json(const VersionPin& p, std::string& out) {
    ObjectWriter(out).field("source", p.source).field("value", p.value);
}

void write_record_json(const PythonInfo& i, std::string& out) {
    ObjectWriter(out)
        .field("requires_python", i.requires_python)
        .field("version_pins", i.version_pins);
}

void write_record_json(const NodeInfo& i, std::string& out) {
    ObjectWriter(out)
        .field("requires_node", i.requires_node)
        .field("version_pins", i.version_pins);
}

void write_record_json(const SourceRef& r, std::string& out) {
    ObjectWriter(out).field("path", r.path).field("span", r.span);
}

void write_record_json(const BuildScript& s, std::string& out) {
    ObjectWriter(out)
        .field("name", s.name)
        .field("command", s.command)
        .field("package_manager", s.package_manager)
        .field("package_manager_version", s.package_manager_version)
        .field("argv", s.argv)
        .field("source", s.source);
}

void write_record_json(const DeclaredDep& d, std::string& out) {
    ObjectWriter(out)
        .field("name", d.name)
        .field("raw", d.raw)
        .field("specifier", d.specifier)
        .field("extras", d.extras)
        .field("markers", d.markers)
        .field("group", d.group)
        .field("source", d.source);
}

void write_record_json(const ManifestRef& r, std::string& out) {
    ObjectWriter(out).field("path", r.path).field("kind", r.kind);
}

void write_record_json(const DependencySet& s, std::string& out) {
    ObjectWriter(out)
        .field("ecosystem", s.ecosystem)
        .field("package_manager", s.package_manager)
        .field("package_manager_version", s.package_manager_version)
        .field("manifests", s.manifests)
        .field("declared", s.declared);
}

void write_record_json(const EnvVar& v, std::string& out) {
    ObjectWriter(out)
        .field("names", v.names)
        .field("required", v.required)
        .field("case_sensitive", v.case_sensitive)
        .field("value_kind", v.value_kind)
        .field("has_default", v.has_default)
        .field("default_is_computed", v.default_is_computed)
        .field("source", v.source)
        .field("origin_path", v.origin_path)
        .field("origin_span", v.origin_span)
        .field("origin_symbol", v.origin_symbol)
        .field("confidence", v.confidence);
}

void write_record_json(const Application& a, std::string& out) {
    ObjectWriter(out)
        .field("application_dir", a.application_dir)
        .field("name", a.name)
        .field("technologies", a.technologies)
        .field("entrypoint", a.entrypoint)
        .field("dependencies", a.dependencies)
        .field("build_scripts", a.build_scripts)
        .field("env_vars", a.env_vars)
        .field("python", a.python)
        .field("node", a.node)
        .field("evidence", a.evidence)
        .field("diagnostics", a.diagnostics);
}

void write_record_json(const FileRequest& r, std::string& out) {
    ObjectWriter(out).field("path", r.path).field("reason", r.reason).field("priority", r.priority);
}

void write_record_json(const Workspace& w, std::string& out) {
    ObjectWriter(out)
        .field("kind", w.kind)
        .field("path", w.path)
        .field("virtual_root", w.virtual_root)
        .field("members", w.members);
}

std::string scan_result_to_json(const ScanResult& r) {
    std::string out;
    out.reserve(128);
    ObjectWriter(out)
        .field("schema_version", r.schema_version)
        .field("root", r.root)
        .field("upload_root", r.upload_root)
        .field("scan_origin", r.scan_origin)
        .field("status", r.status)
        .field("completeness", r.completeness)
        .field("file_requests", r.file_requests)
        .field("workspace", r.workspace)
        .field("applications", r.applications)
        .field("diagnostics", r.diagnostics);
    return out;
}

}  // namespace vossik
