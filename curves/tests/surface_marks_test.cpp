// The changed marks at the end of surface operations.
#include "curves/surface_marks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace curves_surface_marks_test {

namespace {

using Words = std::vector<int32_t>;

class SurfaceMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
  }
  void TearDown() override { core_memory_reset(); }

  static Words rec(int32_t listtype, int32_t subtype, std::size_t data = 0) {
    Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
    init_record(w.data(), listtype, subtype);
    w.resize(w.size() + data, 0);
    w[W_DATALEN] = static_cast<int32_t>(data);
    return w;
  }
  // A grid surface of one row of 4 points of the row list type.
  static Words surface(int32_t row_type) {
    Words s = rec(NODE, SURFACE);
    const Words row = rec(row_type, CONTROL, 12);
    s.insert(s.end(), row.begin(), row.end());
    s[W_DATALEN] = static_cast<int32_t>(row.size());
    return s;
  }
  static int32_t* add(int32_t* list, const Words& w) { return lastinsert(list, model_buffer, w.data()); }
  static std::ptrdiff_t off(const int32_t* p) { return p - model_buffer; }
};

TEST_F(SurfaceMarks, AGroupMarksOnlyItsBsplineSurfaces) {
  int32_t* g = add(nullptr, rec(NODE, GROUP));
  const std::ptrdiff_t go = off(g);
  add(g, surface(BEZ_CTRL3));
  add(model_buffer + go, surface(BSP_CTRL3));
  int32_t* p = model_buffer + go;
  mark_surfaces_changed(&p);
  EXPECT_FALSE(surface_word22_flag_is_set(get_nth_child(p, 1)));
  EXPECT_TRUE(surface_word22_flag_is_set(get_nth_child(p, 2)));
}

TEST_F(SurfaceMarks, SectionAndTrimChildrenGetTheirKindsBack) {
  const std::ptrdiff_t g = off(add(nullptr, rec(NODE, GROUP)));
  const std::ptrdiff_t set = off(add(model_buffer + g, rec(NODE, SECTIONSET)));
  add(model_buffer + set, rec(POLYL3, TMP, 6));
  add(model_buffer + set, rec(POLYL3, SECTION, 6));
  int32_t* child = get_nth_child(model_buffer + set, 1);
  set_subrecord_word7(child, 5);
  mark_surfaces_changed(&child);
  for (int i : {1, 2}) {
    const int32_t* c = get_nth_child(model_buffer + set, i);
    EXPECT_EQ(rec_subtype(c), SECTION);
    EXPECT_EQ(get_subrecord_word7(c), 0);
    EXPECT_FLOAT_EQ(get_subrecord_float6(c), 1.0f);
  }
  const std::ptrdiff_t trims = off(add(model_buffer + g, rec(NODE, INTERSET2)));
  add(model_buffer + trims, rec(POLYG2, FRAME, 8));
  add(model_buffer + trims, rec(POLYL2, TMP, 4));
  int32_t* t = model_buffer + trims;
  mark_surfaces_changed(&t);
  EXPECT_EQ(rec_subtype(get_nth_child(t, 1)), INTER);
  EXPECT_EQ(rec_subtype(get_nth_child(t, 2)), INTER);
}

TEST_F(SurfaceMarks, AFullModelBufferGrowsBeforeTheWordsBehindItAreCleared) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  const std::size_t group_head = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  const std::size_t curve_head = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  const std::size_t fill = model_buffer_capacity - used - group_head - curve_head;
  const std::ptrdiff_t g = off(add(nullptr, rec(NODE, GROUP)));
  Words big = rec(POLYL3, PDATA, fill);
  int32_t* c = add(model_buffer + g, big);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(rec_totlen(model_buffer)), model_buffer_capacity);
  const std::ptrdiff_t co = off(c);
  mark_surfaces_changed(&c);
  EXPECT_EQ(c, model_buffer + co);  // the pointer followed the buffer
  ASSERT_GE(model_buffer_capacity, static_cast<std::size_t>(rec_totlen(model_buffer)) + 6);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(model_buffer[static_cast<std::size_t>(rec_totlen(model_buffer)) + i], 0);
}

}  // namespace

}  // namespace curves_surface_marks_test
