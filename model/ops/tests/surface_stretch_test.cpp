// Stretch on records of the main model: the values from the dialogs, the
// plane picked for the interactive form, curves inside a group kept.
#include "model/ops/surface_stretch.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/ops/tests/paste_fixture.h"

namespace model_ops_surface_stretch_test {

namespace {

struct Answers {
  int axis = 1;
  float position = 5, distance = 1;
  bool ok = true;
  int values_asked = 0;
};
Answers g_answers;

int fake_axis(int* axis) {
  *axis = g_answers.axis;
  return 1;
}
int fake_values(float* position, float* distance, int*) {
  ++g_answers.values_asked;
  *position = g_answers.position;
  *distance = g_answers.distance;
  return g_answers.ok ? 1 : 0;
}

class SurfaceStretch : public PasteTest {
 protected:
  void SetUp() override {
    PasteTest::SetUp();
    g_answers = Answers{};
    SurfaceDialogs& d = shell_services().surface_dialogs;
    d.stretch_direction_dialog = fake_axis;
    d.stretch_values_dialog = fake_values;
  }
  // Every coordinate of every point list under the record.
  static std::vector<float> coords(int32_t* rec) {
    std::vector<float> out;
    if (rec_listtype(rec) == NODE) {
      rec_for_each_child(rec, [&](int32_t* c) {
        const std::vector<float> more = coords(c);
        out.insert(out.end(), more.begin(), more.end());
        return true;
      });
      return out;
    }
    for (int32_t i = 0; i < rec_datalen(rec); ++i) out.push_back(word_float(rec_data(rec)[i]));
    return out;
  }
};

}  // namespace

TEST_F(SurfaceStretch, PointsEachSideOfThePlaneMoveApart) {
  const Off g = add_group("part");
  // Control points at x 0, 5/3, 10/3, 5, 5, ...: the joins lie on the plane.
  const Off s = add_flat(g, 10, 2, 2, 1);
  const std::vector<float> before = coords(at(s));
  ASSERT_EQ(stretch_record(at(s), 1), at(s));
  const std::vector<float> after = coords(at(s));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const float want = i % 3 != 0 ? before[i] : before[i] < 5 ? before[i] - 1 : before[i] + 1;
    EXPECT_FLOAT_EQ(after[i], want) << i;
  }
  // The box follows.
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(at(s), box, 0));
  EXPECT_FLOAT_EQ(box[0], -1);
  EXPECT_FLOAT_EQ(box[3], 11);
}

TEST_F(SurfaceStretch, CurvesInAGroupStayACurveSetOnItsOwnMoves) {
  const Off g = add_group("part");
  const Off s = add_flat(g, 10, 2, 1, 1);
  const Off set = add_child(g, NODE, CURVESET3D, "curves");
  add_list(set, POLYL3, {0, 0, 0, 10, 0, 0});
  const std::vector<float> surface_before = coords(at(s)), curves_before = coords(at(set));
  ASSERT_EQ(stretch_record(at(g), 1), at(g));
  EXPECT_NE(coords(at(s)), surface_before);
  EXPECT_EQ(coords(at(set)), curves_before);
  ASSERT_EQ(stretch_record(at(set), 1), at(set));
  EXPECT_EQ(coords(at(set)), (std::vector<float>{-1, 0, 0, 11, 0, 0}));
}

TEST_F(SurfaceStretch, RefusalsChangeNothing) {
  const Off g = add_group("part");
  const Off s = add_flat(g, 10, 2, 1, 1);
  const Off flat_set = add_child(g, NODE, ZPROJSET, "sketch");
  add_list(flat_set, POLYL2, {0, 0, 10, 0});
  const std::vector<float> before = coords(at(g));
  // Cancel in the values.
  g_answers.ok = false;
  EXPECT_EQ(stretch_record(at(s), 1), nullptr);
  // A 2D record.
  g_answers.ok = true;
  EXPECT_EQ(stretch_record(at(flat_set), 1), nullptr);
  // The interactive form with nothing under the mouse: the warning, no values asked.
  g_answers.values_asked = 0;
  EXPECT_EQ(stretch_record(at(s), 0), nullptr);
  ASSERT_FALSE(warnings().empty());
  EXPECT_EQ(warnings().back(), "No surface found.");
  EXPECT_EQ(g_answers.values_asked, 0);
  EXPECT_EQ(coords(at(g)), before);
}

}  // namespace model_ops_surface_stretch_test
