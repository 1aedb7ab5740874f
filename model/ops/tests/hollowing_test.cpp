#include "model/ops/hollowing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/shell.h"
#include "mesh/triangles.h"
#include "model/ops/tests/fake_shell_state.h"

namespace model_ops_hollowing_test {

namespace {


std::vector<std::string> g_boxes, g_labels;
int g_poll = 1;

// Triangles of a job, made by hand: n triangles along x.
struct Triangles {
  explicit Triangles(int n) : v(3 * n), t(n), r(n), c(n) {
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) {
        MeshVertex& m = v[3 * i + k];
        m.x = static_cast<float>(i + (k == 1));
        m.y = static_cast<float>(k == 2);
        m.z = static_cast<float>(i);
        t[i].v[k] = &m;
      }
      r[i].topo = &t[i];
      c[i].tri = &r[i];
      c[i].next = i + 1 < n ? &c[i + 1] : nullptr;
    }
  }
  HollowJob job() { return HollowJob{c.empty() ? nullptr : c.data(), static_cast<int>(c.size())}; }
  std::vector<MeshVertex> v;
  std::vector<TopoTriangle> t;
  std::vector<TriRecord> r;
  std::vector<TriCell> c;
};

class Hollowing : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* text) {
      g_boxes.push_back(text);
      return 1;
    };
    s.file_progress_set_label = [](const char* text) { g_labels.push_back(text); };
    s.progress_poll = [] { return g_poll; };
    shell_services_install(s);
    g_boxes.clear();
    g_labels.clear();
    g_poll = 1;
    progress_stop_flag = 0;
  }
  void TearDown() override {
    unload_hollow_library();
    set_hollow_library_path({});
    hollow_triangles_reset();
    shell_services_reset();
    progress_stop_flag = 0;
  }
  // The stand-in loaded, its state cleared and set to deliver n and answer result.
  FakeHollowState& fake(int deliver, int result) {
    set_hollow_library_path(RV_FAKE_SHELL);
    EXPECT_EQ(load_hollow_library(), 1);
    FakeHollowState* s = fake_hollow_state_of(RV_FAKE_SHELL);
    *s = FakeHollowState{};
    s->deliver = deliver;
    s->result = result;
    return *s;
  }
};

TEST_F(Hollowing, AccuracyMinusOneIsHalfTheWallOthersPassUnchanged) {
  struct Case {
    float wall, accuracy, given;
  };
  for (const Case& c : {Case{3.0f, -1.0f, 1.5f}, Case{3.0f, 2.5f, 2.5f}, Case{1.0f, 0.1f, 0.1f}}) {
    FakeHollowState& s = fake(1, 1);
    Triangles tris(4);
    EXPECT_EQ(run_hollowing(tris.job(), HollowParams{c.wall, c.accuracy, 3}), 1);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.init_calls, 1);
    EXPECT_FLOAT_EQ(s.wall, c.wall);
    EXPECT_FLOAT_EQ(s.accuracy, c.given);
    EXPECT_EQ(s.directions, 3);
    EXPECT_EQ(s.triangle_count, 4);
    EXPECT_FLOAT_EQ(s.box.x_max, 4.0f);
    EXPECT_FLOAT_EQ(s.box.z_max, 3.0f);
    EXPECT_TRUE(g_boxes.empty());
    hollow_triangles_reset();
    unload_hollow_library();
  }
}

TEST_F(Hollowing, AccuracyOfZeroOrBelowIsRefusedBeforeTheModuleRuns) {
  for (float accuracy : {0.0f, -0.5f, -2.0f}) {
    FakeHollowState& s = fake(5, 1);
    Triangles tris(2);
    EXPECT_EQ(run_hollowing(tris.job(), HollowParams{3.0f, accuracy, 1}), 0);
    EXPECT_EQ(s.calls, 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(hollow_triangle_count(), 0u);
    g_boxes.clear();
    unload_hollow_library();
  }
  // A wall of 0 with half the wall as accuracy is refused the same way.
  fake(5, 1);
  Triangles tris(2);
  EXPECT_EQ(run_hollowing(tris.job(), HollowParams{0.0f, -1.0f, 1}), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(Hollowing, EveryHundredthTriangleShowsTheCount) {
  fake(250, 1);
  Triangles tris(3);
  EXPECT_EQ(run_hollowing(tris.job(), HollowParams{}), 1);
  EXPECT_EQ(g_labels, (std::vector<std::string>{"number of triangles: 100", "number of triangles: 200"}));
  EXPECT_EQ(hollow_triangle_count(), 250u);
  // The collected triangles as one POLYHD of FACE records, the collector emptied.
  int32_t* group = hollow_triangles_take();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(hollow_triangle_count(), 0u);
  const int32_t* poly = group + rec_headlen(group);
  EXPECT_EQ(rec_subtype(poly), POLYHD);
  EXPECT_EQ(rec_datalen(group), rec_totlen(poly));
  int faces = 0;
  const int32_t* first = poly + rec_headlen(poly);
  for (const int32_t* f = first; f < poly + rec_totlen(poly); f += rec_totlen(f)) {
    EXPECT_EQ(rec_subtype(f), FACE);
    ++faces;
  }
  EXPECT_EQ(faces, 250);
  // The last face's corners are the last delivered triangle's.
  const int32_t* last = first + 249 * rec_totlen(first);
  EXPECT_EQ(std::bit_cast<float>(last[rec_headlen(last)]), 249.0f);
  EXPECT_EQ(std::bit_cast<float>(last[rec_headlen(last) + 3]), 250.0f);
  EXPECT_EQ(hollow_triangles_take(), nullptr);
}

TEST_F(Hollowing, NoTriangleBackSaysSoAndAnswersZero) {
  fake(0, 1);
  Triangles tris(3);
  EXPECT_EQ(run_hollowing(tris.job(), HollowParams{}), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No triangles were created during the hollowing."});
}

TEST_F(Hollowing, FailureAfterTrianglesDropsThem) {
  fake(7, 0);
  Triangles tris(3);
  EXPECT_EQ(run_hollowing(tris.job(), HollowParams{}), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Hollowing exited abnormally -- see log"});
  EXPECT_EQ(hollow_triangle_count(), 0u);
}

TEST_F(Hollowing, StopSaysNothingAndKeepsNoTriangle) {
  FakeHollowState& s = fake(7, 1);
  g_poll = 0;
  progress_stop_flag = 1;
  Triangles tris(3);
  EXPECT_EQ(run_hollowing(tris.job(), HollowParams{}), 0);
  EXPECT_EQ(s.calls, 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(hollow_triangle_count(), 0u);
}

TEST_F(Hollowing, MissingModuleOrEntryIsReportedAndNothingRuns) {
  struct Case {
    std::string path;
    std::string box;
  };
  const std::string noentry = RV_FAKE_SHELL_NOENTRY;
  const Case cases[] = {
      {"/nonexistent/shell10.so", "Could not load DLL /nonexistent/shell10.so, errorcode="},
      {"shell10.so", "Could not load DLL shell10.so, errorcode="},
      {noentry, "Problem loading function shellit from DLL " + noentry},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    set_hollow_library_path(c.path);
    EXPECT_EQ(load_hollow_library(), 0) << c.path;
    ASSERT_EQ(g_boxes.size(), 1u) << c.path;
    EXPECT_EQ(g_boxes[0].rfind(c.box, 0), 0u) << g_boxes[0];
    EXPECT_FALSE(hollow_library_loaded());
    // Hollow then ends with 40668.
    g_boxes.clear();
    Triangles tris(2);
    EXPECT_EQ(run_hollowing(tris.job(), HollowParams{}), 0);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"No triangles were created during the hollowing."});
    unload_hollow_library();
  }
}

}  // namespace

}  // namespace model_ops_hollowing_test
