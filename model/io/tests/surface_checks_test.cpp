// Checks of surface models: duplicates moved into a group of their own, the
// gaps between surfaces, the trim loops' clean-up and the check on input.
#include "model/io/surface_checks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "model/io/file_input.h"
#include "surfaces/surfaces_init.h"
#include "triangulate/tests/driver_fixture.h"

namespace model_io_surface_checks_test {

using namespace driver_fixture;

namespace {

std::vector<std::string> g_boxes;

class SurfaceChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    surfaces_init();
    core_memory_reset();
    model_block_init();
    triangulation_values_reset();
    surface_input_settings = SurfaceInputSettings{};
    progress_stop_flag = 0;
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t ? t : "");
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_reset();
    triangulation_values_reset();
    surface_input_settings = SurfaceInputSettings{};
    core_memory_reset();
    core_hooks_reset();
  }

  // A group of the records appended to the model (the surfaces' boxes not
  // cached yet); its offset.
  static std::ptrdiff_t add_group(const std::vector<Words>& records, const char* name = "part") {
    Words g = group_of(records);
    set_record_name(g.data(), name);
    int32_t* r = lastinsert(nullptr, model_buffer, g.data());
    rec_for_each_child(r, [](int32_t* c) {
      invalidate_record_bbox(c);
      return true;
    });
    return r - model_buffer;
  }
  static int32_t* at(std::ptrdiff_t off) { return model_buffer + off; }

  static std::vector<int32_t> subtypes(int32_t* list) {
    std::vector<int32_t> out;
    for (int32_t* c : rec_children(list)) out.push_back(rec_subtype(c));
    return out;
  }
  static std::vector<int32_t*> groups() { return rec_children(model_buffer); }

  // A square trim loop, and a figure eight whose smaller lobe goes.
  static Words square_trim() { return trim_group({{0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f}}); }
  static Words eight_trim() {
    return trim_group({{0.1f, 0.1f, 0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.9f}});
  }
};

// Two identical surfaces: the second with its trim set in the duplicates
// group right after; with three only the first stays.
TEST_F(SurfaceChecks, DuplicatesMoveIntoAGroupRightAfter) {
  for (int copies : {2, 3}) {
    SCOPED_TRACE(copies);
    core_memory_reset();
    model_block_init();
    std::vector<Words> records;
    for (int i = 0; i < copies; ++i) {
      records.push_back(flat_patches(1));
      records.push_back(square_trim());
    }
    records.push_back(flat_patches(1, 5));  // another surface stays
    const std::ptrdiff_t g = add_group(records);
    add_group({flat_patches(1, 9)}, "next");
    int found = 0;
    int32_t* dup = nullptr;
    ASSERT_EQ(surface_find_duplicates(at(g), "part", &found, "SURF Verify", "SURF Duplicate", &dup), 1);
    EXPECT_EQ(found, 1);
    const std::vector<int32_t*> top = groups();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(dup, top[1]);
    EXPECT_EQ(subtypes(top[0]), (std::vector<int32_t>{SURFACE, INTERSET2, SURFACE}));
    std::vector<int32_t> moved;
    for (int i = 1; i < copies; ++i) moved.insert(moved.end(), {SURFACE, INTERSET2});
    EXPECT_EQ(subtypes(top[1]), moved);
    EXPECT_EQ(std::string(get_record_name(top[0])), "part (SURF Verify)");
    EXPECT_EQ(std::string(get_record_name(top[1])), "part (SURF Duplicate)");
    EXPECT_EQ(std::string(get_record_name(top[2])), "next");
    EXPECT_EQ(get_group_word20(top[0]), 1);
    EXPECT_EQ(get_group_word20(top[1]), 2);
    for (int32_t* c : rec_children(top[1])) {
      if (rec_subtype(c) != SURFACE) continue;
      EXPECT_EQ(get_record_word20(c), 36);
      EXPECT_EQ(entity_get_draw_flags(c, 0), 11);
    }
  }
}

// Boxes apart by exactly the tolerance are no duplicates; a group without
// surfaces is left as it was.
TEST_F(SurfaceChecks, ToleranceIsExclusiveAndAGroupWithoutSurfacesStaysAsItWas) {
  triangulation_values().duplicate_tolerance = 0.5f;
  const struct {
    float shift;
    int found;
  } rows[] = {{0.5f, 0}, {0.25f, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shift);
    core_memory_reset();
    model_block_init();
    const std::ptrdiff_t g = add_group({flat_patches(1), flat_patches(1, r.shift)});
    int found = -1;
    int32_t* dup = nullptr;
    ASSERT_EQ(surface_find_duplicates(at(g), "part", &found, nullptr, nullptr, &dup), 1);
    EXPECT_EQ(found, r.found);
    EXPECT_EQ(groups().size(), r.found ? 2u : 1u);
  }

  core_memory_reset();
  model_block_init();
  const std::ptrdiff_t g = add_group({square_trim()});
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  int found = -1;
  EXPECT_EQ(surface_find_duplicates(at(g), "part", &found, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
}

// A stop keeps what moved so far in the duplicates group and answers 0.
TEST_F(SurfaceChecks, StoppedSearchKeepsWhatMoved) {
  ShellServices s = shell_services();
  s.progress_poll = [] { return 0; };
  shell_services_install(s);
  const std::ptrdiff_t g =
      add_group({flat_patches(1), flat_patches(1), flat_patches(1, 3), flat_patches(1, 3)});
  int found = 0;
  int32_t* dup = nullptr;
  EXPECT_EQ(surface_find_duplicates(at(g), "part", &found, nullptr, nullptr, &dup), 0);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(groups().size(), 2u);
  EXPECT_EQ(subtypes(groups()[0]).size(), 3u);  // only the first pair was compared
  EXPECT_EQ(subtypes(groups()[1]).size(), 1u);
}

// Two squares side by side leave their outer border as gap curves, appended
// as the group's last child; a group without surfaces has none.
TEST_F(SurfaceChecks, GapsBecomeTheGroupsLastChild) {
  const std::ptrdiff_t g = add_group({flat_patches(1), flat_patches(1, 1)});
  int found = 0;
  int32_t* r = surface_find_gaps(at(g), &found);
  ASSERT_EQ(r, at(g));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(get_group_word20(r), 2);
  const std::vector<int32_t*> c = rec_children(r);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(rec_subtype(c[2]), INTERSET3);
  EXPECT_EQ(get_record_word20(c[2]), 30);
  EXPECT_EQ(entity_get_draw_flags(c[2], 0), DRAW_WIREFRAME);
  EXPECT_EQ(rec_children(c[2]).size(), 3u);

  const std::ptrdiff_t empty = add_group({square_trim()});
  found = -1;
  ASSERT_EQ(surface_find_gaps(at(empty), &found), at(empty));
  EXPECT_EQ(found, 0);
  EXPECT_EQ(get_group_word20(at(empty)), 1);
}

// The trim loops of a group: a figure eight loses its small lobe (colour
// 242, its surface 247), a square stays (240), an open curve is noted (244).
TEST_F(SurfaceChecks, TrimCleanUpOfAGroup) {
  Words open = trim_group({{0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f}}, POLYL2);
  const std::ptrdiff_t g = add_group(
      {flat_patches(1), eight_trim(), flat_patches(1, 2), square_trim(), flat_patches(1, 4), open,
       flat_patches(1, 6)});
  testing::internal::CaptureStderr();
  EXPECT_EQ(surface_clean_trim_points(at(g)), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<int32_t*> c = rec_children(at(g));
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(get_record_colour_code(c[0]), 247);
  EXPECT_EQ(get_record_colour_code(rec_children(c[1])[0]), 242);
  EXPECT_LT(rec_datalen(rec_children(c[1])[0]), 8);
  EXPECT_NE(get_record_colour_code(c[2]), 247);
  EXPECT_EQ(get_record_colour_code(rec_children(c[3])[0]), 240);
  EXPECT_EQ(get_record_colour_code(rec_children(c[5])[0]), 244);
  EXPECT_NE(err.find("  surf # 1: "), std::string::npos) << err;
  EXPECT_EQ(err.find("surf # 2"), std::string::npos) << err;
  EXPECT_NE(err.find("total "), std::string::npos) << err;
  EXPECT_NE(err.find("NOTE: open trim curve(s) remain\n\n"), std::string::npos) << err;

  // A record with no trim set says so.
  testing::internal::CaptureStderr();
  EXPECT_EQ(surface_clean_trim_points(c[6]), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_boxes.size(), 1u);
}

// The input check: duplicates moved, status 2 on the group; with the check
// off nothing moves.
TEST_F(SurfaceChecks, CheckOnInput) {
  for (int check : {1, 0}) {
    SCOPED_TRACE(check);
    core_memory_reset();
    model_block_init();
    surface_input_settings.check = check;
    const std::ptrdiff_t g = add_group({flat_patches(1), square_trim(), flat_patches(1), eight_trim()});
    testing::internal::CaptureStderr();
    EXPECT_EQ(surface_check_on_input(at(g), "IGES", "curves", "SURF Duplicate"), 1);
    testing::internal::GetCapturedStderr();
    const std::vector<int32_t*> top = groups();
    ASSERT_EQ(top.size(), check ? 2u : 1u);
    if (!check) continue;
    EXPECT_EQ(get_group_word20(top[0]), 2);
    EXPECT_EQ(subtypes(top[1]), (std::vector<int32_t>{SURFACE, INTERSET2}));
    // The duplicate's trim set was cleaned as well.
    EXPECT_EQ(get_record_colour_code(rec_children(top[1])[1] + rec_headlen(rec_children(top[1])[1])), 242);
  }
}

// ---- trim point reduction ------------------------------------------------------

// An open 2D chain (x, y pairs) as a trim set.
Words chain_trim(const std::vector<float>& xy) { return trim_group({xy}, POLYL2); }

// The surface's control points scaled about the origin.
Words scaled(Words surface, float k) {
  for (int32_t* row : rec_children(surface.data())) {
    int32_t* d = row + rec_headlen(row);
    for (int32_t i = 0; i < rec_datalen(row); ++i) d[i] = float_word(word_float(d[i]) * k);
  }
  return surface;
}

std::vector<float> trim_points(int32_t* group, std::size_t child) {
  int32_t* chain = rec_children(rec_children(group)[child])[0];
  const int32_t* d = chain + rec_headlen(chain);
  return std::vector<float>(d, d + rec_datalen(chain));
}

// Eleven points on a line: all but the ends go on a unit patch at a tolerance
// of 0.1; at 2e-6 or less nothing is thinned.
TEST_F(SurfaceChecks, TrimChainsLoseThePointsTheyDoNotNeed) {
  std::vector<float> line;
  for (int i = 0; i <= 10; ++i) line.insert(line.end(), {0.1f * static_cast<float>(i), 0.5f});
  for (const double tolerance : {2e-6, 1e-6, 0.1}) {
    SCOPED_TRACE(tolerance);
    core_memory_reset();
    model_block_init();
    const std::ptrdiff_t g = add_group({flat_patches(1), chain_trim(line)});
    int removed = -1;
    EXPECT_EQ(reduce_trim_points(at(g), tolerance, 0.2, &removed), 1);
    const bool thinned = tolerance > 2e-6;
    EXPECT_EQ(removed, thinned ? 9 : 0);
    EXPECT_EQ(trim_points(at(g), 1).size(), thinned ? 4u : 22u);
    EXPECT_EQ(subtypes(at(g)), (std::vector<int32_t>{SURFACE, INTERSET2}));
  }
}

// Surfaces without a trim set right after them stay word for word.
TEST_F(SurfaceChecks, SurfaceWithoutTrimsIsLeftAsItIs) {
  std::vector<float> line;
  for (int i = 0; i <= 10; ++i) line.insert(line.end(), {0.1f * static_cast<float>(i), 0.5f});
  const std::ptrdiff_t g = add_group({flat_patches(1), flat_patches(1, 5), chain_trim(line)});
  const std::vector<int32_t> first(at(g) + rec_headlen(at(g)),
                                   rec_end(at(g) + rec_headlen(at(g))));
  int removed = 0;
  EXPECT_EQ(reduce_trim_points(at(g), 0.1, 0.2, &removed), 1);
  EXPECT_EQ(removed, 9);
  EXPECT_EQ(subtypes(at(g)), (std::vector<int32_t>{SURFACE, SURFACE, INTERSET2}));
  const int32_t* now = at(g) + rec_headlen(at(g));
  EXPECT_EQ(std::vector<int32_t>(now, rec_end(now)), first);
}

// A net a thousandth of a unit wide gives the largest step, 0.1: a bump of
// 0.04 goes (within half the step), one of 0.06 stays.
TEST_F(SurfaceChecks, TinyNetThinsAtTheLargestStep) {
  for (const float bump : {0.04f, 0.06f}) {
    SCOPED_TRACE(bump);
    core_memory_reset();
    model_block_init();
    const std::vector<float> chain = {0, 0, 1, 0, 2, bump, 3, 0, 4, 0, 5, 0};
    const std::ptrdiff_t g = add_group({scaled(flat_patches(1), 1e-3f), chain_trim(chain)});
    int removed = 0;
    EXPECT_EQ(reduce_trim_points(at(g), 0.01, 0.2, &removed), 1);
    EXPECT_EQ(removed, bump < 0.05f ? 4 : 3);
  }
}

// A B-spline net is measured in its Bezier form: columns at x = 0, 1, 5, 6
// make one span whose Bezier edge along u is 3 long (the net's longest edge
// is 4), so a tolerance of 0.3 gives the step 0.1 and a bump of 0.045 goes.
TEST_F(SurfaceChecks, BsplineNetIsMeasuredInBezierForm) {
  std::vector<Words> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (const float x : {0.0f, 1.0f, 5.0f, 6.0f}) xs.insert(xs.end(), {x, static_cast<float>(i), 0.0f});
    rows.push_back(point_list(BSP_CTRL3, CONTROL, get_header_length_for_subtype(CONTROL), xs));
  }
  const Words surface = node_list(SURFACE, get_header_length_for_subtype(SURFACE), rows);
  const std::vector<float> chain = {0, 0, 1, 0, 2, 0.045f, 3, 0, 4, 0, 5, 0};
  const std::ptrdiff_t g = add_group({surface, chain_trim(chain)});
  int removed = 0;
  EXPECT_EQ(reduce_trim_points(at(g), 0.3, 0.2, &removed), 1);
  EXPECT_EQ(removed, 4);
  EXPECT_EQ(subtypes(at(g)), (std::vector<int32_t>{SURFACE, INTERSET2}));
}

}  // namespace

}  // namespace model_io_surface_checks_test
