#include "transform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/entity_names.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/io/model_state.h"

namespace transform_units_test {

namespace {

class Units : public ::testing::Test {
 protected:
  void SetUp() override {
    model_init();
    transform_init();
    model_block_init();
    file_input_reset();
  }
  void TearDown() override {
    file_input_reset();
    object_units_hook = nullptr;
    model_state_reset();
    core_state_reset();
  }
};

TEST_F(Units, PartsKeepTheirUnitsElseTheModels) {
  model_units = UNIT_INCH;
  int32_t* a = model_add_group("a");  // takes the model's unit
  model_units = UNIT_MM;
  int32_t* b = model_add_group("b");
  int32_t obj[120] = {};
  init_record(obj, NODE, POLYHD);
  obj[W_DATALEN] = 0;
  int32_t* o = lastinsert(b, model_buffer, obj);
  a = get_nth_child(model_buffer, 1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(get_object_units(a), UNIT_INCH);
  EXPECT_EQ(get_object_units(o), UNIT_MM);
  ASSERT_EQ(set_object_units(o, UNIT_M), 1);
  EXPECT_EQ(get_object_units(get_nth_child(model_buffer, 2)), UNIT_M);
  set_record_word71(a, 0);
  model_units = UNIT_CM;
  EXPECT_EQ(get_object_units(a), UNIT_CM);
  ASSERT_EQ(set_object_units(model_buffer, UNIT_KM), 1);
  EXPECT_EQ(get_object_units(a), UNIT_KM);
  EXPECT_EQ(set_object_units(a, 8), 0);
  EXPECT_EQ(get_object_units(nullptr), UNIT_CM);
}

}  // namespace

}  // namespace transform_units_test
