// libFuzzer entry point for the TOML reader and the pyproject.toml mapping.
// Built only by run_toml_fuzz.sh, never by the default build.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ecosystems/python/manifest/pyproject.h"
#include "toml/toml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = vossik::toml::parse(text);
    if (!parsed.ok() && parsed.error.range.begin > size) __builtin_trap();
    const auto pyproject = vossik::parse_pyproject(text);
    if (!pyproject.ok() && (pyproject.error.empty() || pyproject.error.back() != '\n' ||
                            !pyproject.error.starts_with("TOML parse error at line "))) {
        __builtin_trap();
    }
    return 0;
}
