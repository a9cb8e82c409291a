/*
 * Declares the entry point that parses a TOML text into a document or an error.
 */
#pragma once

#include <string_view>

#include "toml/toml.h"

namespace vossik::toml::detail {

ParseResult run_parser(std::string_view text);

}  // namespace vossik::toml::detail
