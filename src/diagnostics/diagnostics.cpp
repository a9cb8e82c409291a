#include "diagnostics/diagnostics.h"

namespace vossik {

const DiagnosticSpec* find_diagnostic_spec(std::string_view) { return nullptr; }

std::string fill_diagnostic_template(std::string_view message_template,
                                     const std::vector<std::string_view>&) {
    return std::string(message_template);
}

Diagnostic make_diagnostic(std::string_view code, std::string_view severity, std::string message,
                           std::optional<std::string> path, std::optional<Span> span) {
    return Diagnostic{std::string(code), std::string(severity), std::move(message),
                      std::move(path), span};
}

Diagnostic make_literal_diagnostic(std::string_view code, std::string_view severity,
                                   std::string_view message, std::optional<std::string> path,
                                   std::optional<Span> span) {
    return make_diagnostic(code, severity, std::string(message), std::move(path), span);
}

Diagnostic multiple_primary_technologies_diagnostic(std::string_view path,
                                                    const std::vector<std::string>&) {
    return make_diagnostic(kVX101.code, kVX101.severity, {}, std::string(path));
}
Diagnostic dependency_without_app_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX103.code, kVX103.severity, {}, std::string(path));
}
Diagnostic entrypoint_not_discoverable_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX111.code, kVX111.severity, {}, std::string(path));
}
Diagnostic factory_only_entrypoint_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX112.code, kVX112.severity, {}, std::string(path));
}
Diagnostic python_syntax_error_diagnostic(std::string_view path, std::string_view,
                                          const Span& span) {
    return make_diagnostic(kVX200.code, kVX200.severity, {}, std::string(path), span);
}
Diagnostic node_metadata_unparsable_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX203.code, kVX203.severity, {}, std::string(path));
}
Diagnostic dependency_off_install_path_diagnostic(std::string_view path, std::string_view,
                                                  std::string_view) {
    return make_diagnostic(kVX301.code, kVX301.severity, {}, std::string(path));
}
Diagnostic no_installable_source_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX307.code, kVX307.severity, {}, std::string(path));
}
Diagnostic ambiguous_node_package_manager_diagnostic(std::string_view path,
                                                     const std::vector<std::string>&) {
    return make_diagnostic(kVX308.code, kVX308.severity, {}, std::string(path));
}
Diagnostic workspace_member_missing_pyproject_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX400.code, kVX400.severity, {}, std::string(path));
}
Diagnostic workspace_glob_unmatched_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX402.code, kVX402.severity, {}, std::string(path));
}
Diagnostic entrypoint_not_app_object_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX505.code, kVX505.severity, {}, std::string(path));
}
Diagnostic scan_root_unavailable_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX800.code, kVX800.severity, {}, std::string(path));
}
Diagnostic entry_omitted_diagnostic(std::string_view path, std::string_view) {
    return make_diagnostic(kVX801.code, kVX801.severity, {}, std::string(path));
}

bool diagnostic_order_less(const Diagnostic&, const Diagnostic&) { return false; }

void dedup_diagnostics(std::vector<Diagnostic>&) {}

}  // namespace vossik
