#include "surfaces/blend_reshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_blend_reshape_test {

struct Factors {
  bool ok = true;
  float answer1 = -1, answer2 = -1;  // below 0: keep the offered values
  float offered1 = 0, offered2 = 0;
};
Factors& fs() {
  static Factors f;
  return f;
}
int fake_factors(float* a, float* b) {
  fs().offered1 = *a, fs().offered2 = *b;
  if (fs().answer1 >= 0) *a = fs().answer1;
  if (fs().answer2 >= 0) *b = fs().answer2;
  return fs().ok;
}

class BlendReshape : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    fs() = Factors{};
    shell_services().surface_dialogs.run_blend_factors_dialog = fake_factors;
  }
  // One patch across (4 rows), two patches along (8 points a row, points 4
  // and 5 the same), rows
  // curving in z; stored factors f1, f2.
  static std::ptrdiff_t add_blend(float f1, float f2, int32_t subtype = BLEND) {
    Words g = grid_surface(BEZ_CTRL3, 4, 8, [](int r, int c, float p[3]) {
      p[0] = static_cast<float>(c <= 4 ? c : c - 1), p[1] = static_cast<float>(r), p[2] = static_cast<float>((r - 1) * (4 - r));
    });
    g[W_SUBTYPE] = subtype;
    set_record_floats16(g.data(), f1, f2);
    return add(add_group(), g);
  }
  static std::vector<float> row_points(std::ptrdiff_t s, int row) {
    std::vector<float> out;
    const std::vector<int32_t*> rows = rec_children(at(s));
    const int32_t* r = rows.at(static_cast<std::size_t>(row - 1));
    for (int i = 0; i < rec_datalen(r); ++i) out.push_back(word_float(r[rec_headlen(r) + i]));
    return out;
  }
};

TEST_F(BlendReshape, UnchangedFactorsGiveTheSameNet) {
  const std::ptrdiff_t s = add_blend(0.5f, 0.8f);
  std::vector<std::vector<float>> before;
  for (int r = 1; r <= 4; ++r) before.push_back(row_points(s, r));
  int32_t* out = reshape_blend(at(s));
  ASSERT_NE(out, nullptr);
  const std::ptrdiff_t o = out - model_buffer;
  EXPECT_EQ(rec_subtype(out), BLEND);
  for (int r = 1; r <= 4; ++r) {
    const std::vector<float> now = row_points(o, r);
    ASSERT_EQ(now.size(), before[static_cast<std::size_t>(r - 1)].size());
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], before[static_cast<std::size_t>(r - 1)][i], 1e-5);
  }
  float a = 0, b = 0;
  get_record_floats16(out, &a, &b);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.8f);
}

TEST_F(BlendReshape, NewFactorsPullTheInnerRows) {
  const std::ptrdiff_t s = add_blend(1, 1);
  const std::vector<float> r1 = row_points(s, 1), r2 = row_points(s, 2), r3 = row_points(s, 3),
                           r4 = row_points(s, 4);
  fs().answer1 = 0.5f, fs().answer2 = 0.25f;
  int32_t* out = reshape_blend(at(s));
  ASSERT_NE(out, nullptr);
  const std::ptrdiff_t o = out - model_buffer;
  const std::vector<float> n2 = row_points(o, 2), n3 = row_points(o, 3);
  for (std::size_t i = 0; i < n2.size(); ++i) {
    EXPECT_NEAR(n2[i], 0.5f * r2[i] + 0.5f * r1[i], 1e-5);
    EXPECT_NEAR(n3[i], 0.25f * r3[i] + 0.75f * r4[i], 1e-5);
  }
  float a = 0, b = 0;
  get_record_floats16(out, &a, &b);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.25f);
}

TEST_F(BlendReshape, StoredZeroIsTakenAsTheSmallestFactor) {
  const std::ptrdiff_t s = add_blend(0, 1);
  fs().answer1 = 0;
  ASSERT_NE(reshape_blend(at(s)), nullptr);
  EXPECT_FLOAT_EQ(fs().offered1, kMinBlendFactor);
  float a = 0, b = 0;
  get_record_floats16(at(s), &a, &b);
  EXPECT_FLOAT_EQ(a, kMinBlendFactor);
}

TEST_F(BlendReshape, OtherSurfacesAreRefusedAndCancelKeepsTheModel) {
  const std::ptrdiff_t plain = add_blend(1, 1, SURFACE);
  EXPECT_EQ(reshape_blend(at(plain)), nullptr);
  EXPECT_TRUE(shown(kMsgNotABlend));
  const std::ptrdiff_t s = add_blend(0.5f, 0.5f);
  const Words before(model_buffer, model_buffer + rec_totlen(model_buffer));
  fs().ok = false;
  EXPECT_EQ(reshape_blend(at(s)), nullptr);
  EXPECT_EQ(Words(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
}

}  // namespace surfaces_blend_reshape_test
