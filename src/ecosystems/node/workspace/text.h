// Small text helpers shared by the Node manifest readers.
#pragma once

#include <optional>
#include <string>

#include "base/white_space.h"

namespace vossik {

// A cleaned or decoded text, or the message saying why there is none.
struct TextOrError {
    std::string text;
    std::optional<std::string> error;
};

}  // namespace vossik
