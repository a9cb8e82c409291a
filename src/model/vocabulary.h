// The closed vocabularies of the result model. Inside the system each is an
// enum; callers only ever see its spelling, a fixed lower-case text. Each
// vocabulary lists its spellings once, beside its enum and in the enum's
// order, and `spelling` is the one way from a value to its text: the JSON
// writer and the Python getters both go through it.
//
// Enumerators are declared in the bytewise order of their spellings (checked
// at compile time below), so comparing or sorting by the enum gives exactly
// the order of the texts that callers see. That order is the text's, not a
// rank: Confidence::high sorts before Confidence::low.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vossik {

// An enum with a spelling table, found by `spellings(E{})`.
template <class E>
concept Vocabulary = std::is_enum_v<E> && requires(E value) {
    { spellings(value)[0] } -> std::convertible_to<std::string_view>;
};

template <Vocabulary E>
constexpr std::string_view spelling(E value) {
    return spellings(E{})[static_cast<std::size_t>(value)];
}

// The value spelled exactly `text`, or nothing.
template <Vocabulary E>
constexpr std::optional<E> parse_spelling(std::string_view text) {
    const auto table = spellings(E{});
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <Vocabulary E>
constexpr bool spelled_in_order() {
    const auto table = spellings(E{});
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (!(table[i - 1] < table[i])) return false;
    }
    return true;
}

enum class ScanStatus : std::uint8_t { complete, needs_files };
constexpr auto spellings(ScanStatus) { return std::to_array<std::string_view>({"complete", "needs_files"}); }

enum class Completeness : std::uint8_t { complete, partial };
constexpr auto spellings(Completeness) { return std::to_array<std::string_view>({"complete", "partial"}); }

enum class Severity : std::uint8_t { error, info, warning };
constexpr auto spellings(Severity) { return std::to_array<std::string_view>({"error", "info", "warning"}); }

enum class TechnologyKind : std::uint8_t { build_tool, framework, integration, language, ui_framework };
constexpr auto spellings(TechnologyKind) {
    return std::to_array<std::string_view>({"build-tool", "framework", "integration", "language", "ui-framework"});
}

enum class TechnologyRole : std::uint8_t { primary, supporting };
constexpr auto spellings(TechnologyRole) { return std::to_array<std::string_view>({"primary", "supporting"}); }

enum class Confidence : std::uint8_t { high, low, medium };
constexpr auto spellings(Confidence) { return std::to_array<std::string_view>({"high", "low", "medium"}); }

enum class EvidenceKind : std::uint8_t {
    app_instance,
    build_script,
    config_entrypoint,
    dependency_declared,
    factory_function,
    filename_convention,
    marker_file,
    runner_up_candidate,
};
constexpr auto spellings(EvidenceKind) {
    return std::to_array<std::string_view>({"app-instance", "build-script", "config-entrypoint",
                                            "dependency-declared", "factory-function", "filename-convention",
                                            "marker-file", "runner-up-candidate"});
}

enum class EntrypointKind : std::uint8_t { asgi };
constexpr auto spellings(EntrypointKind) { return std::to_array<std::string_view>({"asgi"}); }

enum class EntrypointSource : std::uint8_t { hint, inferred, tool_fastapi };
constexpr auto spellings(EntrypointSource) {
    return std::to_array<std::string_view>({"hint", "inferred", "tool-fastapi"});
}

enum class Ecosystem : std::uint8_t { node, python };
constexpr auto spellings(Ecosystem) { return std::to_array<std::string_view>({"node", "python"}); }

// The package managers of both ecosystems: bun, npm, pnpm and yarn for Node;
// pdm, pip, pipenv, poetry and uv for Python.
enum class PackageManager : std::uint8_t { bun, npm, pdm, pip, pipenv, pnpm, poetry, uv, yarn };
constexpr auto spellings(PackageManager) {
    return std::to_array<std::string_view>({"bun", "npm", "pdm", "pip", "pipenv", "pnpm", "poetry", "uv", "yarn"});
}

enum class ManifestKind : std::uint8_t {
    inline_script,
    package_json,
    pipfile,
    pyproject,
    requirements,
    setup_cfg,
    setup_py,
};
constexpr auto spellings(ManifestKind) {
    return std::to_array<std::string_view>(
        {"inline-script", "package-json", "pipfile", "pyproject", "requirements", "setup-cfg", "setup-py"});
}

// Each reason has its own priority (see fileset); the enum order is the
// spelling's, not the priority's.
enum class FileRequestReason : std::uint8_t {
    application_configuration,
    application_manifest,
    ignore_rules,
    runtime_metadata,
    script_discovery_hint,
};
constexpr auto spellings(FileRequestReason) {
    return std::to_array<std::string_view>({"application configuration", "application manifest", "ignore rules",
                                            "runtime metadata", "script discovery hint"});
}

// "uv", "mixed" (a uv and a Node workspace at one root), a Node workspace's
// package manager, or "node" when it has none.
enum class WorkspaceKind : std::uint8_t { bun, mixed, node, npm, pnpm, uv, yarn };
constexpr auto spellings(WorkspaceKind) {
    return std::to_array<std::string_view>({"bun", "mixed", "node", "npm", "pnpm", "uv", "yarn"});
}

static_assert(spelled_in_order<ScanStatus>() && spelled_in_order<Completeness>() && spelled_in_order<Severity>() &&
              spelled_in_order<TechnologyKind>() && spelled_in_order<TechnologyRole>() &&
              spelled_in_order<Confidence>() && spelled_in_order<EvidenceKind>() &&
              spelled_in_order<EntrypointKind>() && spelled_in_order<EntrypointSource>() &&
              spelled_in_order<Ecosystem>() && spelled_in_order<PackageManager>() &&
              spelled_in_order<ManifestKind>() && spelled_in_order<FileRequestReason>() &&
              spelled_in_order<WorkspaceKind>());

}  // namespace vossik
