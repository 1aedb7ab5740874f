// Points picked on surfaces and triangle models, and the clipboard pasted at
// a picked point and at steps along a path clicked on a surface.
#include "model/ops/surface_paste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "model/io/clipboard.h"
#include "model/ops/tests/paste_fixture.h"

namespace model_ops_surface_paste_test {

namespace {

// What the fake view answers.
struct FakeView {
  std::deque<std::array<int, 3>> picks;  // code, x, y
  FacetHit facet;
  int32_t* surface = nullptr;
  float world[3] = {}, eye[3] = {}, target[3] = {};
  // Located points by the window x of the pick.
  std::vector<SurfaceLocation> located;
};
FakeView g_view;
int g_dialog_count = 5;
int g_dialog_mode = -1;  // the mode the dialog sees

int fake_pick(int* x, int* y, int) {
  if (g_view.picks.empty()) return 0;
  const auto p = g_view.picks.front();
  g_view.picks.pop_front();
  *x = p[1];
  *y = p[2];
  return p[0];
}
int fake_facet(int, int, FacetHit* hit) {
  if (!g_view.facet.kind) return 0;
  *hit = g_view.facet;
  return 1;
}
int32_t* fake_surface(int, int, int, int* hits, const int32_t*) {
  if (hits) *hits = g_view.surface ? 1 : 0;
  return g_view.surface;
}
int fake_ray(int, int, float w[3], float e[3], float t[3]) {
  for (int k = 0; k < 3; ++k) {
    w[k] = g_view.world[k];
    e[k] = g_view.eye[k];
    t[k] = g_view.target[k];
  }
  return 1;
}
int fake_locate(int x, int, int, SurfaceLocation* out) {
  if (x < 0 || static_cast<std::size_t>(x) >= g_view.located.size()) return 0;
  *out = g_view.located[static_cast<std::size_t>(x)];
  return out->record ? 2 : 0;
}
int fake_settings(int* mode, float*, int* count, int*, float*) {
  g_dialog_mode = *mode;
  *count = g_dialog_count;
  return 1;
}

class SurfacePaste : public PasteTest {
 protected:
  void SetUp() override {
    PasteTest::SetUp();
    g_view = FakeView{};
    g_dialog_count = 5;
    g_dialog_mode = -1;
    surface_curve_settings() = SurfaceCurveSettings{};
    ShellServices s = collecting_services();
    s.drawing.pick_point = fake_pick;
    s.drawing.pick_facet = fake_facet;
    s.drawing.pick_surface_at = fake_surface;
    s.drawing.view_ray = fake_ray;
    s.drawing.vs_point_locate = fake_locate;
    s.surface_dialogs.run_surface_curve_settings_dialog = fake_settings;
    shell_services_install(s);
  }
  static SurfaceLocation at_uv(Off s, float u, float v) {
    SurfaceLocation l;
    l.record = at(s);
    l.u = u;
    l.v = v;
    return l;
  }
  // Box minima of every POLYHD object in the model, sorted.
  static std::vector<std::array<float, 3>> polyhd_lows() {
    std::vector<std::array<float, 3>> out;
    walk(model_buffer, &out);
    std::sort(out.begin(), out.end());
    return out;
  }
  static void walk(int32_t* list, std::vector<std::array<float, 3>>* out) {
    for (int32_t* c : rec_children(list)) {
      if (rec_listtype(c) != NODE) continue;
      if (rec_subtype(c) == POLYHD) {
        std::vector<int32_t> copy(c, rec_end(c));
        float b[6];
        EXPECT_TRUE(get_record_bbox3d(copy.data(), b, 0));
        out->push_back({b[0], b[1], b[2]});
      } else {
        walk(c, out);
      }
    }
  }
};

// The view looks down the z axis at (x, y) from z 50; the window point lies
// at z 40.
void look_down_at(float x, float y) {
  const float world[3] = {x, y, 40}, eye[3] = {x, y, 50}, target[3] = {x, y, 0};
  std::copy(world, world + 3, g_view.world);
  std::copy(eye, eye + 3, g_view.eye);
  std::copy(target, target + 3, g_view.target);
}

void expect_near3(const float* got, std::array<float, 3> want, float tol = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[static_cast<std::size_t>(k)], tol) << k;
}

TEST(FacetDirection, FollowsTheCornerOrder) {
  struct Case {
    double c[3][3];
    std::array<float, 3> want;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, -1}},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, 1}},
      {{{0, 0, 0}, {0, 0, 5}, {0, 3, 0}}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    float d[3];
    facet_direction(c.c, d);
    expect_near3(d, c.want);
  }
}

TEST_F(SurfacePaste, PatchBoundariesAndTheFarEndEvaluateOnTheGrid) {
  const Off g = add_group("g");
  // Two patches along x over [0, 20], a bump z = x * y / 100.
  const Off s = add_grid(g, 20, 10, 2, 1, [](float x, float y) { return x * y / 100; });
  struct Case {
    float u, v;
    std::array<float, 3> want;
  };
  // The control net of a bilinear height is exact: z = x * y / 100.
  const Case cases[] = {
      {0, 0, {0, 0, 0}},          {1, 0.5f, {10, 5, 0.5f}}, {2, 1, {20, 10, 2}},
      {2, 0, {20, 0, 0}},         {0.5f, 1, {5, 10, 0.5f}}, {1.5f, 0.25f, {15, 2.5f, 0.375f}},
  };
  for (const Case& c : cases) {
    float p[3], n[3];
    ASSERT_EQ(surface_point_normal_at(at(s), c.u, c.v, p, n), 1);
    expect_near3(p, c.want, 1e-4f);
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5);
    EXPECT_GT(n[2], 0);  // Tu (x) x Tv (y) points up
  }
  // The far end: the last patch at 1, not a patch past the grid.
  float p[3], n[3];
  ASSERT_EQ(surface_point_normal_at(at(s), 2, 1, p, n), 1);
  float q[3], m[3];
  ASSERT_EQ(surface_point_normal_at(at(s), 1.999999f, 0.999999f, q, m), 1);
  expect_near3(n, {m[0], m[1], m[2]}, 1e-4f);
}

TEST_F(SurfacePaste, ATriangleModelInFrontWins) {
  const Off g = add_group("g");
  const Off s = add_flat(g, 10, 10, 1, 1);
  const Off tri = add_triangle(add_group("t"), 4);
  g_view.picks = {{1, 5, 5}};
  g_view.surface = at(s);
  g_view.facet.kind = POLYHD;
  g_view.facet.record = at(tri);
  g_view.facet.point[2] = 7;
  const double c[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::copy(&c[0][0], &c[0][0] + 9, &g_view.facet.corners[0][0]);
  float p[3], d[3];
  EXPECT_EQ(pick_surface_point_normal(p, d), at(tri));
  expect_near3(p, {0, 0, 7});
  expect_near3(d, {0, 0, -1});
}

TEST_F(SurfacePaste, TheRayFindsThePointAndItsPatchParameters) {
  const Off g = add_group("g");
  // One patch along x over [0, 10], two patch rows over [0, 20].
  const Off s = add_flat(g, 10, 20, 1, 2);
  g_view.surface = at(s);
  look_down_at(3, 14);

  g_view.picks = {{1, 5, 5}};
  float p[3], d[3];
  EXPECT_EQ(pick_surface_point_normal(p, d), at(s));
  expect_near3(p, {3, 14, 0}, 1e-3f);
  expect_near3(d, {0, 0, -1}, 1e-4f);

  g_view.picks = {{3, 5, 5}};
  float u = 0, v = 0;
  ASSERT_EQ(pick_surface_point_uv(p, d, &u, &v), 1);
  expect_near3(d, {0, 0, 1}, 1e-4f);
  EXPECT_NEAR(u, 0.3f, 1e-3);
  EXPECT_NEAR(v, 1.4f, 1e-3);
  // The surface record is not changed by the pick, and no facet pick.
  EXPECT_EQ(pick_facet_point_normal(p, d), 0);
  // A key or a cancel picks nothing.
  g_view.picks = {{5, 5, 5}};
  EXPECT_EQ(pick_surface_point_normal(p, d), nullptr);
}

TEST_F(SurfacePaste, PasteToSurfaceStandsTheCopyOnThePoint) {
  ClipboardRecord clip;
  ASSERT_NO_FATAL_FAILURE(copy_triangle(&clip, 4));
  const Off s = add_flat(add_group("g"), 10, 10, 1, 1);
  g_view.surface = at(s);
  look_down_at(3, 4);
  g_view.picks = {{1, 5, 5}};
  EXPECT_NE(paste_to_surface(nullptr, &clip), nullptr);
  EXPECT_EQ(polyhd_lows().size(), 2u);
  EXPECT_TRUE(warnings().empty());
  // Nothing picked.
  EXPECT_EQ(paste_to_surface(nullptr, &clip), nullptr);
  EXPECT_EQ(polyhd_lows().size(), 2u);
}

TEST_F(SurfacePaste, AFailedPasteWarnsAndAnswersNull) {
  ClipboardRecord clip;
  ASSERT_NO_FATAL_FAILURE(copy_triangle(&clip, 4));
  std::filesystem::remove(clip.file);
  const float dir[3] = {0, 0, 1}, point[3] = {1, 2, 3};
  EXPECT_EQ(paste_clipboard_at(nullptr, &clip, dir, point, 1, 0), nullptr);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Can not paste."});
}

TEST(ResampleByArcLength, StepsFromTheStart) {
  // A straight path of length 8 in 16 pieces; (u, v) is x / 10, y / 10.
  std::vector<float> uv, p3;
  for (int i = 0; i <= 16; ++i) {
    uv.insert(uv.end(), {static_cast<float>(i) * 0.05f, 0});
    p3.insert(p3.end(), {static_cast<float>(i) * 0.5f, 0, 0});
  }
  struct Case {
    double s;
    std::vector<float> want_u;
  };
  const Case cases[] = {
      {2, {0, 0.2f, 0.4f, 0.6f, 0.8f}},
      {3, {0, 0.3f, 0.6f}},
      {0, {0}},
      {8, {0, 0.8f}},
      {0.7, {0, 0.07f, 0.14f, 0.21f, 0.28f, 0.35f, 0.42f, 0.49f, 0.56f, 0.63f, 0.70f, 0.77f}},
  };
  for (const Case& c : cases) {
    const std::vector<float> out = resample_uv_by_arc_length(uv, p3, c.s);
    ASSERT_EQ(out.size(), 2 * c.want_u.size()) << c.s;
    for (std::size_t i = 0; i < c.want_u.size(); ++i) EXPECT_NEAR(out[2 * i], c.want_u[i], 1e-5);
  }
  // A closed square of side 1: the end is the start, not pasted twice.
  const std::vector<float> suv = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  const std::vector<float> sq = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(resample_uv_by_arc_length(suv, sq, 1).size(), 8u);
}

TEST_F(SurfacePaste, CountFiveOnAPathOfEightPastesEveryTwo) {
  ClipboardRecord clip;
  ASSERT_NO_FATAL_FAILURE(copy_triangle(&clip, 1));
  const Off s = add_flat(add_group("g"), 10, 10, 1, 1);
  const Off other = add_flat(add_group("h"), 10, 10, 1, 1);
  // Clicks 0 and 2 on the surface, 1 on the other one, then the right button.
  g_view.located = {at_uv(s, 0, 0.5f), at_uv(other, 0.5f, 0.5f), at_uv(s, 0.8f, 0.5f)};
  g_view.picks = {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {3, 0, 0}};
  int32_t* group = paste_along_surface_curve(nullptr, &clip);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(g_dialog_mode, 1);
  EXPECT_STREQ(get_record_name(group), "Paste Curve");
  EXPECT_EQ(group, get_last_child(model_buffer));
  const std::vector<std::array<float, 3>> lows = polyhd_lows();
  std::vector<std::array<float, 3>> want = {{0, 0, 0}};
  for (float x : {0.f, 2.f, 4.f, 6.f, 8.f}) want.push_back({x, 5, 0});
  ASSERT_EQ(lows.size(), want.size());
  std::sort(want.begin(), want.end());
  for (std::size_t i = 0; i < want.size(); ++i) expect_near3(lows[i].data(), want[i], 1e-3f);
  // The path curve: from (0, 5, 0) to (8, 5, 0).
  const int32_t* set = rec_children(group).at(0);
  EXPECT_EQ(rec_subtype(set), TMPSET);
  int32_t* curve = rec_children(const_cast<int32_t*>(set)).at(0);
  EXPECT_EQ(rec_listtype(curve), POLYL3);
  const int32_t* d = rec_data(curve);
  expect_near3(std::array<float, 3>{word_float(d[0]), word_float(d[1]), word_float(d[2])}.data(),
               {0, 5, 0}, 1e-4f);
  const int32_t n = rec_datalen(curve);
  expect_near3(
      std::array<float, 3>{word_float(d[n - 3]), word_float(d[n - 2]), word_float(d[n - 1])}.data(),
      {8, 5, 0}, 1e-4f);
}

TEST_F(SurfacePaste, OnePointPastesOneCopyAndRefusals) {
  ClipboardRecord clip;
  ASSERT_NO_FATAL_FAILURE(copy_triangle(&clip, 1));
  const Off s = add_flat(add_group("g"), 10, 10, 1, 1);
  g_view.located = {at_uv(s, 0.3f, 0.2f)};
  g_view.picks = {{1, 0, 0}, {3, 0, 0}};
  ASSERT_NE(paste_along_surface_curve(nullptr, &clip), nullptr);
  EXPECT_EQ(g_dialog_mode, 2);
  std::vector<std::array<float, 3>> lows = polyhd_lows();
  ASSERT_EQ(lows.size(), 2u);
  expect_near3(lows[1].data(), {3, 2, 0}, 1e-3f);

  // Nothing picked.
  EXPECT_EQ(paste_along_surface_curve(nullptr, &clip), nullptr);
  // A negative distance is refused.
  ShellServices sv = shell_services();
  sv.surface_dialogs.run_surface_curve_settings_dialog = [](int* mode, float* distance, int*, int*,
                                                            float*) {
    *mode = 0;
    *distance = -1;
    return 1;
  };
  shell_services_install(sv);
  g_view.located.push_back(at_uv(s, 0.9f, 0.9f));
  g_view.picks = {{1, 0, 0}, {1, 1, 0}, {3, 0, 0}};
  EXPECT_EQ(paste_along_surface_curve(nullptr, &clip), nullptr);
  EXPECT_EQ(warnings(), std::vector<std::string>{kNegativeDistance});
  EXPECT_EQ(polyhd_lows().size(), 2u);

  // A failing paste answers null.
  warnings().clear();
  surface_curve_settings().distance = 1;
  std::filesystem::remove(clip.file);
  ShellServices ok = shell_services();
  ok.surface_dialogs.run_surface_curve_settings_dialog = fake_settings;
  shell_services_install(ok);
  g_view.picks = {{1, 0, 0}, {1, 1, 0}, {3, 0, 0}};
  EXPECT_EQ(paste_along_surface_curve(nullptr, &clip), nullptr);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Can not paste."});
}

}  // namespace

}  // namespace model_ops_surface_paste_test
