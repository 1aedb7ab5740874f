// The run of one group of loops: grid, tolerances, failures.
#include "triangulate/vdamesh/vdamesh_group.h"

#include <gtest/gtest.h>

#include <string>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/vdamesh/tests/engine_fixture.h"
#include "util/breakpoints.h"
#include "util/bspl.h"

namespace triangulate_vdamesh_vdamesh_group_test {

using namespace vdm;
using vdm_engine_test::EngineTest;

constexpr double kTop = kBreakpointHighSentinel;

TEST(KnotTolerances, SmallestWidthAtMostTheFixedSpacing) {
  VdameshRun run;
  const double unit[] = {-kTop, 0, 1, 2, 3, kTop};
  vdamesh_knot_tolerances(run, 3, unit, 3, unit);
  EXPECT_EQ(run.parameter_tol, 2.220446049250313e-14);
  EXPECT_EQ(run.parameter_spacing, 2.220446049250313e-13);
  EXPECT_EQ(run.tiny, 2.220446049250313e-15);
  const double narrow[] = {-kTop, 0, 1e-13, 1, kTop};
  vdamesh_knot_tolerances(run, 1, unit, 2, narrow);
  EXPECT_DOUBLE_EQ(run.parameter_tol, 1e-14);
  EXPECT_DOUBLE_EQ(run.parameter_spacing, 1e-13);
}

class Run : public EngineTest {
 protected:
  // The run of one group of the surface as the engine starts it; basis
  // false runs without a basis object.
  int run_group(int32_t id, trimk::TrimLoop* const* loops, double chord, double edge, bool basis = true) {
    VdameshSurface& s = engine->surfaces[id - 1];
    VdameshRun& run = engine->run;
    run.engine = engine;
    run.kernel = engine->kernel;
    run.v_breaks = s.v_breaks->values;
    run.u_breaks = s.u_breaks->values;
    run.definition = s.definition;
    UtilHandle* b = basis ? create_basis_object(s.definition, BASIS_BEZIER) : nullptr;
    const int r = vdamesh_run_group(engine, s.domain.spans_v, s.domain.spans_u, loops, chord, edge, s.triangles,
                                    nullptr, b);
    if (b) {
      b->data = nullptr;
      free_util_handle(b);
    }
    return r;
  }
  trimk::TrimLoop* none[1] = {nullptr};
};

TEST_F(Run, OnePatchIsOneSubdivision) {
  // A flat patch within the tolerance is one cell: two triangles.
  const int32_t one = add_plane(1, 1);
  ASSERT_EQ(run_group(one, none, 0.01, -1), 1);
  EXPECT_EQ(engine->surfaces[one - 1].triangles.count, 2u);
  EXPECT_NEAR(triangle_area(one), 1, 1e-12);
  // Six flat patches, joined in rows: twelve.
  const int32_t six = add_plane(3, 2);
  ASSERT_EQ(run_group(six, none, 0.01, -1), 1);
  EXPECT_EQ(engine->surfaces[six - 1].triangles.count, 12u);
  EXPECT_NEAR(triangle_area(six), 6, 1e-12);
  EXPECT_EQ(log, "");
}

TEST_F(Run, ToleranceEdgeLengthAlone) {
  // No chord tolerance: edges of at most 0.5 on a unit patch.
  const int32_t one = add_plane(1, 1);
  ASSERT_EQ(run_group(one, none, -1, 0.5), 1);
  EXPECT_EQ(engine->surfaces[one - 1].triangles.count, 8u);
}

TEST_F(Run, BothTolerancesRefused) {
  const int32_t one = add_plane(1, 1);
  EXPECT_EQ(run_group(one, none, -1, -1), 0);
  EXPECT_EQ(log, "ERROR :erraneous tolerances, give again");
  EXPECT_EQ(engine->run.error, 0);
  EXPECT_EQ(engine->surfaces[one - 1].triangles.count, 0u);
}

TEST_F(Run, UncodedFailureAfterACodedOneReportsItsOwnCode) {
  const int32_t one = add_plane(1, 1);
  engine->run.error = kErrSegmentSplit;  // left by an earlier run
  EXPECT_EQ(run_group(one, none, 0.01, -1, false), 0);
  EXPECT_EQ(engine->run.error, kErrUnknown);
  vdamesh_print_error(engine->run);
  EXPECT_EQ(log, "vdamesh: triangulation error #20, unknown error4.\n");
}

TEST_F(Run, FailingSecondGroupKeepsTheFirstAndFailsTheSurface) {
  set_tolerances(0.01, -1);
  // The same holed plane twice; the second also gets a loop too small to
  // be separated, in a group of its own.
  int32_t ids[2];
  for (int32_t& id : ids) {
    id = add_plane(2, 2);
    add_rect(id, 0, 0, 2, 2);
    add_rect(id, 0.6, 0.6, 1.4, 1.4, true);
  }
  const int32_t tiny = add_rect(ids[1], 0.2, 0.2, 0.2 + 1e-6, 0.2 + 1e-6);
  trimk::trim_set_loop_group(engine->kernel, tiny, 7);
  ASSERT_EQ(vdamesh_triangulate_surface(engine, ids[0], 1), 1);
  EXPECT_EQ(log, "");
  EXPECT_EQ(vdamesh_triangulate_surface(engine, ids[1], 1), 0);
  EXPECT_EQ(log, "vdamesh: triangulation error #13, too small trimm curve.\n");
  const size_t good = engine->surfaces[ids[0] - 1].triangles.count;
  EXPECT_GT(good, 0u);
  EXPECT_EQ(engine->surfaces[ids[1] - 1].triangles.count, good);
}

}  // namespace triangulate_vdamesh_vdamesh_group_test
