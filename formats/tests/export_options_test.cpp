#include "formats/export_options.h"

#include <gtest/gtest.h>

namespace formats_export_options_test {

namespace {

TEST(ExportOptions, DxfOptionsComeBackInTheirOrder) {
  export_options_reset();
  int v[6] = {-1, -1, -1, -1, -1, -1};
  dxf_out_options_get(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(v[0], 1);  // header
  EXPECT_EQ(v[4], 1);  // tables
  EXPECT_EQ(v[5], 1);  // separate arc lines
  dxf_out_options_set(1, 2, 3, 4, 5, 6);
  dxf_out_options_get(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], i + 1);
  int tables = 0;
  dxf_out_options_get(nullptr, nullptr, nullptr, nullptr, &tables, nullptr);
  EXPECT_EQ(tables, 5);
}

}  // namespace

}  // namespace formats_export_options_test
