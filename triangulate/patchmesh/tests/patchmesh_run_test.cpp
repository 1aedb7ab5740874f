#include "triangulate/patchmesh/patchmesh_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "triangulate/patchmesh/tests/patch_grids.h"

namespace triangulate_patchmesh_patchmesh_run_test {

using namespace pmesh;
using patchmesh_test::flat_grid;

void collect(void* data, const char* text) { static_cast<std::string*>(data)->append(text); }

struct LoggedRun {
  LoggedRun() { patch_set_log2(run, collect, &log); }
  PatchRun2 run;
  std::string log;
};

TEST(PatchRun, ErrorReportNamesTheEngine) {
  struct Case {
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {9, "Tarvolund: triangulation error #9, multiple or (self)intersecting trim curves.\n"},
      {12, "Tarvolund: triangulation error #12, non standard trimm curves.\n"},
      {13, "Tarvolund: triangulation error #13, too small trim curve.\n"},
      {14, "Tarvolund: triangulation error #14, erroneous trim curve.\n"},
      {16, "Tarvolund: triangulation error #16, unknown error16.\n"},
      {20, "Tarvolund: triangulation error #20, unknown error20.\n"},
      {0, ""},
      {21, ""},
  };
  for (const Case& c : cases) {
    LoggedRun r;
    r.run.error = c.code;
    report_triangulation_error2(r.run);
    EXPECT_EQ(r.log, c.line) << c.code;
  }
  EXPECT_EQ(patch_error_text2(0), nullptr);
  const char* const table[20] = {
      "%1d, memory end.\n",
      "%1d, CFL open.\n",
      "%1d, CFL close.\n",
      "%1d, surface patch conversion.\n",
      "%1d, surface subdivision.\n",
      "%1d, polygon triangulation.\n",
      "%1d, grid node copying.\n",
      "%1d, segment split.\n",
      "%1d, multiple or (self)intersecting trim curves.\n",
      "%1d, grid corner node not found.\n",
      "%1d, polygon gathering.\n",
      "%1d, non standard trimm curves.\n",
      "%1d, too small trim curve.\n",
      "%1d, erroneous trim curve.\n",
      "%1d, self intersecting trim curve.\n",
      "%1d, unknown error16.\n",
      "%1d, unknown error17.\n",
      "%1d, unknown error18.\n",
      "%1d, unknown error19.\n",
      "%1d, unknown error20.\n",
  };
  for (int32_t code = 1; code <= 20; ++code) EXPECT_STREQ(patch_error_text2(code), table[code - 1]) << code;
}

TEST(PatchRun, MemoryLineComesFirstAndOnce) {
  LoggedRun r;
  r.run.pool.memory_exhausted = true;
  r.run.error = kErrSubdivision2;
  report_triangulation_error2(r.run);
  EXPECT_EQ(r.log,
            "Tarvolund: triangulation error #1, memory end.\n"
            "Tarvolund: triangulation error #5, surface subdivision.\n");
  LoggedRun s;
  s.run.memory_exhausted = true;
  s.run.error = kErrMemory2;
  report_triangulation_error2(s.run);
  EXPECT_EQ(s.log, "Tarvolund: triangulation error #1, memory end.\n");
}

TEST(PatchRun, TolerancesSetTheSwitches) {
  const auto g = flat_grid();
  struct Case {
    double chord, edge;
    int result;
    bool chord_on, edge_on;
  };
  const Case cases[] = {
      {1e-5, 1e-5, 0, false, false},  // both at most 1e-5: the message, 0
      {0, -1, 0, false, false},
      {1.1e-5, 0, 1, true, false},  // only one test on
      {0, 2e-5, 1, false, true},
      {0.01, 1, 1, true, true},
  };
  for (const Case& c : cases) {
    LoggedRun r;
    r.run.error = 7;
    EXPECT_EQ(patch_run_setup2(r.run, g.data(), 1, 1, c.chord, c.edge), c.result);
    EXPECT_EQ(r.run.chord_on, c.chord_on);
    EXPECT_EQ(r.run.edge_on, c.edge_on);
    EXPECT_EQ(r.run.error, 0);
    EXPECT_EQ(r.log, c.result ? "" : "ERROR :erraneous tolerances, give again");
  }
}

TEST(PatchRun, TolerancesInModelUnits) {
  // The switches compare the values as given: a chord of 5e-6 m (5 µm) is
  // no test at all, and 1e-5 in (0.25 µm) neither; 2e-5 in is one.
  const auto g = flat_grid();
  LoggedRun metres;
  EXPECT_EQ(patch_run_setup2(metres.run, g.data(), 1, 1, 5e-6, 5e-6), 0);
  LoggedRun inches;
  EXPECT_EQ(patch_run_setup2(inches.run, g.data(), 1, 1, 1e-5, 1e-5), 0);
  LoggedRun fine;
  EXPECT_EQ(patch_run_setup2(fine.run, g.data(), 1, 1, 2e-5, 0), 1);
}

TEST(PatchRun, BadSurfacesAreRefused) {
  auto g = flat_grid();
  LoggedRun r;
  EXPECT_EQ(patch_run_setup2(r.run, g.data(), 0, 1, 0.1, 1), 0);
  EXPECT_EQ(patch_run_setup2(r.run, g.data(), 1, -2, 0.1, 1), 0);
  EXPECT_EQ(patch_run_setup2(r.run, nullptr, 1, 1, 0.1, 1), 0);
  g[47] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(patch_run_setup2(r.run, g.data(), 1, 1, 0.1, 1), 0);
  g[47] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(patch_run_setup2(r.run, g.data(), 1, 1, 0.1, 1), 0);
  EXPECT_EQ(r.run.grid, nullptr);
  EXPECT_EQ(r.log, "");
}

TEST(PatchRun, LoopsAreCopiedSwappedAndBoxed) {
  const auto g = flat_grid(2, 3);
  LoggedRun r;
  ASSERT_EQ(patch_run_setup2(r.run, g.data(), 2, 3, 0.1, 1), 1);
  TrimLoopSet2 loops;
  // (v, u) pairs: v from 0.5 to 2.5, u from 0.25 to 1.75.
  loops.loops.push_back({{0.5, 0.25}, {2.5, 0.25}, {2.5, 1.75}, {0.5, 1.75}, {0.5, 0.25}});
  const TrimLoopSet2 before = loops;
  ASSERT_EQ(patch_run_set_loops2(r.run, &loops), 1);
  EXPECT_EQ(loops.loops, before.loops);  // the caller's loops stay as they were
  ASSERT_EQ(r.run.loops.size(), 1u);
  EXPECT_EQ(r.run.loops[0][1].u, 0.25);
  EXPECT_EQ(r.run.loops[0][1].v, 2.5);
  ASSERT_EQ(r.run.boxes.size(), 1u);
  EXPECT_EQ(r.run.boxes[0].umin, 0.25);
  EXPECT_EQ(r.run.boxes[0].umax, 1.75);
  EXPECT_EQ(r.run.boxes[0].vmin, 0.5);
  EXPECT_EQ(r.run.boxes[0].vmax, 2.5);
  // No loops: no trimming.
  EXPECT_EQ(patch_run_set_loops2(r.run, nullptr), 1);
  EXPECT_TRUE(r.run.loops.empty());
}

TEST(PatchRun, NonStandardLoopsGiveError12) {
  const auto g = flat_grid(2, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<std::array<double, 2>> loop;  // (v, u)
    int result;
  };
  const Case cases[] = {
      {{{0.5, -0.1}, {1, 0.5}, {0.5, 0.5}, {0.5, -0.1}}, 0},  // min u < 0
      {{{0.5, 2.1}, {1, 2.5}, {0.5, 2.5}, {0.5, 2.1}}, 0},    // min u > n
      {{{-1e-9, 1}, {1, 1.5}, {0, 1.5}, {-1e-9, 1}}, 0},      // min v < 0
      {{{3.5, 1}, {3.7, 1.5}, {3.5, 1.5}, {3.5, 1}}, 0},      // min v > m
      {{{0.5, 0.5}, {nan, 0.5}, {0.5, 1}, {0.5, 0.5}}, 0},    // not finite
      {{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, 1},          // the whole domain
      {{{3, 2}, {3.5, 2.5}, {3, 2.5}, {3, 2}}, 1},            // min u = n, min v = m
  };
  for (const Case& c : cases) {
    LoggedRun r;
    ASSERT_EQ(patch_run_setup2(r.run, g.data(), 2, 3, 0.1, 1), 1);
    TrimLoopSet2 loops;
    loops.loops.push_back(c.loop);
    EXPECT_EQ(patch_run_set_loops2(r.run, &loops), c.result);
    EXPECT_EQ(r.run.error, c.result ? 0 : kErrNonStandardTrims2);
    if (!c.result) {
      report_triangulation_error2(r.run);
      EXPECT_EQ(r.log, "Tarvolund: triangulation error #12, non standard trimm curves.\n");
    }
  }
}

TEST(PatchRun, ReportGoesToStderrWithoutALog) {
  PatchRun2 run;
  run.error = kErrCornerNode2;
  testing::internal::CaptureStderr();
  report_triangulation_error2(run);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tarvolund: triangulation error #10, grid corner node not found.\n");
}

}  // namespace triangulate_patchmesh_patchmesh_run_test
