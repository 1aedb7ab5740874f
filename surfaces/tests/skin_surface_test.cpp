#include "surfaces/skin_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "surfaces/command_results.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_skin_surface_test {

struct SkinScript {
  bool ok = true;
  int method = 0;  // 0 the preset
  int calls = 0;
};
SkinScript& ss() {
  static SkinScript s;
  return s;
}
int fake_skin(int* method, int* faceted) {
  ++ss().calls;
  if (ss().method) *method = ss().method;
  *faceted = 0;
  return ss().ok;
}

class SkinTest : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    ss() = SkinScript{};
    shell_services().surface_dialogs.skin_surface_dialog = fake_skin;
  }
  // An open B-spline section of n points across x at height z.
  static Words section(int n, float z) {
    std::vector<float> xs;
    for (int i = 0; i < n; ++i)
      xs.insert(xs.end(), {float(i), 0.5f * std::sin(float(i)), z});
    return point_list(BSP_CURV3, PDATA, 12, xs);
  }
  // A curve set "ribs" of sections with these point counts, 10 apart in z, in
  // a new group; its offset.
  static std::ptrdiff_t add_sections(std::ptrdiff_t group, const std::vector<int>& counts) {
    const auto set = add(group, curve_set(CURVESET, "ribs"));
    for (std::size_t k = 0; k < counts.size(); ++k) add(set, section(counts[k], 10.0f * float(k)));
    return set;
  }
  static std::vector<int32_t*> kids(std::ptrdiff_t group) { return rec_children(at(group)); }
};

TEST_F(SkinTest, TwoEqualSectionsGiveASkinAfterTheSet) {
  const auto g = add_group();
  const auto set = add_sections(g, {7, 7});
  int faceted = 0;
  for (const int method : {1, 2}) {
    ss().method = method;
    int32_t* s = skin_surface_from_sections(at(set), &faceted);
    ASSERT_NE(s, nullptr) << method;
    EXPECT_EQ(rec_subtype(s), SKIN3D);
    EXPECT_TRUE(is_grid_surface(s));
    EXPECT_EQ(rec_subtype(at(set)), SECTIONSET);
    EXPECT_EQ(get_record_word20(at(set)), kSectionSetKind);
    for (int32_t* c : rec_children(at(set))) EXPECT_EQ(rec_subtype(c), SECTION);
    EXPECT_EQ(kids(g).size(), 2u);  // the second skin replaced the first
  }
}

TEST_F(SkinTest, RefusedSetsChangeNothing) {
  struct Case {
    std::vector<int> counts;
    int message;
  };
  for (const Case& c : {Case{{7, 10}, 104}, Case{{7}, 2724}}) {
    const auto g = add_group();
    const auto set = add_sections(g, c.counts);
    const Words before(at(g), rec_end(at(g)));
    int faceted = 0;
    EXPECT_EQ(skin_surface_from_sections(at(set), &faceted), nullptr);
    EXPECT_TRUE(shown(c.message)) << c.message;
    EXPECT_EQ(Words(at(g), rec_end(at(g))), before);
  }
  EXPECT_EQ(ss().calls, 0);
  int faceted = 0;
  EXPECT_EQ(skin_surface_from_sections(model_buffer, &faceted), nullptr);
  EXPECT_TRUE(shown(186));
}

TEST_F(SkinTest, CancelChangesNothing) {
  const auto g = add_group();
  const auto set = add_sections(g, {7, 7});
  const Words before(at(g), rec_end(at(g)));
  ss().ok = false;
  int faceted = 0;
  EXPECT_EQ(skin_surface_from_sections(at(set), &faceted), nullptr);
  EXPECT_EQ(Words(at(g), rec_end(at(g))), before);
}

TEST_F(SkinTest, ReskinKeepsLookAndSparesOtherSurfaces) {
  const auto g = add_group();
  const auto set = add_sections(g, {7, 7});
  int faceted = 0;
  int32_t* first = skin_surface_from_sections(at(set), &faceted);
  ASSERT_NE(first, nullptr);
  const uint8_t rgb[3] = {10, 200, 30};
  set_record_rgb_bytes(first, rgb);
  set_record_material_name(first, "oak");
  // A surface the user made, after the skin.
  add(g, grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = float(c), p[1] = float(r), p[2] = 50;
  }));
  ASSERT_EQ(kids(g).size(), 3u);
  // Skinning from one of its curves stands for the whole set.
  int32_t* again = skin_surface_from_sections(rec_children(at(set))[0], &faceted);
  ASSERT_NE(again, nullptr);
  const std::vector<int32_t*> k = kids(g);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[1], again);
  uint8_t got[3];
  get_record_rgb_bytes(again, got);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(rgb, rgb + 3));
  EXPECT_STREQ(get_record_material_name(again), "oak");
  EXPECT_EQ(rec_subtype(k[2]), SURFACE);  // the unrelated surface survives
}

}  // namespace surfaces_skin_surface_test
