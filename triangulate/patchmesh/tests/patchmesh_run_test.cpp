#include "triangulate/patchmesh/patchmesh_run.h"

#include <gtest/gtest.h>

#include <string>

namespace triangulate_patchmesh_patchmesh_run_test {

using namespace pmesh;

void collect(void* data, const char* text) { static_cast<std::string*>(data)->append(text); }

TEST(PatchRun, ErrorReportNamesTheEngine) {
  PatchRun2 run;
  std::string log;
  patch_set_log2(run, collect, &log);
  run.error = kErrIntersectingTrims2;
  report_triangulation_error2(run);
  EXPECT_EQ(log, "Tarvolund: triangulation error #9, multiple or (self)intersecting trim curves.\n");
}

}  // namespace triangulate_patchmesh_patchmesh_run_test
