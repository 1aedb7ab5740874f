#include "dialogs/file_output_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/number_fields.h"
#include "formats/export_options.h"
#include "model/operation_values.h"
#include "view/display_values.h"

namespace dialogs_file_output_options_test {

namespace {

class OutputOptions : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    operation_values_reset();
    display_values_reset();
    export_options_reset();
    number_fields_reset();
  }
};

TEST_F(OutputOptions, StlDefaultsAreBinaryOneFileNoColours) {
  const StlOutputChoice c = stl_output_load();
  EXPECT_EQ(c.text_format, 0);
  EXPECT_EQ(c.separate_files, 0);
  EXPECT_EQ(c.colours, 0);
  EXPECT_EQ(c.inverted_rgb, 0);
}

TEST_F(OutputOptions, StlChoiceStoredOnlyWhenAsked) {
  StlOutputChoice c = stl_output_load();
  c.text_format = 1;
  c.inverted_rgb = 1;
  EXPECT_EQ(operation_values().stl_ascii, 0);  // not stored yet: Cancel keeps it
  stl_output_store(c);
  EXPECT_EQ(operation_values().stl_ascii, 1);
  EXPECT_EQ(display_values().stl_colours[4], 1);
  EXPECT_EQ(display_values().stl_colours[2], 0);
}

TEST_F(OutputOptions, IgesToleranceStoredTrimmedAndListedFirst) {
  IgesOutputChoice c = iges_output_load();
  EXPECT_EQ(c.tolerance_text, "0.001");
  EXPECT_EQ(c.tolerance_list, (std::vector<std::string>{"0."}));
  c.tolerance_text = "0.0100";
  iges_output_store(c);
  EXPECT_FLOAT_EQ(iges_out_options().trim_tolerance, 0.01f);
  EXPECT_FLOAT_EQ(c.tolerance, 0.01f);
  IgesOutputChoice again = iges_output_load();
  EXPECT_EQ(again.tolerance_text, "0.01");
  EXPECT_EQ(again.tolerance_list, (std::vector<std::string>{"0.01", "0."}));
  // The same tolerance again adds nothing; a text that is no number keeps it.
  iges_output_store(again);
  again.tolerance_text = "fine";
  iges_output_store(again);
  EXPECT_FLOAT_EQ(iges_out_options().trim_tolerance, 0.01f);
  EXPECT_EQ(iges_output_load().tolerance_list.size(), 2u);
}

TEST_F(OutputOptions, ElevenTolerancesKeepTen) {
  IgesOutputChoice c = iges_output_load();
  for (int i = 1; i <= 11; ++i) {
    c.tolerance_text = std::to_string(i);
    iges_output_store(c);
  }
  const std::vector<std::string> list = iges_output_load().tolerance_list;
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "11.");
  EXPECT_EQ(list.back(), "2.");
}

TEST_F(OutputOptions, DxfChoiceGoesToTheWriterBlock) {
  DxfOutputChoice c = dxf_output_load();
  EXPECT_EQ(c.header, 1);
  EXPECT_EQ(c.separate_arcs_lines, 1);
  c.polyface_mesh = 1;
  c.layers_by_materials = 1;
  dxf_output_store(c);
  int polyface = 0, layers = 0;
  dxf_out_options_get(nullptr, &layers, nullptr, &polyface, nullptr, nullptr);
  EXPECT_EQ(polyface, 1);
  EXPECT_EQ(layers, 1);
}

}  // namespace

}  // namespace dialogs_file_output_options_test
