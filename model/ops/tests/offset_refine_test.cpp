// Offset, basket and refine with stub meshoffs2 and meshfine2: shell scripts
// in a temporary program folder that log their arguments, keep a copy of
// their input and copy a fixture file to their output (or fail on a chosen
// run).
#include "model/ops/offset_refine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/triangles.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/io/tests/group_contexts.h"
#include "model/io/triangle_collect.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/mesh_modify_cores.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

namespace model_ops_offset_refine_test {

namespace fs = std::filesystem;

namespace {

class OffsetRefineTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    op_history_reset();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_offset", {"fix", "seen"}));
    install_collecting_boxes(true);
    saved_ = operation_values();
    write_stub("meshoffs2", "out.cvl", 0);
    write_stub("meshfine2", "out.stl", 0);
  }
  void TearDown() override {
    operation_values() = saved_;
    free_loaded_models();
    leave_sandbox();
    ModelTreeTest::TearDown();
  }

  // A tool stub: logs "run" and its arguments, keeps its input as
  // seen/<run>, copies fix/<fixture> to its -o path; run fail_at (counted
  // over both tools) exits with 1 and writes nothing.
  void write_stub(const char* tool, const char* fixture, int fail_at) {
    const fs::path p = base_ / "program" / tool;
    const std::string b = base_.string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "n=$(cat '" << b << "/count' 2>/dev/null || echo 0); n=$((n+1))\n"
                     << "echo $n > '" << b << "/count'\n"
                     << "echo run >> '" << b << "/args.log'\n"
                     << "printf '%s\\n' \"$@\" >> '" << b << "/args.log'\n"
                     << "in=; out=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -f) in=\"$2\"; shift;; -o) out=\"$2\"; shift;;\n"
                     << "esac; shift; done\n"
                     << "cp \"$in\" '" << b << "/seen/'$n\n"
                     << "[ $n = " << fail_at << " ] && exit 1\n"
                     << "cp '" << b << "/fix/" << fixture << "' \"$out\"\n";
    ::chmod(p.c_str(), 0755);
  }

  // An ASCII STL cube from lo to hi.
  fs::path write_cube(const std::string& name, float lo, float hi) const {
    const float c[8][3] = {{lo, lo, lo}, {hi, lo, lo}, {hi, hi, lo}, {lo, hi, lo},
                           {lo, lo, hi}, {hi, lo, hi}, {hi, hi, hi}, {lo, hi, hi}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    const fs::path p = base_ / "fix" / (name + ".stl");
    std::ofstream out(p);
    out << "solid " << name << "\n";
    for (const auto& t : f) {
      out << "facet normal 0 0 0\nouter loop\n";
      for (int k : t) out << "vertex " << c[k][0] << ' ' << c[k][1] << ' ' << c[k][2] << '\n';
      out << "endloop\nendfacet\n";
    }
    out << "endsolid " << name << "\n";
    return p;
  }

  // The file read into the model as File > Insert does; its group's offset.
  static Off open(const fs::path& p) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(p, &result, &short_name, &base_name, &records)) return -1;
    int32_t* g = merge_input_into_model(0, result, nullptr, short_name, base_name, "", "",
                                        records);
    return g ? off(g) : -1;
  }

  // The group's triangles as an exchange file (reversed with flip).
  static void write_exchange(Off g, const fs::path& path, int flip) {
    MeshContext* ctx = mesh_context_new();
    TriCell* list = nullptr;
    int count = 0;
    ASSERT_EQ(icktxt_collect_triangles(at(g), &list, &count, nullptr), 1);
    ASSERT_EQ(tri_exchange_write(list, path, flip, 0), 1);
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
  }

  // The offset fixture: by default the faces of a cube from 2 to 8 facing
  // inward, as the tool makes them from a reversed cube from 0 to 10.
  void offset_fixture(float lo = 2, float hi = 8, int flip = 1) {
    const Off g = open(write_cube("offset", lo, hi));
    ASSERT_GT(g, 0);
    write_exchange(g, base_ / "fix" / "out.cvl", flip);
    ASSERT_TRUE(delete_model_record(at(g)));
  }

  static std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The arguments of each run.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& l : args()) {
      if (l == "run")
        out.emplace_back();
      else if (!out.empty())
        out.back().push_back(l);
    }
    return out;
  }
  // The triangle models under the ROOT (File > Insert adds a Project group).
  static std::vector<int32_t*> groups() {
    std::vector<int32_t*> out;
    for (int32_t* c : rec_children(model_buffer))
      if (rec_subtype(c) == ICKTXT) out.push_back(c);
    return out;
  }
  static int32_t kind_of(int32_t* g) { return get_record_word20(g + rec_headlen(g)); }
  // The signed volume the group's triangles bound.
  static double volume_of(int32_t* g) {
    MeshContext* ctx = context_of(g);
    double v = 0.0;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      const MeshVertex* a = t->v[0];
      const MeshVertex* b = t->v[1];
      const MeshVertex* c = t->v[2];
      v += (double{a->x} * (double{b->y} * c->z - double{b->z} * c->y) -
            double{a->y} * (double{b->x} * c->z - double{b->z} * c->x) +
            double{a->z} * (double{b->x} * c->y - double{b->y} * c->x)) / 6.0;
      return true;
    });
    return v;
  }

  OperationValues saved_;
};

// Inward by 2: the model goes to the tool reversed with "-d 2.000000", the
// surface that comes back is merged with the model and the pair repaired
// into one shell, a 10 mm cube with a 6 mm hollow; outward the model goes as
// it is and becomes the hollow of a 14 mm cube. The user's gap settings stay
// as they were.
TEST_F(OffsetRefineTest, OffsetIsMergedAndRepairedIntoAWallWithTheUsersStitchingKept) {
  struct Row {
    int direction;
    float lo, hi;
    int flip;
    double volume;
  };
  for (const Row row : {Row{2, 2, 8, 1, 1000.0 - 216.0}, Row{1, -2, 12, 0, 2744.0 - 1000.0}}) {
    SCOPED_TRACE(row.direction);
    free_loaded_models();
    model_list_reset();
    model_init();
    model_block_init();
    std::error_code ec;
    fs::remove(base_ / "args.log", ec);
    fs::remove(base_ / "count", ec);
    fs::remove(base_ / "sent.cvl", ec);
    ASSERT_NO_FATAL_FAILURE(offset_fixture(row.lo, row.hi, row.flip));
    const Off g = open(write_cube("Block", 0, 10));
    ASSERT_GT(g, 0);
    ASSERT_NO_FATAL_FAILURE(write_exchange(g, base_ / "sent.cvl", row.direction == 2 ? 1 : 0));
    RepairValues& rv = operation_values().repair;
    rv.gap_stitch_tolerance = 0.37f;
    rv.gap_fill_tolerance = 0.5f;
    rv.fix_gap_fill = 0;
    MeshOperationValues& mv = operation_values().mesh;
    mv.offset_direction = row.direction;
    mv.offset_distance = 2.0f;
    mv.offset_wireframe = 1;

    int32_t* const models[] = {at(g)};
    int32_t* r = offset_models(0, "Offset", models, 1);
    ASSERT_NE(r, nullptr) << (collected_boxes().empty() ? "" : collected_boxes()[0]);

    const auto v = runs();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(option_value(v[0], "-d"), "2.000000");
    EXPECT_EQ(option_value(v[0], "-Fm"), "-f");
    EXPECT_EQ(std::count(v[0].begin(), v[0].end(), "-w"), 0);
    EXPECT_EQ(bytes(base_ / "seen" / "1"), bytes(base_ / "sent.cvl"));

    const std::vector<int32_t*> all = groups();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], r);
    EXPECT_STREQ(get_record_name(r), "Block (Offset)");
    EXPECT_EQ(icktxt_triangle_count(r), 24);
    EXPECT_NEAR(volume_of(r), row.volume, 1e-3);
    EXPECT_EQ(kind_of(r), 4);  // repaired
    EXPECT_NE(get_group_word20(r), 0);
    EXPECT_EQ(mv.offset_wireframe, 0);
    EXPECT_EQ(rv.gap_stitch_tolerance, 0.37f);
    EXPECT_EQ(rv.gap_fill_tolerance, 0.5f);
    EXPECT_EQ(rv.fix_gap_fill, 0);
    EXPECT_TRUE(temp_files().empty());
  }
}

// Three models, the second run fails: null at once; the first keeps its
// offset surface right after it, unmerged; the third is not offset.
TEST_F(OffsetRefineTest, AFailedRunAmongSeveralEndsTheRunUnmerged) {
  ASSERT_NO_FATAL_FAILURE(offset_fixture());
  write_stub("meshoffs2", "out.cvl", 2);
  const Off a = open(write_cube("A", 0, 10));
  const Off b = open(write_cube("B", 20, 30));
  const Off c = open(write_cube("C", 40, 50));
  ASSERT_TRUE(a > 0 && b > 0 && c > 0);
  int32_t* const models[] = {at(a), at(b), at(c)};
  EXPECT_EQ(offset_models(0, "Offset", models, 3), nullptr);
  EXPECT_EQ(runs().size(), 2u);
  const std::vector<int32_t*> all = groups();
  ASSERT_EQ(all.size(), 4u);
  const char* names[] = {"A", "A (Offset)", "B", "C"};
  const int kinds[] = {0, kKindOffset, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(get_record_name(all[i]), names[i]);
    EXPECT_EQ(icktxt_triangle_count(all[i]), 12);
    if (i == 1) {
      EXPECT_EQ(kind_of(all[i]), kinds[i]);
    }
    EXPECT_EQ(get_record_word77(all[i]), 0);
  }
  EXPECT_TRUE(temp_files().empty());
}

// A basket: "-w" "-p" from the reversed model, inserted after it, unmerged;
// an output without triangles makes nothing.
TEST_F(OffsetRefineTest, BasketIsInsertedUnmergedAndAnEmptyOutputMakesNothing) {
  ASSERT_NO_FATAL_FAILURE(offset_fixture());
  const Off g = open(write_cube("Block", 0, 10));
  ASSERT_GT(g, 0);
  ASSERT_NO_FATAL_FAILURE(write_exchange(g, base_ / "reversed.cvl", 1));
  int32_t* const models[] = {at(g)};
  int32_t* r = basket_via_tool(0, "Offset", models, 1, 0.1f, 100.0f);
  ASSERT_NE(r, nullptr);
  const auto v = runs();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(option_value(v[0], "-d"), "0.100000");
  EXPECT_EQ(option_value(v[0], "-p"), "100.000000");
  EXPECT_EQ(std::count(v[0].begin(), v[0].end(), "-w"), 1);
  EXPECT_EQ(bytes(base_ / "seen" / "1"), bytes(base_ / "reversed.cvl"));
  EXPECT_EQ(operation_values().mesh.offset_wireframe, 1);
  ASSERT_EQ(groups().size(), 2u);
  EXPECT_EQ(groups()[1], r);
  EXPECT_STREQ(get_record_name(r), "Block (Offset)");

  std::ofstream(base_ / "fix" / "out.cvl", std::ios::trunc).close();
  const int32_t words = rec_totlen(model_buffer);
  int32_t* const first[] = {groups()[0]};
  EXPECT_EQ(offset_models(0, "Offset", first, 1), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), words);
  EXPECT_TRUE(temp_files().empty());
}

// Refine: "-e" only with the edge-length mode; the result replaces the model
// under its name without a suffix.
TEST_F(OffsetRefineTest, RefineReplacesTheModelAndPassesTheEdgeLengthOnlyWhenAsked) {
  struct Row {
    int mode;
    const char* edge;
  };
  for (const Row row : {Row{1, ""}, Row{0, "1.500000"}}) {
    SCOPED_TRACE(row.mode);
    std::error_code ec;
    fs::copy_file(write_cube("out", 0, 10), base_ / "fix" / "out.stl",
                  fs::copy_options::overwrite_existing, ec);
    fs::remove(base_ / "args.log", ec);
    operation_values().mesh.refine_mode = row.mode;
    operation_values().mesh.refine_edge_length = 1.5f;
    const Off g = open(write_cube("Part (Repaired)", 0, 10));
    ASSERT_GT(g, 0);
    const std::size_t before = groups().size();
    int32_t* r = refine_model(at(g), 1, "Refined");
    ASSERT_NE(r, nullptr);
    const auto v = runs();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(option_value(v[0], "-e"), row.edge);
    EXPECT_EQ(option_value(v[0], "-Fb"), "-f");
    EXPECT_EQ(groups().size(), before);
    EXPECT_EQ(groups().back(), r);
    EXPECT_STREQ(get_record_name(r), "Part (Repaired)");
    EXPECT_EQ(kind_of(r), kKindRefine);
    EXPECT_EQ(icktxt_triangle_count(r), 12);
    EXPECT_TRUE(temp_files().empty());
  }
}

}  // namespace

}  // namespace model_ops_offset_refine_test
