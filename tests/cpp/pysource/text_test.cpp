// The identifier test of entrypoint values.
#include <gtest/gtest.h>

#include "pysource/identifier.h"

namespace {

using vossik::pysource::is_python_identifier;

TEST(Identifier, AlphabeticStartThenAlphabeticNumbersOrUnderscore) {
    for (const char* yes : {"app", "_", "_private", "class", "x2", "\xC3\xA9t\xC3\xA9", "\xCE\xA9",
                            "a\xD9\xA3",        // Arabic-Indic digit three (Nd)
                            "x\xE2\x85\xA0",    // Roman numeral one (Nl)
                            "y\xC2\xB2",       // superscript two (No)
                            "\xE1\xB2\x89",    // Cyrillic capital TJE, new in Unicode 16.0
                            "a\xCD\xA3"}) {     // combining small a, Alphabetic since 16.0
        EXPECT_TRUE(is_python_identifier(yes)) << yes;
    }
    for (const char* no : {"", "2x", "a-b", "a.b", "a b", "\xC2\xB2y", "$", "a\xE2\x82\xAC", "\xFF"}) {
        EXPECT_FALSE(is_python_identifier(no)) << no;
    }
}

}  // namespace
