#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_state.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace core_core_defaults_test {

namespace {

class CoreDefaults : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  static void reset_all() {
    core_state_reset();
  }
};

template <std::size_t N>
void expect_floats(const float (&got)[N], std::initializer_list<float> want, const char* what) {
  ASSERT_EQ(want.size(), N) << what;
  std::size_t i = 0;
  for (float w : want) EXPECT_EQ(got[i++], w) << what << "[" << i - 1 << "]";
}

}  // namespace

TEST_F(CoreDefaults, ModelBlockInitSetsTheStartValues) {
  core_view_vector[0] = 1;
  display_resolution_levels[2] = 9;
  error_report_start_flag = 0;
  core_prefix_text = "XX";
  model_block_init();

  expect_floats(core_view_vector, {1500, 800, 500}, "view vector");
  expect_floats(view_vector_a, {1500, 800, 500}, "view vector a");
  expect_floats(view_vector_b, {1500, 800, 500}, "view vector b");
  expect_floats(core_world_window, {-1000, -1000, 1000, 1000}, "world window");
  expect_floats(core_device_window, {0, 0, 800, 800}, "device window");
  for (int i = 0; i < CORE_PANE_COUNT; ++i) {
    expect_floats(core_pane_world_window[i], {-1000, -1000, 1000, 1000}, "pane world");
    expect_floats(core_pane_device_window[i], {0, 0, 800, 800}, "pane device");
    expect_floats(core_pane_half_size[i], {400, 400}, "half size");
  }
  expect_floats(core_frame_axes[0], {1, 0, 0}, "axis 1");
  expect_floats(core_frame_axes[1], {0, 0, 1}, "axis 2");
  expect_floats(core_frame_axes[2], {0, -1, 0}, "axis 3");
  expect_floats(core_transform_2d, {1, 0, 0, 0, 1, 0}, "2D transform");
  expect_floats(core_transform_3d, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, "3D transform");

  EXPECT_EQ(display_resolution_levels[0], 1);
  EXPECT_EQ(display_resolution_levels[1], 1);
  EXPECT_EQ(display_resolution_levels[2], 4);
  EXPECT_EQ(evaluation_levels[0], 1);
  EXPECT_EQ(evaluation_levels[1], 1);
  EXPECT_EQ(evaluation_levels[2], 20);
  EXPECT_EQ(surface_modelling_value, -1.0f);
  EXPECT_EQ(curve_surface_switch, 1);
  EXPECT_EQ(exchange_tolerance_a, 0.1f);
  EXPECT_EQ(exchange_tolerance_b, 0.1f);
  EXPECT_EQ(error_report_start_flag, 1);
  EXPECT_STREQ(core_prefix_text, "RV");
  EXPECT_TRUE(model_path_subfolder.empty());
  EXPECT_EQ(query_journal_switch, 0);

  ASSERT_NE(model_buffer, nullptr);
  ASSERT_NE(work_buffer, nullptr);
  ASSERT_NE(drawing_list_buffer, nullptr);
  ASSERT_NE(surface_buffer_a, nullptr);
  ASSERT_NE(surface_buffer_b, nullptr);
  ASSERT_NE(evaluation_buffer, nullptr);
  EXPECT_TRUE(memory_is_ready());
  EXPECT_EQ(model_buffer_capacity, 800000u);
  EXPECT_EQ(work_buffer_capacity, 400000u);
  EXPECT_EQ(drawing_list_capacity, 100000u);
  EXPECT_EQ(drawing_list_fill, 0u);
  EXPECT_EQ(surface_buffer_a_size, 200000u);
  EXPECT_EQ(surface_buffer_b_size, 200000u);
  EXPECT_EQ(evaluation_buffer_size, 30000u);
  // The last words of each buffer exist and read zero.
  EXPECT_EQ(model_buffer[799999], 0);
  EXPECT_EQ(work_buffer[399999], 0);
  EXPECT_EQ(surface_buffer_b[199999], 0);
  EXPECT_EQ(evaluation_buffer[30099], 0);

  EXPECT_EQ(rec_listtype(model_buffer), NODE);
  EXPECT_EQ(rec_subtype(model_buffer), ROOT);
  EXPECT_EQ(rec_datalen(model_buffer), 0);
  EXPECT_EQ(rec_listtype(drawing_list_buffer), NODE);
  EXPECT_EQ(rec_subtype(drawing_list_buffer), DRAWING);
}

TEST_F(CoreDefaults, RepeatedSetUpKeepsWindowsAndBuffers) {
  model_block_init();
  int32_t* model = model_buffer;
  int32_t* work = work_buffer;
  core_world_window[0] = -5;
  core_pane_device_window[2][3] = 600;
  display_resolution_levels[0] = 3;
  model_buffer[rec_headlen(model_buffer)] = 77;
  model_buffer[W_DATALEN] = 1;

  model_block_init();
  EXPECT_EQ(core_world_window[0], -5);
  EXPECT_EQ(core_pane_device_window[2][3], 600);
  EXPECT_EQ(display_resolution_levels[0], 1);
  EXPECT_EQ(model_buffer, model);  // not replaced, not leaked
  EXPECT_EQ(work_buffer, work);
  EXPECT_EQ(rec_datalen(model_buffer), 0);  // a fresh ROOT
}

TEST_F(CoreDefaults, FixedArenasAreAnnounced) {
  fixed_arena_megabytes = 2;
  testing::internal::CaptureStderr();
  model_block_init();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\nallocated 2 x 2 Mb of memory space .."), std::string::npos) << err;
  EXPECT_EQ(model_buffer_capacity, 500000u);
  EXPECT_EQ(work_buffer_capacity, 500000u);
  EXPECT_EQ(rec_subtype(model_buffer), ROOT);
}

// The native-file and record settings are the fields of one record, and the
// core reset puts all of them back at once (the password dropped).
TEST_F(CoreDefaults, SettingsLiveInOneRecordAndResetTogether) {
  CoreSettings& c = core_settings();
  EXPECT_EQ(&native_file_password, &c.native_file_password);
  EXPECT_EQ(&large_model_switch, &c.large_model_switch);
  EXPECT_EQ(&extended_face_headers, &c.extended_face_headers);
  EXPECT_EQ(&record_undo_enabled, &c.record_undo_enabled);
  EXPECT_EQ(c.kdf_iterations, SEAL_KDF_ITERATIONS);

  native_file_password = "a password long enough to live on the heap";
  large_model_switch = 1;
  extended_face_headers = 1;
  record_undo_enabled = 0;
  native_file_set_kdf_iterations(2000);
  sealed_file_limit_kdf_iterations(1000);
  EXPECT_EQ(c.kdf_iterations, 2000u);
  EXPECT_EQ(c.kdf_limit, 1000u);
  core_state_reset();
  EXPECT_FALSE(native_file_password.has_value());
  EXPECT_EQ(large_model_switch, 0);
  EXPECT_EQ(extended_face_headers, 0);
  EXPECT_EQ(record_undo_enabled, 1);
  EXPECT_EQ(c.kdf_iterations, SEAL_KDF_ITERATIONS);
  EXPECT_EQ(c.kdf_limit, 0u);
}

}  // namespace core_core_defaults_test
