// Four side block around a square of parting polylines: the halves asked
// for, a second run appending to the groups, the refusals.
#include "model/ops/four_side_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_four_side_block_test {

namespace {

class FourSideBlock : public SurfaceTrimTest {
 protected:
  static int& halves() {
    static int h = 3;
    return h;
  }
  static int& asked() {
    static int n = 0;
    return n;
  }
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    halves() = 3;
    asked() = 0;
    ShellServices s = shell_services();
    s.run_query = [](std::vector<QueryField>& fields, bool) {
      ++asked();
      for (QueryField& f : fields)
        if (f.kind == 8) f.int_value = halves();
      return halves() > 0 ? 1 : 0;
    };
    shell_services_install(s);
    set_primitives_dir(RV_PRIMITIVES_DIR);
    part = add_group("part.vda");
    curves = add_child(part, NODE, CURVESET, "parting");
    set_record_word20(at(curves), 31);
    // The square [0, 4] x [0, 4] at z = 0, its sides as polylines of five
    // points that rise a little in the middle.
    const auto side = [&](float x0, float y0, float x1, float y1) {
      std::vector<float> xyz;
      for (int i = 0; i <= 4; ++i) {
        const float t = static_cast<float>(i) / 4;
        xyz.insert(xyz.end(), {x0 + t * (x1 - x0), y0 + t * (y1 - y0), 0.2f * t * (1 - t)});
      }
      add_list(curves, POLYL3, xyz);
    };
    side(0, 0, 4, 0);
    side(4, 0, 4, 4);
    side(4, 4, 0, 4);
    side(0, 4, 0, 0);
  }
  void TearDown() override {
    set_primitives_dir(nullptr);
    SurfaceTrimTest::TearDown();
  }
  static std::vector<std::string> top_names() {
    std::vector<std::string> out;
    for (const int32_t* g : children(model_buffer)) out.emplace_back(get_record_name(g));
    return out;
  }
  static int surfaces_in(const char* name) {
    int n = -1;
    for (const int32_t* g : children(model_buffer))
      if (name == std::string(get_record_name(g))) {
        n = 0;
        for (const int32_t* c : children(g)) n += is_object_surface_record(c) ? 1 : 0;
      }
    return n;
  }
  // The surfaces of the group followed by a trim group.
  static int trimmed_in(const char* name) {
    int n = 0;
    for (const int32_t* g : children(model_buffer))
      if (name == std::string(get_record_name(g)))
        for (const int32_t* c : children(g)) n += rec_subtype(c) == INTERSET2 ? 1 : 0;
    return n;
  }
  // The trimmed walls' spans across their curves (x for a wall along y).
  static std::vector<std::array<float, 2>> wall_spans(const char* name) {
    std::vector<std::array<float, 2>> out;
    for (const int32_t* g : children(model_buffer)) {
      if (name != std::string(get_record_name(g))) continue;
      const std::vector<const int32_t*> kids = children(g);
      for (std::size_t i = 0; i + 1 < kids.size(); ++i) {
        if (rec_subtype(kids[i + 1]) != INTERSET2) continue;
        // A surface of the model is measured inside the trims after it.
        int32_t* wall = at(off(kids[i]));
        stamp_record_modified(wall, 0);
        float box[6];
        if (!get_record_bbox3d(wall, box, 1)) continue;
        const bool along_y = box[4] - box[1] > box[3] - box[0];
        out.push_back(along_y ? std::array<float, 2>{box[0], box[3]} : std::array<float, 2>{box[1], box[4]});
      }
    }
    return out;
  }
  Off part = -1, curves = -1;
};

TEST_F(FourSideBlock, TheHalvesAskedForAreAdded) {
  struct Case {
    int halves;
    std::vector<std::string> groups;
  };
  for (const Case& c : {Case{1, {"part.vda", "part.upper"}}, Case{2, {"part.vda", "part.lower"}},
                        Case{3, {"part.vda", "part.upper", "part.lower"}}}) {
    SCOPED_TRACE(c.halves);
    SetUp();
    halves() = c.halves;
    int32_t* made = build_four_side_block(at(curves));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(top_names(), c.groups);
    EXPECT_EQ(std::string(get_record_name(made)), c.groups[1]);
    // Four walls, eight corner caps, a skirt and a plate in each half.
    for (std::size_t g = 1; g < c.groups.size(); ++g) {
      EXPECT_EQ(surfaces_in(c.groups[g].c_str()), 14);
      EXPECT_EQ(trimmed_in(c.groups[g].c_str()), 4);
    }
    // Each wall kept from its curve to the block's side: x or y from 4 to 5
    // or from -1 to 0 (the block is 6 wide, 1 beyond the square).
    EXPECT_EQ(wall_spans(c.groups[1].c_str()).size(), 4u);
    for (const std::array<float, 2>& span : wall_spans(c.groups[1].c_str())) {
      const bool outer = std::abs(span[0] - 4) < 0.05f && std::abs(span[1] - 5) < 0.05f;
      const bool inner = std::abs(span[0] + 1) < 0.05f && std::abs(span[1]) < 0.05f;
      EXPECT_TRUE(outer || inner) << span[0] << " " << span[1];
    }
    // Every wall met its curtain, none lay inside its curve.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    TearDown();
  }
}

TEST_F(FourSideBlock, ASecondRunAppendsToTheGroups) {
  ASSERT_NE(build_four_side_block(at(curves)), nullptr);
  const int upper = surfaces_in("part.upper"), lower = surfaces_in("part.lower");
  ASSERT_GT(upper, 0);
  ASSERT_NE(build_four_side_block(at(curves)), nullptr);
  EXPECT_EQ(top_names(), (std::vector<std::string>{"part.vda", "part.upper", "part.lower"}));
  EXPECT_EQ(surfaces_in("part.upper"), 2 * upper);
  EXPECT_EQ(surfaces_in("part.lower"), 2 * lower);
}

TEST_F(FourSideBlock, RefusalsAndCancelChangeNothing) {
  const Words before = model_words();
  halves() = 0;  // Cancel
  EXPECT_EQ(build_four_side_block(at(curves)), nullptr);
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(model_words(), before);
  // The group is no curve set; three curves are too few.
  EXPECT_EQ(build_four_side_block(at(part)), nullptr);
  model_delete(off(children(at(curves)).back()));
  const Words three = model_words();
  EXPECT_EQ(build_four_side_block(at(curves)), nullptr);
  EXPECT_EQ(model_words(), three);
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_EQ(asked(), 1);
}

}  // namespace

}  // namespace model_ops_four_side_block_test
