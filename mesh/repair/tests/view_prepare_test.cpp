// 2D drawing views on the separation tool's run.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/repair/face_groups.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/repair/view_prepare.h"
#include "mesh/shells.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tolerance.h"
#include "util/getopt.h"

namespace mesh_repair_view_prepare_test {

namespace {

using Words = std::vector<int32_t>;

// The 2D drawing's argument vector of the separation.
struct Args {
  std::vector<std::string> words;
  std::vector<char*> ptrs;
  Args() {
    char m[32];
    std::snprintf(m, sizeof m, "%f", 10.0 * point_tolerance);
    words = {"meshpart", "-Fb", "-f", "dummy", "-V7", "-Ob", "-o", "dummy2", "-t 1", "-h", "dummy3", "-m", m};
    for (std::string& s : words) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return ptrs.data(); }
};

// The three buffers of one view, each with an empty root.
struct ViewBuffers {
  RecordBuffer b[3] = {};
  ViewBuffers() {
    for (RecordBuffer& r : b) buffer_append_new_record(&r, NODE, ROOT, nullptr);
  }
  ~ViewBuffers() {
    for (RecordBuffer& r : b) free_record_buffer(&r);
  }
  ViewBuffers(const ViewBuffers&) = delete;
  ViewBuffers& operator=(const ViewBuffers&) = delete;
  // Polylines in buffer i's one group; -1 when it has no group.
  int polylines(int i) {
    const auto groups = rec_children(b[i].root);
    if (groups.empty()) return -1;
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(rec_subtype(groups[0]), INTERSET3);
    return static_cast<int>(rec_children(groups[0]).size());
  }
};

int g_stop_at = -1;
void stop_at_percent(int percent) {
  if (percent == g_stop_at) progress_stop_flag = 1;
}

class ViewPrepareTest : public ::testing::Test {
 protected:
  MeshContext* run = nullptr;
  float saved_tolerance = 0.0f;

  void SetUp() override {
    mesh_state_reset();
    meshpart_run_reset();
    util_getopt_reset();
    saved_tolerance = point_tolerance;
    progress_stop_flag = 0;
    g_stop_at = -1;
  }
  void TearDown() override {
    shell_services_install(shell_services_headless());
    progress_stop_flag = 0;
    meshpart_release();
    meshpart_run_reset();
    util_getopt_reset();
    point_tolerance = saved_tolerance;
    mesh_state_reset();
  }

  // A box with a block on its top, separated as the drawing separates.
  void separate() {
    std::vector<Words> facets;
    auto add = [&](const Box& b) {
      for_each_box_triangle(b, [&](Pt a, Pt p, Pt c) {
        facets.push_back(face_record_words({a[0], a[1], a[2], p[0], p[1], p[2], c[0], c[1], c[2]}));
      });
    };
    add(Box{0, 0, 0, 4, 2, 3});
    add(Box{1, 0.5f, 3, 2, 1.5f, 4});
    const Words group = list_record_words(GROUP, {list_record_words(POLYHD, facets)});
    Args a;
    testing::internal::CaptureStderr();
    run = meshpart_run_views(a.argc(), a.argv(), group.data());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(run, nullptr);
    ASSERT_GT(meshpart_faces().count, 0);
  }

  // Every corner's coordinates and every triangle's face, in walk order.
  std::vector<float> model_state() {
    std::vector<float> out;
    tree_for_each_triangle(run->tree, run, [&](TopoTriangle* t) {
      for (const MeshVertex* v : t->v) out.insert(out.end(), {v->x, v->y, v->z});
      out.push_back(static_cast<float>(t->group));
      out.insert(out.end(), t->normal, t->normal + 3);
      out.insert(out.end(), t->rec->box, t->rec->box + 6);
      return true;
    });
    return out;
  }

  int prepare(ViewBuffers& v, int view, const double* normal = nullptr,
              const double* point = nullptr, float* matrix_out = nullptr) {
    float m[12];
    set_identity_3x4(m);
    testing::internal::CaptureStderr();
    const int r = meshpart_prepare_view(run, normal, point, view, nullptr, &v.b[0], &v.b[1],
                                        &v.b[2], 0.0, m);
    testing::internal::GetCapturedStderr();
    if (matrix_out) std::copy(m, m + 12, matrix_out);
    return r;
  }
};

TEST_F(ViewPrepareTest, EveryViewDrawsAndLeavesTheModelExactlyAsItWas) {
  ASSERT_NO_FATAL_FAILURE(separate());
  const std::vector<float> before = model_state();
  const double plus_x[3] = {1, 0, 0}, centre[3] = {2, 1, 2};
  for (int view = 0; view <= 7; ++view) {
    SCOPED_TRACE(view == 7 ? std::string("section") : std::string(view_label(view)));
    ViewBuffers v;
    const bool section = view == 7;
    ASSERT_EQ(prepare(v, section ? -1 : view, section ? plus_x : nullptr, section ? centre : nullptr), 1);
    EXPECT_GT(v.polylines(0), 0);
    if (view == 6) {
      EXPECT_GT(v.polylines(1), 0);  // the far corner's edges
    }
    if (section) {
      EXPECT_GT(v.polylines(2), 0);
    } else {
      EXPECT_EQ(v.polylines(2), -1);
    }
    EXPECT_EQ(model_state(), before);
  }
}

TEST_F(ViewPrepareTest, APlaneMissingTheModelGivesThePlainViewWithoutHatching) {
  ASSERT_NO_FATAL_FAILURE(separate());
  const double plus_x[3] = {1, 0, 0}, outside[3] = {9, 1, 2};
  ViewBuffers cut, missed;
  ASSERT_EQ(prepare(cut, -1, plus_x, std::array<double, 3>{2, 1, 2}.data()), 1);
  ASSERT_EQ(prepare(missed, -1, plus_x, outside), 1);
  EXPECT_GT(cut.polylines(2), 0);
  EXPECT_EQ(missed.polylines(2), -1);
  EXPECT_GT(missed.polylines(0), 0);
}

TEST_F(ViewPrepareTest, ASectionAlongZLeavesTheModelUnturnedAtThePointsDepth) {
  ASSERT_NO_FATAL_FAILURE(separate());
  const double plus_z[3] = {0, 0, 1}, centre[3] = {2, 1, 1.5};
  ViewBuffers v;
  float m[12];
  ASSERT_EQ(prepare(v, -1, plus_z, centre, m), 1);
  float identity[12];
  set_identity_3x4(identity);
  EXPECT_EQ(std::vector<float>(m, m + 12), std::vector<float>(identity, identity + 12));
  EXPECT_GT(v.polylines(2), 0);  // the plane z = 1.5 cuts the box
}

TEST_F(ViewPrepareTest, AStopAtAnyStepFailsTheViewAndPutsTheModelBack) {
  for (int percent = 91; percent <= 97; ++percent) {
    SCOPED_TRACE(percent);
    ASSERT_NO_FATAL_FAILURE(separate());
    const std::vector<float> before = model_state();
    ShellServices s = shell_services_headless();
    s.progress_set_percent = stop_at_percent;
    shell_services_install(s);
    g_stop_at = percent;
    ViewBuffers v;
    const double plus_x[3] = {1, 0, 0}, centre[3] = {2, 1, 2};
    EXPECT_EQ(prepare(v, -1, plus_x, centre), 0);
    EXPECT_EQ(model_state(), before);
    TearDown();
    SetUp();
  }
}

// A view turns the model's vertices and puts them back; what it did with the
// triangles it shares may have merged vertices, so the model keeps no record
// of a whole weld from before it.
class SnapshotTest : public MeshTest {};

TEST_F(SnapshotTest, TheModelPutBackKeepsItsPointsAndNoWeldRecord) {
  TriCell* list = nullptr;
  push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  push_tri(&list, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
  tree_over(list, &ctx);
  trilist_free(&list, &ctx);
  const float tol = 1e-3f;
  int err = 0;
  ASSERT_EQ(topo_build(ctx.tree, &tol, nullptr, &err, &ctx), 1);
  ASSERT_EQ(ctx.welded_tolerance, tol);
  std::vector<float> before;
  for (TopoTriangle* t : tree_triangles())
    for (const MeshVertex* v : t->v) before.insert(before.end(), {v->x, v->y, v->z});
  ModelSnapshot snap;
  ASSERT_EQ(model_snapshot_save(&ctx, &snap), 1);
  float matrix[12];
  view_orient(snap.list, 6, matrix);
  model_snapshot_restore(&snap);
  std::vector<float> after;
  for (TopoTriangle* t : tree_triangles())
    for (const MeshVertex* v : t->v) after.insert(after.end(), {v->x, v->y, v->z});
  EXPECT_EQ(after, before);
  EXPECT_LT(ctx.welded_tolerance, 0.0f);
}

}  // namespace

}  // namespace mesh_repair_view_prepare_test
