// Triangle skin into the model and into one STL over several calls; the
// edge-line sketch's brackets, refusals, facing test, cut loop and repair settings.
#include "model/ops/triangle_skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/header_fields.h"
#include "core/shell.h"
#include "mesh/slice/resample.h"
#include "mesh/slice/skin.h"
#include "model/operation_values.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

namespace model_ops_triangle_skin_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_log;  // boxes and hook calls in order

std::vector<int32_t> list_header(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(h.data(), listtype, subtype);
  return h;
}
void append(std::vector<int32_t>& list, const std::vector<int32_t>& child) {
  list.insert(list.end(), child.begin(), child.end());
  list[W_DATALEN] += static_cast<int32_t>(child.size());
}
// A layer holding a closed circle of n points of radius r at height z.
std::vector<int32_t> layer(int n, float r, float z) {
  std::vector<int32_t> c = list_header(POLYG3, PDATA);
  for (int i = 0; i < n; ++i) {
    const double a = 6.283185307179586 * i / n;
    for (float v : {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), z})
      c.push_back(float_word(v));
  }
  c[W_DATALEN] = 3 * n;
  std::vector<int32_t> l = list_header(NODE, INTERSET3);
  append(l, c);
  return l;
}
std::vector<int32_t> stack(const std::vector<std::vector<int32_t>>& layers) {
  std::vector<int32_t> g = list_header(NODE, GROUP);
  for (const auto& l : layers) append(g, l);
  return g;
}

class SkinAndSketch : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    g_log.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* t) {
      g_log.emplace_back(t);
      return 1;
    };
    s.msg_box_yes_no = s.msg_box_ok;
    s.msg_box_ok_cancel = s.msg_box_ok;
    shell_services_install(s);
    operation_values_reset();
    edge_sketch_hooks_reset();
    dir_ = fs::temp_directory_path() / ("skin_sketch_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    skin_driver_reset();
    edge_sketch_hooks_reset();
    operation_values_reset();
    free_contexts(model_buffer);
    shell_services_reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ModelTreeTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(SkinAndSketch, StreamingCallsZeroOneOneTwoWriteOneStlOfAllThree) {
  std::vector<std::vector<int32_t>> layers;
  for (int k = 0; k < 4; ++k) layers.push_back(layer(24, 3, static_cast<float>(k)));
  // The skin resamples at 0.3: each circle becomes m points.
  std::vector<int32_t> resampled;
  int failure = 0;
  ASSERT_EQ(resample_sections(stack({layers[0]}).data(), &resampled, 0.3f, &failure), 1);
  const int32_t* c0 = resampled.data() + rec_headlen(resampled.data());
  const int m = rec_datalen(c0 + rec_headlen(c0)) / 3;
  const std::string path = (dir_ / "scan").string();
  const int codes[3] = {0, 1, 1};
  for (int k = 0; k < 3; ++k) {
    std::vector<int32_t> pair = stack({layers[k], layers[k + 1]});
    EXPECT_EQ(triangle_skin(pair.data(), path.c_str(), codes[k]), pair.data()) << k;
  }
  std::vector<int32_t> last = stack({layers[3]});
  EXPECT_EQ(triangle_skin(last.data(), path.c_str(), 2), last.data());
  // Strips of the three calls, the caps of the first; the count in the
  // header covers them all.
  std::ifstream in(dir_ / "scan.stl", std::ios::binary);
  ASSERT_TRUE(in);
  char head[84];
  ASSERT_TRUE(in.read(head, sizeof head));
  uint32_t count = 0;
  std::memcpy(&count, head + 80, 4);
  EXPECT_EQ(count, static_cast<uint32_t>(3 * 2 * m + 2 * (m - 2)));
  EXPECT_EQ(fs::file_size(dir_ / "scan.stl"), 84u + 50u * count);
}

TEST_F(SkinAndSketch, WithoutAPathTheSkinIsAppendedToTheModel) {
  std::vector<int32_t> input = stack({layer(16, 3, 0), layer(16, 3, 1)});
  int32_t* g = triangle_skin(input.data(), nullptr, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rec_end(g), rec_end(model_buffer));
  EXPECT_TRUE(is_mesh_object(g));
  EXPECT_STREQ(get_record_name(g), "triangle skin");
  ASSERT_NE(icktxt_context(g), nullptr);
  EXPECT_GT(icktxt_context(g)->tri_count, 32u);
  // Sections of another kind: message 2758, nothing added.
  const int32_t before = rec_totlen(model_buffer);
  std::vector<int32_t> curve = list_header(POLYG3, PDATA);
  EXPECT_EQ(triangle_skin(curve.data(), nullptr, 0), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), before);
}

TEST_F(SkinAndSketch, StartAndEndBracketTheDrawing) {
  EdgeSketchHooks& h = edge_sketch_hooks();
  h.set_edgeline_busy = [](int idle) { g_log.push_back("busy " + std::to_string(idle)); };
  h.tools_window_enable = [](int on) { g_log.push_back("tools " + std::to_string(on)); };
  h.tools_push_hint = [](int id) { g_log.push_back("push " + std::to_string(id)); };
  h.tools_pop_hint = [] { g_log.push_back("pop"); };
  h.tools_default_help = [] { g_log.push_back("help"); };
  h.redraw = [](const char* r) { g_log.push_back(r); };
  edge_sketch_start();
  edge_sketch_end();
  EXPECT_EQ(g_log, (std::vector<std::string>{"busy 0", "tools 0", "push 41511", "pop",
                                             "end_edgeline_pick", "help", "busy 1"}));
}

TEST_F(SkinAndSketch, SplitRefusesOpenCurvesAndSaysTheCutterIsMissing) {
  const Off g = add_group("G");
  const Off open = add_points(g, POLYL3, 4);
  const Off closed = add_points(g, POLYG3, 4);
  // Without a view nothing happens.
  edge_sketch_split(at(closed));
  EXPECT_TRUE(g_log.empty());
  edge_sketch_hooks().view_direction = [](float d[3]) {
    d[0] = 0, d[1] = 0, d[2] = 1;
    return 1;
  };
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  edge_sketch_split(nullptr);
  edge_sketch_split(at(open));
  edge_sketch_split(at(closed));
  EXPECT_EQ(g_log, (std::vector<std::string>{"The edge sketch curve must be closed.",
                                             "Edge line sketch is not available."}));
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
}

TEST_F(SkinAndSketch, OnlyFacesTurnedToTheEyeAreFrontFacing) {
  const Off g = add_group("M");
  const Off p = add_child(g, NODE, POLYHD);
  set_record_word20(at(p), 1);
  add_list(p, POLYG3, {0, 0, 0, 1, 0, 0, 1, 1, 0});
  rec_for_each_child(at(p), [](int32_t* f) {
    set_record_subtype(f, FACE);
    return true;
  });
  ASSERT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  const int32_t* face = nullptr;
  for (const int32_t* c : children(at(g)))
    if (is_mesh_subobject(c)) face = c;
  ASSERT_NE(face, nullptr);
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(face, box));
  const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, side[3] = {1, 0, 0};
  EXPECT_EQ(face_is_front_facing(face, box, up, at(g)), 1);
  EXPECT_EQ(face_is_front_facing(face, box, down, at(g)), 0);
  EXPECT_EQ(face_is_front_facing(face, box, side, at(g)), 0);
}

// The repair of a cut model keeps the user's values: fill switch, fill
// tolerance with its fraction, and the stitch tolerance it sets for the run.
TEST_F(SkinAndSketch, TheUsersFillAndStitchValuesAreBackAfterTheRepair) {
  RepairValues& rv = operation_values().repair;
  rv.gap_fill_tolerance = 2.75f;
  rv.gap_stitch_tolerance = 0.125f;
  rv.fix_gap_fill = 1;
  const Off g = add_group("M");
  const Off p = add_polyhd(g, 3);
  set_record_word20(at(p), 1);
  ASSERT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  sketch_repair_group(at(g));
  EXPECT_EQ(rv.gap_fill_tolerance, 2.75f);
  EXPECT_EQ(rv.gap_stitch_tolerance, 0.125f);
  EXPECT_EQ(rv.fix_gap_fill, 1);
}

// The split with a stub meshcsg that logs each run: a face the cutter misses
// (the tool leaves the inside part empty) stays whole and the next face is
// tried; a failing tool stops the split. The cutter goes either way.
class SketchCuts : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_sketch", {}));
    install_collecting_boxes(false);
    edge_sketch_hooks_reset();
    edge_sketch_hooks().view_direction = [](float d[3]) {
      d[0] = 0, d[1] = -0.70710678f, d[2] = 0.70710678f;
      return 1;
    };
    edge_sketch_hooks().make_cutter_polyline = [](const int32_t*) -> const int32_t* { return g_cutter; };
  }
  void TearDown() override {
    edge_sketch_hooks_reset();
    free_contexts(model_buffer);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }
  // meshcsg: logs a line, writes the four parts empty, exits with code.
  void write_stub(int code) {
    const fs::path p = base_ / "program" / "meshcsg";
    std::ofstream(p) << "#!/bin/sh\n"
                     << "echo run >> '" << (base_ / "args.log").string() << "'\n"
                     << "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                     << "for i in 0 1 2 3; do : > \"${out%.cvl}$i.cvl\"; done\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  static inline const int32_t* g_cutter = nullptr;
};

TEST_F(SketchCuts, AMissedFaceStaysWholeAndAFailingToolStops) {
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    write_stub(code);
    fs::remove(base_ / "args.log");
    // Two triangle objects, two faces, both turned to the eye.
    const Off m = add_group("M");
    const Off p = add_polyhd(m, 1);
    for (Off o : {p, add_polyhd(m, 1, 5)}) set_record_word20(at(o), 1);
    ASSERT_EQ(ensure_icktxt(at(p), at(m), ICKTXT_OBJECT_COLOUR, 1), 1);
    const Off c = add_group("C");
    const Off cutter = add_polyhd(c, 7);  // its box holds both faces
    set_record_word20(at(cutter), 1);
    g_cutter = at(cutter);
    std::size_t faces = 0;
    for (const int32_t* f : children(at(m))) faces += is_mesh_subobject(f) ? 1 : 0;
    ASSERT_EQ(faces, 2u);
    build_list();
    selection_clear();
    selection_add(model_node_find(at(m)));
    const std::size_t groups = children(model_buffer).size();
    const int32_t triangles = icktxt_triangle_count(at(m));
    edge_sketch_split(at(cutter));
    EXPECT_EQ(args().size(), code == 0 ? faces : 1u);
    EXPECT_EQ(children(model_buffer).size(), groups);
    EXPECT_EQ(icktxt_triangle_count(at(m)), triangles);
    free_contexts(model_buffer);
    delete_record(at(c), model_buffer);
    delete_record(at(m), model_buffer);
  }
}

}  // namespace

}  // namespace model_ops_triangle_skin_test
