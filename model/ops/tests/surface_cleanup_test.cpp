// Clean-Up of surface shells: empty and duplicate surfaces, closed surfaces
// split, the statistics report.
#include "model/ops/surface_cleanup.h"
#include "model/ops/surface_trim_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_surface_cleanup_test {

namespace {

class SurfaceCleanup : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    shell = add_group("shell");
  }
  void TearDown() override {
    surface_trim_dialogs().surface_cleanup_dialog = nullptr;
    SurfaceTrimTest::TearDown();
  }
  Off shell = -1;

  Off add_plane(float x = 0) {
    const float o[3] = {x, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    return add_flat_patch(shell, o, a, b);
  }
  // A trim group keeping [0.2, 0.6]^2 of the patch after the surface.
  void trim(Off surface) {
    add_after(surface, set_of(INTERSET2, {loop2d(POLYG2, {0.2f, 0.2f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.6f, 0.2f, 0.2f})},
                              "trim"));
  }
  // The group named `name` among the ROOT's children, or null.
  static const int32_t* group_named(const char* name) {
    for (const int32_t* c : children(model_buffer))
      if (std::string(get_record_name(c)) == name) return c;
    return nullptr;
  }
  static int surfaces_in(const int32_t* list) {
    int n = 0;
    for (const int32_t* c : children(list)) n += is_object_surface_record(c) ? 1 : 0;
    return n;
  }
  static int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
  }
};

TEST_F(SurfaceCleanup, TwoEqualUntrimmedSurfacesKeepTheFirst) {
  add_plane();
  add_plane();
  std::string report;
  CleanupCounts counts;
  ASSERT_NE(cleanup_surface_group(at(shell), 1, 0, &report, &counts), nullptr);
  EXPECT_NE(report.find("  surf # 1 equals surf # 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  total 1 duplicate surfaces found\n\n"), std::string::npos);
  EXPECT_NE(report.find("  no empty surfaces found\n\n"), std::string::npos);
  EXPECT_EQ(counts.duplicates, 1);
  EXPECT_EQ(counts.surfaces_left, 1);
  EXPECT_EQ(surfaces_in(at(shell)), 1);
  const int32_t* dup = group_named(kCleanupDuplicateGroup);
  ASSERT_NE(dup, nullptr);
  ASSERT_EQ(surfaces_in(dup), 1);
  EXPECT_EQ(get_record_colour_code(children(dup)[0]), kCleanupRemovedColour);
  EXPECT_EQ(get_group_word20(dup), 2);
  EXPECT_EQ(group_named(kCleanupEmptyGroup), nullptr);
}

TEST_F(SurfaceCleanup, OfTwoWithOneBoxTheTrimmedOneStays) {
  add_plane();
  trim(add_plane());
  std::string report;
  ASSERT_NE(cleanup_surface_group(at(shell), 1, 0, &report), nullptr);
  EXPECT_NE(report.find("  surf # 2 equals surf # 1\n"), std::string::npos) << report;
  ASSERT_EQ(surfaces_in(at(shell)), 1);
  // The kept surface still has its trims.
  const std::vector<const int32_t*> kids = children(at(shell));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_subtype(kids[1]), INTERSET2);
  const int32_t* dup = group_named(kCleanupDuplicateGroup);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(children(dup).size(), 1u);  // untrimmed: nothing followed it
}

TEST_F(SurfaceCleanup, APointSizedSurfaceGoesWithItsTrims) {
  add_plane();
  const float o[3] = {5, 5, 5}, z[3] = {0, 0, 0};
  trim(add_flat_patch(shell, o, z, z));
  std::string report;
  CleanupCounts counts;
  ASSERT_NE(cleanup_surface_group(at(shell), 1, 0, &report, &counts), nullptr);
  EXPECT_NE(report.find("  total 1 empty surfaces found\n\n"), std::string::npos) << report;
  EXPECT_EQ(counts.empty, 1);
  const int32_t* empty = group_named(kCleanupEmptyGroup);
  ASSERT_NE(empty, nullptr);
  const std::vector<const int32_t*> kids = children(empty);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_TRUE(is_object_surface_record(kids[0]));
  EXPECT_EQ(rec_subtype(kids[1]), INTERSET2);
  EXPECT_EQ(children(at(shell)).size(), 1u);
}

TEST_F(SurfaceCleanup, TheDuplicateListStopsAfterFourteenLines) {
  for (int i = 0; i < 17; ++i) add_plane();
  std::string report;
  CleanupCounts counts;
  ASSERT_NE(cleanup_surface_group(at(shell), 1, 0, &report, &counts), nullptr);
  EXPECT_EQ(count_of(report, " equals surf # "), 14);
  EXPECT_EQ(count_of(report, "  etc..."), 1);
  EXPECT_NE(report.find("  total 16 duplicate surfaces found"), std::string::npos);
  EXPECT_EQ(surfaces_in(at(shell)), 1);
  EXPECT_EQ(surfaces_in(group_named(kCleanupDuplicateGroup)), 16);
}

TEST_F(SurfaceCleanup, SplitOnlyCutsAClosedCylinder) {
  add_surface(shell, BEZ_CTRL3, 16, 4, [](int r, int c, float p[3]) {
    circle_point(4, (r - 1) / 4, (r - 1) % 4, p);
    p[2] = (c - 1) / 3.0f;
  });
  add_plane(5);
  std::string report;
  CleanupCounts counts;
  ASSERT_NE(cleanup_surface_group(at(shell), 0, 1, &report, &counts), nullptr);
  EXPECT_EQ(counts.splits, 1);
  EXPECT_NE(report.find("SPLIT CLOSED PARTS / STATISTICS:\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  split 1 closed surfaces\n\n"), std::string::npos);
  EXPECT_EQ(report.find("DISCARD"), std::string::npos);
  EXPECT_EQ(surfaces_in(at(shell)), 3);
}

TEST_F(SurfaceCleanup, StrayTrimGroupsAndTextureSpacesGo) {
  const Off s = add_plane();
  trim(s);
  const Off t = next_sibling(s);
  add_after(t, set_of(INTERSET2, {loop2d(POLYG2, {0.1f, 0.1f, 0.3f, 0.1f, 0.3f, 0.3f, 0.1f, 0.1f})}, "extra"));
  add_after(next_sibling(t), set_of(TEXTURE_SPACE, {}));
  std::string report;
  ASSERT_NE(cleanup_surface_group(at(shell), 1, 0, &report), nullptr);
  EXPECT_EQ(report.find("SPLIT"), std::string::npos);
  const std::vector<const int32_t*> kids = children(at(shell));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_subtype(kids[1]), INTERSET2);
}

TEST_F(SurfaceCleanup, RefusalsChangeNothingAndShowNoBox) {
  add_plane();
  add_plane();
  const Words before = model_words();
  // Not a shell.
  EXPECT_EQ(cleanup_surface_group(at(shell) + rec_headlen(at(shell))), nullptr);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], kCleanupSelectShell);
  // Both options off, and Cancel.
  surface_trim_dialogs().surface_cleanup_dialog = [](int* a, int* b) {
    *a = *b = 0;
    return 1;
  };
  EXPECT_EQ(cleanup_surface_group(at(shell)), nullptr);
  surface_trim_dialogs().surface_cleanup_dialog = [](int*, int*) { return 0; };
  EXPECT_EQ(cleanup_surface_group(at(shell)), nullptr);
  EXPECT_EQ(model_words(), before);
  EXPECT_EQ(boxes(), 0);
  // The presets run and show the statistics.
  surface_trim_dialogs().surface_cleanup_dialog = nullptr;
  EXPECT_NE(cleanup_surface_group(at(shell)), nullptr);
  EXPECT_EQ(boxes(), 1);
}

}  // namespace

}  // namespace model_ops_surface_cleanup_test
