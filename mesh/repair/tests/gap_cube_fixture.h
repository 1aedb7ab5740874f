// A cube with one triangle left out, linked, its one gap traced, and the run
// records of meshmend around the fixture's context: the ground of the tests
// of the gap filling stages.
#pragma once

#include <gtest/gtest.h>

#include "mesh/repair/chains.h"
#include "mesh/polygon.h"
#include "mesh/repair/repair_run.h"
#include "mesh/tests/mesh_test_util.h"

class GapCubeTest : public TopologyTest {
 protected:
  RepairTopologyState topo;
  GapFillParams fill;

  // The cube [0, size]^3 without its triangle number `missing` (in the order
  // of for_each_box_triangle). Call under ASSERT_NO_FATAL_FAILURE.
  void open_gap_cube(float size, int missing) {
    int i = 0;
    for_each_box_triangle(cube_box(0, size), [&](Pt p, Pt q, Pt r) {
      if (i++ != missing) add(p, q, r);
    });
    build_topology();
    topo.kernel = &rs;
    topo.total_area = 5.5 * size * size;
    MeshmendRun& run = meshmend_run();
    run.context = &ctx;
    run.topology = &topo;
    run.fill = &fill;
    int err = 0;
    ++ctx.visit_stamp;
    ASSERT_EQ(tree_visit_intersections(ctx.tree, nullptr, &topo.gaps, &topo.gap_count, &err,
                                       nullptr, &ctx),
              1);
    ASSERT_EQ(topo.gap_count, 1);
  }

  // Frees what open_gap_cube made and resets the run records.
  void free_gap_cube() {
    plg_list_free(&topo.gaps);
    trilist_free(&topo.floating, &ctx);
    meshmend_run_reset();
  }
};
