// The parting line of surface shells: facing groups and refusals.
#include "model/ops/parting_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/msgout.h"
#include "model/ops/surface_slice.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_parting_line_test {

namespace {

class PartingLine : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    shell = add_group("box.vda");
  }
  Off shell = -1;

  // The unit cube's six faces, normals out.
  void add_box() {
    struct Face {
      float o[3], a[3], b[3];
    } faces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  // top, +z
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},  // bottom, -z
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},  // y = 0, -y
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  // y = 1, +y
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},  // x = 0, -x
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // x = 1, +x
    };
    for (const Face& f : faces) add_flat_patch(shell, f.o, f.a, f.b);
  }
  static const int32_t* group_named(const std::string& name) {
    for (const int32_t* c : children(model_buffer))
      if (get_record_name(c) == name) return c;
    return nullptr;
  }
  static std::vector<int32_t> codes(const int32_t* g) {
    std::vector<int32_t> out;
    for (const int32_t* c : children(g))
      if (is_object_surface_record(c)) out.push_back(get_record_word20(c));
    return out;
  }
};

TEST_F(PartingLine, ABoxSplitsIntoUpperLowerAndParting) {
  add_box();
  PartingCounts counts;
  ASSERT_NE(make_parting_line(at(shell), &counts), nullptr);
  EXPECT_EQ(counts.up, 1);
  EXPECT_EQ(counts.down, 1);
  EXPECT_EQ(counts.parting, 4);
  EXPECT_EQ(counts.problem, 0);
  EXPECT_STREQ(get_record_name(at(shell)), "box.vda.upper");
  EXPECT_EQ(codes(at(shell)), std::vector<int32_t>{kPartingUp});
  // The order after the shell: lower, parting; no problem group.
  const std::vector<const int32_t*> top = children(model_buffer);
  ASSERT_NE(group_named("box.lower"), nullptr);
  ASSERT_NE(group_named("box.vda.parting"), nullptr);
  EXPECT_EQ(group_named("box.vda.problem"), nullptr);
  EXPECT_EQ(codes(group_named("box.lower")), std::vector<int32_t>{kPartingDown});
  EXPECT_EQ(codes(group_named("box.vda.parting")), std::vector<int32_t>(4, kPartingVertical));
  EXPECT_EQ(next_sibling(shell), off(group_named("box.lower")));
}

TEST_F(PartingLine, RefusalsChangeNothing) {
  add_box();
  const Off first = at(shell) - model_buffer + rec_headlen(at(shell));
  const Words before = model_words();
  // A single surface, another record, an empty group.
  EXPECT_EQ(make_parting_line(at(first)), nullptr);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], kSliceSelectShell);
  EXPECT_EQ(make_parting_line(at(first) + rec_headlen(at(first))), nullptr);
  EXPECT_EQ(model_words(), before);
  const Off empty = add_group("empty");
  const Words with_empty = model_words();
  EXPECT_EQ(make_parting_line(at(empty)), nullptr);
  EXPECT_EQ(model_words(), with_empty);
}

TEST_F(PartingLine, ASecondRunIsRefused) {
  add_box();
  // A silhouette trim group marks a shell whose parting line was made.
  add_after(at(shell) - model_buffer + rec_headlen(at(shell)),
            set_of(INTERSET2, {loop2d(POLYG2, {0, 0, 1, 0, 1, 1, 0, 0})}, "silhouette"));
  const Words before = model_words();
  EXPECT_EQ(make_parting_line(at(shell)), nullptr);
  EXPECT_EQ(model_words(), before);
}

}  // namespace

}  // namespace model_ops_parting_line_test
