// The result of the Node workspace readers' text cleaning and decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vossik {

// A cleaned or decoded text, or the message saying why there is none.
struct TextOrError {
    std::string text;
    std::optional<std::string> error;
};

}  // namespace vossik
