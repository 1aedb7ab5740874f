// Error sets: kinds and file names, the error report and error-triangle
// files read back, closing gap polylines, deleting and separating error
// triangles.
#include "model/ops/error_sets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "formats/exchange_readers.h"
#include "mesh/errors.h"
#include "mesh/mesh_state.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/tests/report_reader_stub.h"
#include "model/operation_values.h"
#include "model/ops/repair_status.h"
#include "model/triangle_topology.h"

namespace model_ops_error_sets_test {

namespace fs = std::filesystem;

namespace {

class ErrorSetsTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    // The kernel's values as at start, whatever a test before left.
    mesh_state_reset();
    operation_values_reset();
    error_report_reader = fake_report_reader;
    report_sets = nullptr;
    report_reads = 0;
    dir_ = fs::temp_directory_path() / ("error-sets-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    free_contexts(model_buffer);
    error_report_reader = read_vdafs_file;
    fs::remove_all(dir_);
    ModelTreeTest::TearDown();
  }
  // A five-point polyline whose last point repeats the first (within 0.05).
  static std::vector<float> closed_five() {
    return {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.05f, 0, 0};
  }

  // A triangle model of n separate triangles; its offset.
  static Off add_model(int n, float dx = 0) {
    const Off g = add_group("M");
    const Off p = add_polyhd(g, n, dx);
    set_record_word20(at(p), 1);
    EXPECT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
    return g;
  }
  static std::vector<TopoTriangle*> triangles(const int32_t* g) { return group_triangles(g); }
  // Sets an error bit with its qualifier, so that every filter level counts it.
  static void flag(TopoTriangle* t, int bit) {
    toptri_set_bit(t, bit);
    toptri_set_bit(t, bit + 1);
  }

  fs::path dir_;
};

TEST_F(ErrorSetsTest, CurveSetKindsFollowTheirNames) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"EDUPL", 17},   {"EETRS", 18},   {"EFLOAT", 19},  {"EEDGE", 20},
               {"EINCONS", 21}, {"EINTERS", 22}, {"EVINTER", 23}, {"EEOLAPS", 24},
               {"EVOLAPS", 25}, {"EOLAPS", 26},  {"OTHER", 3},    {"EDUPL.vdaset", 3}};
  const Off g = add_group("g");
  for (const auto& c : cases) {
    const Off o = add_child(g, NODE, CURVESET, c.name);
    set_record_word20(at(o), 3);
    error_set_kind_by_name(at(o));
    EXPECT_EQ(get_record_word20(at(o)), c.kind) << c.name;
  }
  const Off misc = add_group("EINCONS.vdaset");
  const Off edge = add_group("EEDGE.vdaset");
  const Off other = add_group("EDUPL.vdaset");
  EXPECT_TRUE(is_misc_error_set(at(misc)));
  EXPECT_TRUE(is_misc_error_set(at(edge)));
  EXPECT_FALSE(is_misc_error_set(at(other)));
}

TEST_F(ErrorSetsTest, ErrorFilePathsCutTheBaseAtItsLastDot) {
  std::string suffix;
  ASSERT_TRUE(error_file_suffix(6, &suffix));
  EXPECT_EQ(suffix, "EN-e0");
  EXPECT_FALSE(error_file_suffix(16, &suffix));
  EXPECT_EQ(error_file_path("/tmp/a.b/RVrepair4.stl", "-e1", "stl"),
            fs::path("/tmp/a.b/RVrepair4-e1.stl"));
  EXPECT_EQ(error_file_path("/tmp/a.b/RVrepair4", "-e1", "stl"),
            fs::path("/tmp/a.b/RVrepair4-e1.stl"));
  const fs::path file = dir_ / "RVrepair4-e6.stl";
  write_stl(file, 1);
  delete_error_file(dir_ / "RVrepair4.stl", 42);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ErrorSetsTest, ReportWithAnEmptyFirstSetHasNoGaps) {
  const Off result = add_group("Result", ICKTXT);
  const int32_t model_words = rec_totlen(model_buffer);
  report_sets = [] {
    add_group("gaps");
    add_group("OHOLES.vdaset");
  };
  int32_t* r = at(result);
  int swap = -1, holes = -1, gaps = -1;
  ASSERT_EQ(read_error_report(dir_ / "r.vda", "Model", &r, &swap, &holes, &gaps, 1), 1);
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(holes, 1);
  EXPECT_EQ(swap, 0);
  EXPECT_EQ(rec_totlen(model_buffer), model_words);  // every set group is gone
  EXPECT_STREQ(get_record_name(work_buffer), "Model.gaps");
}

TEST_F(ErrorSetsTest, MiscSetsBecomeErrorCurveObjectsOfTheResult) {
  const Off result = add_group("Result", ICKTXT);
  const Off after = add_group("After");
  report_sets = [this] {
    add_group("gaps");
    const Off n = add_group("NSWAP.vdaset");
    add_curve_set(n, 3);
    const Off inc = add_group("EINCONS.vdaset");
    const Off c = add_curve_set(inc, 4, "whatever");
    add_list(c, POLYL3, {0, 0, 0, 1, 1, 1});
    const Off dup = add_group("EDUPL.vdaset");
    add_curve_set(dup, 2);
    add_group("EEDGE.vdaset");  // empty: dropped
  };
  const std::string after_name = get_record_name(at(after));
  int32_t* r = at(result);
  int swap = 0, holes = 0, gaps = 0;
  ASSERT_EQ(read_error_report(dir_ / "r.vda", "Model", &r, &swap, &holes, &gaps, 1), 1);
  EXPECT_EQ(swap, 1);
  EXPECT_EQ(holes, 0);
  ASSERT_EQ(count_child_records(model_buffer), 2);
  EXPECT_EQ(r, model_buffer + rec_headlen(model_buffer));
  const std::vector<const int32_t*> kids = children(r);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_STREQ(get_record_name(kids[0]), "EINCONS");
  EXPECT_EQ(get_record_word20(kids[0]), 21);
  EXPECT_EQ(entity_get_draw_flags(kids[0], 0xff) & 4, 4);
  EXPECT_EQ(count_child_records(kids[0]), 2);
  EXPECT_EQ(get_record_name(get_nth_child(model_buffer, 2)), after_name);
}

TEST_F(ErrorSetsTest, GapCurvesAreClosedAndKeptAsTheModelsGaps) {
  const Off result = add_group("Result", ICKTXT);
  report_sets = [this] {
    const Off gaps = add_group("gaps");
    const Off curves = add_child(gaps, NODE, CURVESET);
    add_list(curves, POLYL3, closed_five());
    add_list(curves, POLYL3, {0, 0, 0, 5, 0, 0, 5, 5, 0});
  };
  int32_t* r = at(result);
  int swap = 0, holes = 0, gaps = 0;
  ASSERT_EQ(read_error_report(dir_ / "r.vda", "Model", &r, &swap, &holes, &gaps, 1), 1);
  EXPECT_EQ(gaps, 1);
  EXPECT_STREQ(get_record_name(work_buffer), "Model.gaps");
  const int32_t* curves = work_buffer + rec_headlen(work_buffer);
  const std::vector<const int32_t*> polys = children(curves);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(rec_listtype(polys[0]), POLYG3);
  EXPECT_EQ(rec_datalen(polys[0]), 12);
  EXPECT_EQ(rec_listtype(polys[1]), POLYG3);  // the report's gaps close all
  const std::vector<const int32_t*> kids = children(r);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(get_record_word20(kids[0]), 16);
  EXPECT_EQ(count_child_records(model_buffer), 1);
}

TEST_F(ErrorSetsTest, UnreadableReportOrMissingFirstSetFails) {
  const Off result = add_group("Result", ICKTXT);
  int32_t* r = at(result);
  int swap = 0, holes = 0, gaps = 0;
  report_sets = nullptr;  // the reader fails
  EXPECT_EQ(read_error_report(dir_ / "r.vda", "Model", &r, &swap, &holes, &gaps, 1), 0);
  report_sets = [] {};  // reads, adds nothing
  EXPECT_EQ(read_error_report(dir_ / "r.vda", "Model", &r, &swap, &holes, &gaps, 1), 0);
  EXPECT_EQ(report_reads, 2);
}

TEST_F(ErrorSetsTest, GapPolylineWithEqualEndsBecomesAClosedPolygonOfFour) {
  const Off g = add_group("gaps");
  const Off curves = add_child(g, NODE, CURVESET);
  add_list(curves, POLYL3, closed_five());
  add_list(curves, POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0, 0});
  ASSERT_EQ(close_gap_polylines(at(g), 0), 1);
  const std::vector<const int32_t*> polys = children(at(g) + rec_headlen(at(g)));
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(rec_listtype(polys[0]), POLYG3);
  EXPECT_EQ(rec_datalen(polys[0]), 12);
  EXPECT_EQ(rec_listtype(polys[1]), POLYL3);
  EXPECT_EQ(rec_datalen(polys[1]), 15);
  const Off empty = add_group("none");
  EXPECT_EQ(close_gap_polylines(at(empty), 1), 1);
}

TEST_F(ErrorSetsTest, ErrorTrianglesAreReadIntoTheResultAndTheirFilesDeleted) {
  const fs::path base = dir_ / "RVrepair4.stl";
  write_stl(error_file_path(base, "-e1", "stl"), 2);
  int flags[4] = {};
  int32_t* result = nullptr;
  ASSERT_EQ(read_error_triangles(model_buffer, &result, 0, base, 7, 2, flags), 1);
  EXPECT_FALSE(fs::exists(error_file_path(base, "-e1", "stl")));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, model_buffer + rec_headlen(model_buffer));
  EXPECT_EQ(flags[2], 1);
  const int32_t* object = result + rec_headlen(result);
  EXPECT_EQ(get_record_word20(object), 7);
  EXPECT_EQ(count_child_records(object), 2);

  write_stl(error_file_path(base, "-e6", "stl"), 3);
  ASSERT_EQ(read_error_triangles(model_buffer, &result, 0, base, 42, -1, flags), 1);
  std::vector<const int32_t*> kids = children(result);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(get_record_word20(kids[1]), 42);

  write_stl(error_file_path(base, "-e7", "stl"), 1);
  ASSERT_EQ(read_error_triangles(model_buffer, &result, 1, base, 43, 0, flags), 1);
  kids = children(result);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(get_record_word20(kids[0]), 4);
  EXPECT_EQ(count_child_records(kids[0]), 3);
  EXPECT_EQ(flags[0], 1);

  // No file: nothing read, the flag stays.
  flags[3] = 0;
  ASSERT_EQ(read_error_triangles(model_buffer, &result, 0, base, 5, 3, flags), 1);
  EXPECT_EQ(flags[3], 0);
  EXPECT_EQ(count_child_records(model_buffer), 1);
}

TEST_F(ErrorSetsTest, DeleteDuplicatesWithRootActsOnEveryModel) {
  const Off a = add_model(3);
  const Off b = add_model(2, 10);
  flag(triangles(at(a))[1], kErrBitDuplicate);
  flag(triangles(at(b))[0], kErrBitDuplicate);
  flag(triangles(at(b))[1], kErrBitIntersecting);
  int32_t* list[] = {model_buffer};
  EXPECT_EQ(delete_error_triangles(list, 1, kErrBitDuplicate), model_buffer);
  int32_t* ga = get_nth_child(model_buffer, 1);
  int32_t* gb = get_nth_child(model_buffer, 2);
  EXPECT_EQ(context_of(ga)->tri_count, 2u);
  EXPECT_EQ(context_of(gb)->tri_count, 1u);
  EXPECT_TRUE(toptri_bit(triangles(gb)[0], kErrBitIntersecting));
  (void)a;
  (void)b;
}

// Verification marks a duplicate without its qualifier and a duplicate of
// another shell on the bit below: both are duplicates to delete.
TEST_F(ErrorSetsTest, DeleteTakesTheMarksAsVerificationLeavesThem) {
  const Off a = add_model(4);
  const std::vector<TopoTriangle*> t = triangles(at(a));
  toptri_set_bit(t[0], kErrBitDuplicate);
  toptri_set_bit(t[1], kErrBitDuplicate - 2);
  toptri_set_bit(t[2], kErrBitInverted - 2);  // not an inverted normal
  int32_t* list[] = {at(a)};
  delete_error_triangles(list, 1, kErrBitDuplicate);
  EXPECT_EQ(context_of(list[0])->tri_count, 2u);
  delete_error_triangles(list, 1, kErrBitInverted);
  EXPECT_EQ(context_of(list[0])->tri_count, 2u);
}

TEST_F(ErrorSetsTest, DeleteAllErrorsOfOneFace) {
  const Off g = add_group("two faces");
  const Off p1 = add_polyhd(g, 2);
  const Off p2 = add_polyhd(g, 2, 10);
  set_record_word20(at(p1), 1);
  set_record_word20(at(p2), 1);
  ASSERT_EQ(ensure_icktxt(at(p1), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
  for (TopoTriangle* t : triangles(at(g))) flag(t, kErrBitInverted);
  int32_t* second_face = get_nth_child(at(g), 2);
  ASSERT_EQ(get_record_word34(second_face), 1);
  EXPECT_EQ(group_delete_error_triangles(at(g), second_face, kErrBitAny), 1);
  EXPECT_EQ(context_of(at(g))->tri_count, 2u);
  for (TopoTriangle* t : triangles(at(g))) EXPECT_EQ(toptri_set_id(t), 0);
  const Off plain = add_group("plain", ICKTXT);
  EXPECT_EQ(group_delete_error_triangles(at(plain), nullptr, kErrBitAny), 0);
}

TEST_F(ErrorSetsTest, SeparatingKeepsTrianglesWhoseOnlyErrorIsAnInvertedNormal) {
  const Off g = add_model(4);
  const std::vector<TopoTriangle*> t = triangles(at(g));
  flag(t[0], kErrBitDuplicate);
  flag(t[1], kErrBitInverted);  // inverted normal only
  flag(t[2], kErrBitMultiEdge);
  flag(t[2], kErrBitInverted);
  int32_t* list[] = {at(g)};
  for (int bit : {kErrBitAny, kErrBitInverted}) {
    SCOPED_TRACE(bit);
    separate_error_triangles(1, 1, list, 1, bit);
  }
  int32_t* group = list[0];
  ASSERT_TRUE(is_mesh_object(group));
  EXPECT_EQ(context_of(group)->tri_count, 2u);  // the clean one and the inverted one
  std::vector<int32_t> kinds;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (rec_subtype(c) == POLYHD) {
      kinds.push_back(get_record_word20(c));
      EXPECT_EQ(count_child_records(c), 1);
    }
    return true;
  });
  EXPECT_EQ(kinds, (std::vector<int32_t>{7, 41}));
  const std::vector<TopoTriangle*> left = triangles(group);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(toptri_bit(left[0], kErrBitInverted) || toptri_bit(left[1], kErrBitInverted));
}

// Without collecting, each separated triangle is an object of its own: none
// is lost.
TEST_F(ErrorSetsTest, SeparatingWithoutCollectingKeepsEachTriangle) {
  const Off g = add_model(4);
  const std::vector<TopoTriangle*> t = triangles(at(g));
  flag(t[0], kErrBitDuplicate);
  flag(t[1], kErrBitDuplicate);
  flag(t[2], kErrBitMultiEdge);
  int32_t* list[] = {at(g)};
  separate_error_triangles(1, 0, list, 1, kErrBitAny);
  EXPECT_EQ(context_of(list[0])->tri_count, 1u);
  std::vector<int32_t> kinds;
  rec_for_each_child(list[0], [&](const int32_t* c) {
    if (rec_subtype(c) == POLYHD) {
      kinds.push_back(get_record_word20(c));
      EXPECT_EQ(count_child_records(c), 1);
    }
    return true;
  });
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<int32_t>{7, 7, 41}));
}

// The updates after the deletion give each open model its gap outline, so
// the later entries of the list move with the records.
TEST_F(ErrorSetsTest, DeleteKeepsTheListEntriesOnTheirRecords) {
  // Each model: a loose triangle, then a square of two triangles.
  auto add_open_model = [this](float dx) {
    const Off g = add_group("M");
    const Off loose = add_polyhd(g, 1, dx + 5);
    set_record_word20(at(loose), 1);
    const Off sq = add_child(g, NODE, POLYHD);
    set_record_word20(at(sq), 1);
    const float tris[2][9] = {{dx, 0, 0, dx + 1, 0, 0, dx + 1, 1, 0},
                              {dx, 0, 0, dx + 1, 1, 0, dx, 1, 0}};
    for (const auto& t : tris) {
      std::vector<int32_t> r = header(POLYG3, FACE);
      r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
      for (float v : t) r.push_back(float_word(v));
      r[W_DATALEN] = 9;
      lastinsert(at(sq), model_buffer, r.data());
    }
    EXPECT_EQ(ensure_icktxt(at(loose), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
    return g;
  };
  const Off a = add_open_model(0);
  const Off b = add_open_model(10);
  set_record_name(at(a), "first");
  set_record_name(at(b), "second");
  flag(triangles(at(a))[0], kErrBitOverlapping);
  flag(triangles(at(b))[0], kErrBitOverlapping);
  int32_t* face_b = get_nth_child(at(b), 1);
  int32_t* list[] = {at(a), face_b, at(b)};
  int32_t* last = delete_error_triangles(list, 3, kErrBitOverlapping);
  EXPECT_EQ(last, list[2]);
  EXPECT_STREQ(get_record_name(list[0]), "first");
  EXPECT_TRUE(is_mesh_subobject(list[1]));
  EXPECT_STREQ(get_record_name(list[2]), "second");
  EXPECT_EQ(list[1], get_nth_child(list[2], 1));
  EXPECT_EQ(context_of(list[0])->tri_count, 2u);
  EXPECT_EQ(context_of(list[2])->tri_count, 2u);
  // The outlines were added, so the second model did move.
  EXPECT_EQ(count_closed_polygons(list[0]), 1);
  EXPECT_EQ(count_closed_polygons(list[2]), 1);
  EXPECT_NE(list[2], at(b));
}

TEST_F(ErrorSetsTest, DeletingEveryTriangleLeavesAnEmptyModel) {
  const Off g = add_model(2);
  set_op_status(at(g), 0x01);
  for (TopoTriangle* t : triangles(at(g))) flag(t, kErrBitIntersecting);
  int32_t* list[] = {at(g)};
  delete_error_triangles(list, 1, kErrBitAny);
  ASSERT_TRUE(is_mesh_object(list[0]));
  ASSERT_NE(context_of(list[0]), nullptr);
  EXPECT_EQ(context_of(list[0])->tri_count, 0u);
  EXPECT_EQ(get_group_word20(list[0]), 1);
  float lo[3] = {7, 7, 7}, hi[3] = {7, 7, 7};
  EXPECT_EQ(mesh_bounds(list[0], lo, hi), 1);
  EXPECT_EQ(lo[0], 7.0f);  // an empty tree leaves the outputs alone
}

}  // namespace

}  // namespace model_ops_error_sets_test
