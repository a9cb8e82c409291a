#include <gtest/gtest.h>

#include "model/json_writer.h"

namespace vossik {
namespace {

TEST(JsonWriter, Placeholder) { EXPECT_FALSE(scan_result_to_json(ScanResult{}).empty()); }

}  // namespace
}  // namespace vossik
