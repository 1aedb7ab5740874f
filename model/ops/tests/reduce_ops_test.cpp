// Reduce, Reduce File and the STL scan: argument vectors, stub tools that log
// their arguments, and the built meshthin and meshslit on real files.
#include "model/ops/reduce_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/io/triangle_collect.h"
#include "model/operation_values.h"
#include "model/ops/mesh_modify_cores.h"
#include "model/ops/op_support.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/triangle_topology.h"

namespace model_ops_reduce_ops_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> values_of(const std::vector<std::string>& v, const std::string& option) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i] == option) out.push_back(v[i + 1]);
  return out;
}

// A binary STL whose header announces `announced` facets and holds `facets`.
void write_cut_stl(const fs::path& p, uint32_t announced, int facets) {
  std::ofstream out(p, std::ios::binary);
  char head[80] = {};
  out.write(head, 80);
  out.write(reinterpret_cast<const char*>(&announced), 4);
  for (int i = 0; i < facets; ++i) {
    const float f[12] = {0, 0, 1, float(i), 0, 0, float(i) + 1, 0, 0, float(i), 2, 3};
    out.write(reinterpret_cast<const char*>(f), sizeof f);
    const char attr[2] = {};
    out.write(attr, 2);
  }
}

class ReduceTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_reduce", {"fix", "cat"}));
    catalogue_ = std::make_unique<Catalogue>(base_ / "cat", std::vector<int>{3047, 3053, 3301});
    install_collecting_boxes(true);
    operation_values().reduction = ReductionValues{};
  }
  void TearDown() override {
    free_contexts(model_buffer);
    catalogue_.reset();
    ::unsetenv("RV_MSGDIR");
    operation_values().reduction = ReductionValues{};
    leave_sandbox();
    ModelTreeTest::TearDown();
  }
  // meshthin that logs its arguments and copies its input to its output.
  void write_copying_reducer() {
    const fs::path p = base_ / "program" / "meshthin";
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" >> '" << (base_ / "args.log").string() << "'\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in -f) in=\"$2\"; shift;; "
                     << "-o) out=\"$2\"; shift;; esac; shift; done\n"
                     << "cp \"$in\" \"$out\"\n";
    ::chmod(p.c_str(), 0755);
  }
  // An ASCII STL strip of n facets from x = dx.
  static void write_strip(const fs::path& path, int n, float dx) {
    std::ofstream out(path);
    out << "solid t\n";
    for (int i = 0; i < n; ++i)
      out << "facet normal 0 0 1\nouter loop\nvertex " << dx + i << " 0 0\nvertex " << dx + i + 1
          << " 0 0\nvertex " << dx + i << " 1 0\nendloop\nendfacet\n";
    out << "endsolid t\n";
  }
  // A stub tool: logs its arguments one a line, copies fix/out.<ext> to the
  // path after -o and exits with code.
  void write_stub(const char* tool, int code) {
    const fs::path p = base_ / "program" / tool;
    const std::string fix = (base_ / "fix").string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" >> '" << (base_ / "args.log").string() << "'\n"
                     << "out=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in -o) out=\"$2\"; shift;; esac; shift; done\n"
                     << "for f in '" << fix << "'/out.*; do [ -f \"$f\" ] && cp \"$f\" \"$out\"; done\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  // The built tools in the sandbox's program folder.
  void use_built_tools() {
    for (const char* t : {"meshthin", "meshslit"})
      fs::create_symlink(fs::path(RV_TOOLS_DIR) / t, base_ / "program" / t);
  }
  // fix/out.cvl with the triangles of an n-triangle model.
  void fixture(int n) {
    MeshContext* ctx = mesh_context_new();
    TriCell* list = nullptr;
    int count = 0;
    const Off g = add_model("fixture", n, 100);
    ASSERT_EQ(icktxt_collect_triangles(at(g), &list, &count, nullptr), 1);
    ASSERT_EQ(tri_exchange_write(list, base_ / "fix" / "out.cvl", 0, 0), 1);
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    release_group_mesh_topology(at(g));
    delete_record(at(g), model_buffer);
  }
  // The STL file read as a triangle model at the end of the ROOT.
  static Off add_stl_model(const fs::path& p, const char* name) {
    EXPECT_EQ(read_stl_as_model(p), 1);
    set_record_name(work_buffer, name);
    return off(lastinsert(model_buffer, model_buffer, work_buffer));
  }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const int32_t* c : children(model_buffer)) out.emplace_back(get_record_name(c));
    return out;
  }
  static int64_t triangles(const int32_t* g) {
    MeshContext* ctx = context_of(g);
    return ctx ? ctx->tri_count : -1;
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return fs::path(d ? d : "") / "openscad" / name;
  }

  std::unique_ptr<Catalogue> catalogue_;
};

TEST_F(ReduceTest, ReducerArgumentsFollowTheSettings) {
  struct Case {
    float sharp;
    int mode;
    const char* c;
    const char* q;
  };
  for (const Case& k : {Case{35.0f, 0, "0.819152", "4"}, Case{35.0f, 1, "0.819152", "1"},
                        Case{90.0f, 3, "0.000000", "4"}}) {
    ReductionValues& rv = operation_values().reduction;
    rv.sharp_corner = k.sharp;
    rv.mode = k.mode;
    rv.max_distance = 0.25f;
    point_tolerance = 0.001f;
    const std::vector<std::string> v = reducer_argv("in.cvl", "out.cvl", 0);
    EXPECT_EQ(option_value(v, "-c"), k.c);
    EXPECT_EQ(option_value(v, "-q"), k.q);
    EXPECT_EQ(option_value(v, "-r"), "0.250000");
    EXPECT_EQ(option_value(v, "-m"), "0.001000");
    EXPECT_EQ(option_value(v, "-p"), "1.0");
    EXPECT_EQ(v[1], "-Fm");
    EXPECT_EQ(reducer_argv("a.stl", "b.stl", 1)[1], "-Fb");
  }
}

TEST_F(ReduceTest, CutterPlanesSplitTheBoxEvenlyUpTo505) {
  const float box[6] = {0, -5, 2, 100, 5, 8};
  struct Case {
    int slabs, axis;
    const char* option;
    std::vector<std::string> first;
    std::size_t cuts;
  };
  for (const Case& k : {Case{4, 1, "-x", {"25.000000", "50.000000", "75.000000"}, 3},
                        Case{2, 3, "-z", {"5.000000"}, 1},
                        Case{600, 2, "-y", {"-4.980237"}, 505}}) {
    const std::vector<std::string> v = cutter_argv("in.stl", "RVchop000.stl", k.slabs, k.axis, box);
    const std::vector<std::string> c = values_of(v, k.option);
    ASSERT_EQ(c.size(), k.cuts);
    for (std::size_t i = 0; i < k.first.size(); ++i) EXPECT_EQ(c[i], k.first[i]);
    EXPECT_EQ(v[0], "meshslit");
    EXPECT_EQ(option_value(v, "-o"), "RVchop000.stl");
  }
}

TEST_F(ReduceTest, ScanCountsAndBoxesWhatReadsAndReportsABrokenFile) {
  struct Case {
    uint32_t announced;
    int facets;
    bool empty_file;
    int result, count;
    std::vector<std::string> boxes;
  };
  for (const Case& k : {Case{20, 10, false, 1, 10, {"M3047"}}, Case{20, 0, false, 0, 0, {"M3047"}},
                        Case{0, 0, true, 1, 0, {}}, Case{3, 3, false, 1, 3, {}}}) {
    collected_boxes().clear();
    const fs::path p = base_ / "scan.stl";
    if (k.empty_file)
      std::ofstream(p).close();
    else
      write_cut_stl(p, k.announced, k.facets);
    int count = -1;
    float box[6] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(stl_file_scan(p, &count, box), k.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, k.count);
    EXPECT_EQ(collected_boxes(), k.boxes);
    if (!k.boxes.empty()) {
      EXPECT_NE(err.find("stl-read error after " + std::to_string(k.count) + " triangles"),
                std::string::npos)
          << err;
    }
    if (k.count > 0) {
      EXPECT_EQ(box[0], 0.0f);
      EXPECT_EQ(box[3], float(k.count));
      EXPECT_EQ(box[4], 2.0f);
      EXPECT_EQ(box[5], 3.0f);
    } else {
      EXPECT_EQ(box[0], 3.4028235e38f);
      EXPECT_EQ(box[3], -3.4028235e38f);
    }
  }
  EXPECT_EQ(stl_file_scan(base_ / "missing.stl", nullptr, nullptr), 0);
}

TEST_F(ReduceTest, ResultTakesTheModelsPlaceOnceRead) {
  write_stub("meshthin", 0);
  ASSERT_NO_FATAL_FAILURE(fixture(2));
  add_model("Before", 1);
  const Off m = add_model("Part", 6);
  add_model("After", 1);
  mesh_modify_cores_reset();
  int32_t* r = reduce_model(at(m), 1, "Reduced");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Before", "Part (Reduced)", "After"}));
  EXPECT_EQ(triangles(r), 2);
  const int32_t* object = r + rec_headlen(r);
  EXPECT_EQ(get_record_word20(object), kKindReduced);
  const std::vector<std::string> a = args();
  EXPECT_EQ(option_value(a, "-c"), "0.819152");
  EXPECT_EQ(option_value(a, "-q"), "4");
  EXPECT_EQ(a[0], "-Fm");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(ReduceTest, WithoutReplaceTheResultFollowsTheModel) {
  write_stub("meshthin", 0);
  ASSERT_NO_FATAL_FAILURE(fixture(2));
  const Off m = add_model("Part", 6);
  ASSERT_NE(reduce_via_tool(at(m), 0, "Reduced"), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Part", "Part (Reduced)"}));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(ReduceTest, FailedOrEmptyRunsLeaveTheModel) {
  struct Case {
    int code;
    bool output;
  };
  for (const Case& k : {Case{1, true}, Case{0, false}}) {
    fs::remove_all(base_ / "fix");
    fs::create_directories(base_ / "fix");
    write_stub("meshthin", k.code);
    if (k.output) {
      ASSERT_NO_FATAL_FAILURE(fixture(2));
    } else {
      std::ofstream(base_ / "fix" / "out.cvl").close();
    }
    const Off m = add_model("Part", 6);
    EXPECT_EQ(reduce_via_tool(at(m), 1, "Reduced"), nullptr);
    EXPECT_EQ(names(), std::vector<std::string>{"Part"});
    EXPECT_EQ(triangles(at(m)), 6);
    EXPECT_TRUE(temp_files().empty());
    free_contexts(model_buffer);
    delete_record(at(m), model_buffer);
  }
}

TEST_F(ReduceTest, ReduceFileCutsReducesAndJoinsOnceWithStubTools) {
  write_stub("meshslit", 0);
  write_copying_reducer();
  const fs::path in = base_ / "part.stl";
  write_stl(in, 5);
  // The stub cutter writes no slabs itself: they stand ready.
  const fs::path temp = get_temp_dir();
  for (int i = 0; i < 3; ++i)
    write_strip(temp / ("RVchop000" + std::to_string(i) + ".stl"), 3, 10.0f * i);
  int32_t* r = reduce_stl_file(in, 3, 1, nullptr, "Reduced");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(names(), std::vector<std::string>{"part.stl (Reduced)"});
  EXPECT_EQ(triangles(r), 9);
  const std::vector<std::string> a = args();
  EXPECT_EQ(values_of(a, "-x"), (std::vector<std::string>{"1.666667", "3.333333"}));
  EXPECT_EQ(option_value(a, "-m"), "0.001000");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(ReduceTest, ReduceFileStopsAtAFailingSlabAndCleansUp) {
  write_stub("meshslit", 0);
  write_stub("meshthin", 1);
  const fs::path in = base_ / "part.stl";
  write_stl(in, 5);
  for (int i = 0; i < 3; ++i)
    write_stl(get_temp_dir() / ("RVchop000" + std::to_string(i) + ".stl"), 1);
  EXPECT_EQ(reduce_stl_file(in, 3, 3, nullptr, "Reduced"), nullptr);
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(ReduceTest, BuiltToolsReduceARealModelAndFileClosed) {
  use_built_tools();
  const fs::path csg = data("CSG.stl");
  ASSERT_TRUE(fs::exists(csg)) << csg;
  const Off m = add_stl_model(csg, "CSG");
  const int64_t before = triangles(at(m));
  operation_values().reduction.max_distance = 0.05f;
  int32_t* r = reduce_via_tool(at(m), 1, "Reduced");
  ASSERT_NE(r, nullptr);
  EXPECT_LT(triangles(r), before);
  EXPECT_GT(triangles(r), 0);
  EXPECT_EQ(open_triangles(r), 0);
  EXPECT_TRUE(temp_files().empty());

  int count = 0;
  float box[6];
  ASSERT_EQ(stl_file_box(csg, &count, box), 1);
  EXPECT_EQ(count, before);
  operation_values().reduction.max_distance = 0.5f;
  int32_t* f = reduce_stl_file(csg, 4, 3, box, "Reduced");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(get_record_name(f), "CSG.stl (Reduced)");
  EXPECT_LT(triangles(f), before);
  EXPECT_EQ(open_triangles(f), 0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(ReduceTest, InProcessReduceThinsTheModelInItsPlace) {
  const fs::path csg = data("CSG.stl");
  ASSERT_TRUE(fs::exists(csg)) << csg;
  add_model("Before", 1);
  const Off m = add_stl_model(csg, "CSG");
  const int64_t before = triangles(at(m));
  ReduceParams p = reduce_params_from_settings();
  p.method = REDUCE_MAX_TRIANGLES;
  p.max_triangles = 1000;
  int32_t* r = reduce_model_inprocess(at(m), 1, "Reduced", p);
  ASSERT_EQ(r, at(m));
  EXPECT_LT(triangles(r), before);
  EXPECT_GE(triangles(r), 1000);
  EXPECT_EQ(open_triangles(r), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Before", "CSG (Reduced)"}));
  // A record without triangles is no model to reduce.
  int32_t* const none[] = {at(add_group("Empty"))};
  EXPECT_EQ(reduce_model_inprocess(none[0], 1, "Reduced", p), nullptr);
}

}  // namespace

}  // namespace model_ops_reduce_ops_test
