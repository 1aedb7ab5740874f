#include "triangulate/vdamesh/vdamesh_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "triangulate/trimkernel/trim_context.h"
#include "util/tests/surface_shapes.h"
#include "util/utilmem.h"

// A request that no allocator grants must answer null instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace triangulate_vdamesh_vdamesh_output_test {

using namespace vdm;

void collect(void* data, const char* text) { *static_cast<std::string*>(data) += text; }

OutputTriangle numbered(size_t n) {
  OutputTriangle t;
  for (int k = 0; k < 9; ++k) t.p[k] = static_cast<double>(n * 9 + static_cast<size_t>(k));
  return t;
}

TEST(TriangleOutput, GrowthKeepsEveryTriangle) {
  VdameshRun run;
  TriangleArray out, second;
  const size_t n = 2000;
  for (size_t i = 0; i < n; ++i) {
    const OutputTriangle s = numbered(i + n);
    ASSERT_EQ(append_output_triangle(run, out, &second, numbered(i), &s), 1);
  }
  ASSERT_EQ(out.count, n);
  ASSERT_EQ(second.count, n);
  EXPECT_GE(out.capacity, n);
  EXPECT_LT(out.capacity, 2 * n) << "growth by half, not by doubling or fixed steps";
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 9; ++k) {
      ASSERT_EQ(out.items[i].p[k], numbered(i).p[k]) << i;
      ASSERT_EQ(second.items[i].p[k], numbered(i + n).p[k]) << i;
    }
  EXPECT_FALSE(run.memory_exhausted);
  mm_free(out.items);
  mm_free(second.items);
}

TEST(TriangleOutput, FirstArrayHolds250AndSecondCopiesWithoutRecord) {
  VdameshRun run;
  TriangleArray out, second;
  ASSERT_EQ(append_output_triangle(run, out, &second, numbered(3), nullptr), 1);
  EXPECT_EQ(out.capacity, 250u);
  EXPECT_EQ(second.items[0].p[8], numbered(3).p[8]);
  mm_free(out.items);
  mm_free(second.items);
}

TEST(TriangleOutput, FailedGrowthKeepsTrianglesAndSetsMemoryFlag) {
  VdameshRun run;
  TriangleArray out;
  for (size_t i = 0; i < 250; ++i) ASSERT_EQ(append_output_triangle(run, out, nullptr, numbered(i), nullptr), 1);
  OutputTriangle* items = out.items;
  // Pretend the array is full at a size no allocator can grow.
  const size_t real_capacity = out.capacity;
  out.capacity = out.count = size_t{1} << 44;
  testing::internal::CaptureStderr();
  EXPECT_EQ(append_output_triangle(run, out, nullptr, numbered(999), nullptr), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(run.memory_exhausted);
  EXPECT_EQ(out.items, items);
  EXPECT_EQ(out.count, size_t{1} << 44) << "the triangles made stay counted";
  out.capacity = out.count = real_capacity;
  EXPECT_EQ(out.items[249].p[0], numbered(249).p[0]);
  mm_free(out.items);
}

TEST(ErrorReport, CodeLineAndMemoryLine) {
  struct Case {
    int32_t code;
    bool memory;
    const char* text;
    int32_t code_after;
  } cases[] = {
      {8, false, "vdamesh: triangulation error #8, segment split.\n", 8},
      {0, true, "vdamesh: triangulation error #1, memory end.\n", 0},
      {1, true, "vdamesh: triangulation error #1, memory end.\n", 0},
      {8, true,
       "vdamesh: triangulation error #1, memory end.\n"
       "vdamesh: triangulation error #8, segment split.\n",
       8},
      {13, false, "vdamesh: triangulation error #13, too small trimm curve.\n", 13},
      {20, false, "vdamesh: triangulation error #20, unknown error4.\n", 20},
      {0, false, "", 0},
  };
  for (const Case& c : cases) {
    VdameshRun run;
    std::string log;
    vdamesh_set_log(run, collect, &log);
    run.error = c.code;
    run.memory_exhausted = c.memory;
    vdamesh_print_error(run);
    EXPECT_EQ(log, c.text) << c.code;
    EXPECT_EQ(run.error, c.code_after) << c.code;
  }
}

TEST(ErrorReport, PendingCodeIsReportedAgainAfterANewRun) {
  VdameshRun run;
  std::string log;
  vdamesh_set_log(run, collect, &log);
  run.error = 8;
  ASSERT_EQ(vdamesh_run_begin(run), 1);
  EXPECT_EQ(vdamesh_run_begin(run), 0) << "one run at a time";
  vdamesh_run_end(run);
  ASSERT_EQ(vdamesh_run_begin(run), 1);
  vdamesh_run_end(run);
  vdamesh_print_error(run);
  EXPECT_EQ(log, "vdamesh: triangulation error #8, segment split.\n");
}

TEST(ErrorReport, TextsOfAllCodes) {
  EXPECT_EQ(vdamesh_error_text(0), nullptr);
  EXPECT_EQ(vdamesh_error_text(21), nullptr);
  EXPECT_STREQ(vdamesh_error_text(9), "%1d, multiple or intersecting trimm curves.\n");
  EXPECT_STREQ(vdamesh_error_text(14), "%1d, erraneous trimm curve.\n");
  for (int32_t c = 1; c <= 20; ++c) EXPECT_NE(vdamesh_error_text(c), nullptr) << c;
}

TEST(ErrorReport, MemoryMessageGoesToTheLog) {
  VdameshRun run;
  std::string log;
  vdamesh_set_log(run, collect, &log);
  vdamesh_report_memory(run);
  EXPECT_EQ(log, "ERROR, memory exhausted\n");
  EXPECT_TRUE(run.memory_exhausted);
}

TEST(RunBuffers, MadeAndFreed) {
  VdameshRun run;
  ASSERT_EQ(vdamesh_run_begin(run), 1);
  ASSERT_EQ(vdamesh_alloc_buffers(run, 6, 16), 1);
  EXPECT_EQ(run.patch_word_count, 6u);
  ASSERT_EQ(vdamesh_reserve_points(run, 40), 1);
  EXPECT_EQ(run.point_capacity, 40u);
  ASSERT_EQ(vdamesh_reserve_points(run, 10), 1);
  EXPECT_EQ(run.point_capacity, 40u) << "never shrinks";
  vdamesh_run_end(run);
  EXPECT_EQ(run.points, nullptr);
  EXPECT_EQ(run.polygons.polygons.capacity(), 0u);
  EXPECT_FALSE(run.active);
}

// The plane x = 2 * first, y = 3 * second of the surface.
struct Plane {
  surface_shapes::Shape shape;
  Plane() { surface_shapes::plane(shape, 2, 3, 2.0, 3.0); }
  UtilHandle* definition() { return shape.surface; }
};

TEST(Evaluation, RunParametersAreSwapped) {
  Plane plane;
  double p[3] = {};
  ASSERT_EQ(evaluate_patch_point(plane.definition(), 0.5, 1.5, p), 1);
  EXPECT_DOUBLE_EQ(p[0], 3.0) << "the run's v is the surface's first parameter";
  EXPECT_DOUBLE_EQ(p[1], 1.5);
  EXPECT_DOUBLE_EQ(p[2], 0.0);
}

TEST(Evaluation, EmitUvTriangle) {
  Plane plane;
  VdameshRun run;
  TriangleArray out;
  ASSERT_EQ(emit_uv_triangle(run, plane.definition(), {0, 0}, {1, 0}, {0, 1}, out, nullptr), 1);
  ASSERT_EQ(out.count, 1u);
  const double want[9] = {0, 0, 0, 0, 3, 0, 2, 0, 0};
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(out.items[0].p[k], want[k]) << k;
  EXPECT_EQ(run.error, 0);
  mm_free(out.items);
}

TEST(Evaluation, FailingEvaluationGivesCode4AndNoTriangle) {
  Plane plane;
  UtilHandle* empty = new_spline_context();
  VdameshRun run;
  TriangleArray out;
  EXPECT_EQ(emit_uv_triangle(run, empty, {0, 0}, {1, 0}, {0, 1}, out, nullptr), 0);
  EXPECT_EQ(run.error, 4);
  EXPECT_EQ(out.count, 0u);
  EXPECT_EQ(emit_uv_triangle(run, nullptr, {0, 0}, {1, 0}, {0, 1}, out, nullptr), 0);
  free_util_handle(empty);
  mm_free(out.items);
}

TEST(Evaluation, KernelEvaluatorTakesSurfaceParameters) {
  Plane plane;
  VdameshEngine engine;
  VdameshSurface surfaces[2];
  surfaces[0].definition = plane.definition();
  surfaces[0].kind = kSurfaceSpline;
  surfaces[1].kind = kSurfaceReleased;
  engine.surfaces = surfaces;
  engine.surface_count = 2;
  double p[3] = {};
  ASSERT_EQ(kernel_evaluator(&engine, 1, 1, 0.5, 2.0, p), 1);
  EXPECT_DOUBLE_EQ(p[0], 1.0);
  EXPECT_DOUBLE_EQ(p[1], 6.0);
  EXPECT_EQ(kernel_evaluator(&engine, 2, 1, 0.5, 2.0, p), 0) << "released";
  EXPECT_EQ(kernel_evaluator(&engine, 3, 1, 0.5, 2.0, p), 0) << "no such surface";
  EXPECT_EQ(kernel_evaluator(&engine, 0, 1, 0.5, 2.0, p), 0);
  engine.surfaces = nullptr;
}

}  // namespace triangulate_vdamesh_vdamesh_output_test
