// Fill Gap over models verified together, with a face joining its group's
// tree as it stands also when the tree was boxed at the Verify's tolerance of
// all the groups (icktxt_join_at_welded_tolerance): the triangles are linked
// as in a tree built anew and the model a Verify of the fills saves is the
// same for these models. The model saved straight after the fills lists the
// joined group's triangles in its tree's order, which differs from the
// rebuilt tree's; so does a Verify's where its output follows that order
// (assimp/obj/spider.obj), which is why the switch is off.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "commands/tests/command_file_test.h"
#include "commands/verify_repair.h"
#include "mesh/kept_result.h"
#include "mesh/mesh_context.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/tests/mesh_test_util.h"
#include "model/io/file_output.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/gap_curves.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace commands_fill_join_test {

namespace fs = std::filesystem;

namespace {

// The groups' triangles with their links, in no order: per triangle its
// corners, its face, the corners of the neighbour on each edge and how many
// triangles hold each corner's vertex.
std::vector<std::string> linked_triangles() {
  std::vector<std::string> out;
  for (int32_t* g : icktxt_groups()) {
    MeshContext* ctx = context_of(g);
    if (!ctx || !ctx->tree) continue;
    std::map<const MeshVertex*, int> users;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (t)
        for (const MeshVertex* v : t->v) ++users[v];
      return true;
    });
    const auto corners = [](const TopoTriangle* t) {
      std::string s;
      for (const MeshVertex* v : t->v)
        for (float x : {v->x, v->y, v->z}) s += std::to_string(std::bit_cast<uint32_t>(x)) + ",";
      return s;
    };
    std::vector<std::string> group;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (!t) return true;
      std::string s = corners(t) + "|" + std::to_string(toptri_set_id(t)) + "|";
      for (const TopoTriangle* n : t->nb) s += (n ? corners(n) : std::string()) + "|";
      for (const MeshVertex* v : t->v) s += std::to_string(users[v]) + ",";
      group.push_back(std::move(s));
      return true;
    });
    std::sort(group.begin(), group.end());
    out.insert(out.end(), group.begin(), group.end());
    out.push_back("end of group");
  }
  return out;
}

class FillJoin : public CommandFileTest {
 protected:
  FillJoin() : CommandFileTest("fill_join_test", {3, 164, 313, 3047, 3301}) { kept_results_keep(true); }
  void services(ShellServices& s) override {
    s.msg_box_yes_no = [](const char*) { return 1; };
    s.msg_box_ok_cancel = [](const char*) { return 1; };
    s.msg_box_ok = [](const char*) { return 1; };
    s.msg_box_warn = [](const char*) { return 1; };
  }
  void TearDown() override {
    icktxt_join_at_welded_tolerance = switch_before_;
    kept_results_keep(false);
    modification_stamps_reset();
    CommandFileTest::TearDown();
  }

  void reset_model() {
    CommandFileTest::reset_model();
    modification_stamps_reset([] { return uint32_t{1}; });
  }

  // The saved model's bytes and the model tree's items.
  std::vector<std::string> saved() {
    const fs::path to = dir_ / "filled.rv";
    EXPECT_EQ(output_model_file(nullptr, to, OUT_NATIVE), 1);
    std::ifstream in(to, std::ios::binary);
    std::vector<std::string> out{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    for (const ModelNode* n = model_list_head; n; n = n->next)
      out.push_back(std::string(n->label) + "|" + (n->name ? n->name : "") + "|" + std::to_string(n->entity));
    return out;
  }

  // Open, Verify, Fill Gap on every gap: the model, its items and the kept
  // patches noted; then Verify again and the model and items once more.
  struct Run {
    std::vector<std::string> linked, verified;
    std::size_t filled_size = 0;
    std::vector<std::string> patches;  // per group: base, added, face of each
    std::size_t fills = 0;
    unsigned long joined = 0;  // faces joined in place
  };
  Run run(const fs::path& file, int on) {
    Run r;
    icktxt_join_at_welded_tolerance = on;
    reset_model();
    if (!read_into_model(file, 1) || icktxt_groups().empty()) return r;
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    verify_all();
    const unsigned long joined = icktxt_faces_joined_in_place;
    r.fills = fill_model_gaps();
    r.joined = icktxt_faces_joined_in_place - joined;
    r.linked = linked_triangles();
    r.filled_size = saved()[0].size();
    for (int32_t* g : icktxt_groups()) {
      std::string s = "group";
      MeshContext* ctx = context_of(g);
      if (ctx) kept_result_judged(ctx);
      if (const KeptResult* k = ctx ? kept_result_patched(ctx) : nullptr)
        for (const KeptPatch& p : k->patches)
          s += " " + std::to_string(p.base_count) + "+" + std::to_string(p.added_count) + "@" +
               std::to_string(p.face);
      r.patches.push_back(s);
    }
    verify_all();
    r.verified = saved();
    return r;
  }

  int switch_before_ = icktxt_join_at_welded_tolerance;
};

}  // namespace

TEST_F(FillJoin, FacesJoinedAtTheVerifysToleranceLinkAndVerifyAsInATreeBuiltAnew) {
  // Each cap is a little narrower than the two together: the Verify of both
  // boxes their trees at a larger tolerance than each cap's own.
  const fs::path banded = dir_ / "banded-64x128.stl";
  write_facets_stl(banded, sphere_without_equator(64, 128, 50.0));
  std::vector<fs::path> files{banded};
  if (const char* d = std::getenv("RV_TEST_DATA"))
    for (const char* f : {"defects/logo-holes.stl", "defects/example010-holes.stl", "admesh/block-fill-holes-bad.stl",
                          "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl"})
      files.push_back(fs::path(d) / f);
  for (const char* kind : {"strip", "sliver", "soup", "flipped"}) {
    const fs::path p = dir_ / (std::string(kind) + "-3k.stl");
    write_facets_stl(p, hostile_facets(kind, 3000));
    files.push_back(p);
  }
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (const fs::path& f : files) {
      SCOPED_TRACE(f.filename().string() + " threads " + std::to_string(threads));
      const Run before = run(f, 0);
      const Run now = run(f, 1);
      EXPECT_EQ(now.fills, before.fills);
      EXPECT_GE(now.joined, before.joined);
      EXPECT_EQ(now.filled_size, before.filled_size);
      EXPECT_TRUE(now.linked == before.linked) << "the fills are linked otherwise";
      EXPECT_TRUE(now.verified == before.verified) << "the model after their Verify differs";
      // A cap joined in place notes its patch; the records boxed at the
      // Verify's tolerance take the tolerance of the join.
      if (f == banded) {
        EXPECT_EQ(before.fills, 2u);
        EXPECT_EQ(now.joined, 2u) << "both caps join their trees in place";
        EXPECT_EQ(before.joined, 2u) << "a cap boxed at the Verify's tolerance is rebuilt";
        EXPECT_EQ(now.patches.size(), 2u);
        for (const std::string& p : now.patches) EXPECT_NE(p, "group") << "a cap without its kept patch";
      }
    }
  }
}

}  // namespace commands_fill_join_test
