// The results a Verify keeps with its objects: every object the fixpoint gate
// passes comes back the same from a second Verify (but for the face stamps).
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/kept_result.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tree_walk.h"
#include "model/io/model_state.h"
#include "model/io/tests/group_contexts.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/temp_files.h"

namespace model_ops_kept_verify_test {

namespace fs = std::filesystem;

namespace {

// An object as a saved file shows it, without the stamps: for each triangle
// in the tree's walk its id, corners, status bytes, neighbours' ids and face
// (its set renamed by first use).
struct Signature {
  std::vector<int32_t> ids;
  std::vector<std::array<float, 9>> corners;
  std::vector<uint64_t> status;
  std::vector<std::array<int32_t, 3>> neighbours;
  std::vector<int32_t> faces;
  bool operator==(const Signature&) const = default;
};

Signature signature(MeshContext* ctx) {
  Signature s;
  std::unordered_map<int32_t, int32_t> names;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (!t) return true;
    s.ids.push_back(t->id);
    std::array<float, 9> c{};
    std::array<int32_t, 3> nb{};
    for (int i = 0; i < 3; ++i) {
      c[3 * i] = t->v[i]->x, c[3 * i + 1] = t->v[i]->y, c[3 * i + 2] = t->v[i]->z;
      nb[i] = t->nb[i] ? t->nb[i]->id : -1;
    }
    s.corners.push_back(c);
    s.neighbours.push_back(nb);
    uint64_t w = 0;
    std::memcpy(&w, t->status, 8);
    s.status.push_back(w);
    s.faces.push_back(names.emplace(toptri_set_id(t), static_cast<int32_t>(names.size())).first->second);
    return true;
  });
  return s;
}

int32_t low_id(const Signature& s) {
  return s.ids.empty() ? -1 : *std::min_element(s.ids.begin(), s.ids.end());
}

void write_stl(const fs::path& p, const std::vector<std::array<float, 9>>& facets) {
  std::ofstream out(p, std::ios::binary);
  char header[80] = "hostile";
  out.write(header, 80);
  const auto n = static_cast<uint32_t>(facets.size());
  out.write(reinterpret_cast<const char*>(&n), 4);
  for (const auto& f : facets) {
    const float normal[3] = {0, 0, 0};
    out.write(reinterpret_cast<const char*>(normal), 12);
    out.write(reinterpret_cast<const char*>(f.data()), 36);
    const uint16_t attr = 0;
    out.write(reinterpret_cast<const char*>(&attr), 2);
  }
}

// What a model's runs showed: objects the gate passed, of those the ones a
// second Verify changed.
struct Outcome {
  int objects = 0;
  int gated = 0;
  int changed = 0;
  int serial_kept = 0;  // gated objects whose edit serial is the kept one
};

class KeptVerify : public ModelFileTest {
 protected:
  KeptVerify() : ModelFileTest("kept_verify_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no = [](const char*) { return 1; };
    s.msg_box_ok_cancel = [](const char*) { return 1; };
    s.msg_box_ok = [](const char*) { return 1; };
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    ASSERT_TRUE(temp_dir_set(dir_));
  }
  void TearDown() override {
    kept_gate_loose(false);
    free_loaded_models();
    repair_drivers_reset();
    operation_values_reset();
    model_state_reset();
    ModelFileTest::TearDown();
  }

  // Verify of every triangle model together, as Verify Shells runs it with
  // gaps and without the intersection test.
  static void verify_all() {
    std::vector<int32_t*> groups = icktxt_groups();
    if (groups.empty()) return;
    RepairRunRequest req;
    req.entity = groups[0];
    req.delete_sources = 1;
    req.mode = 0;
    req.name_suffix = "Verified";
    req.list = groups.data();
    req.count = static_cast<int>(groups.size());
    testing::internal::CaptureStderr();
    verify_repair_shells(req);
    testing::internal::GetCapturedStderr();
  }

  Outcome run(const fs::path& file) {
    Outcome o;
    free_loaded_models();
    model_state_reset();
    mesh_state_reset();
    operation_values_reset();
    repair_drivers_reset();
    op_history_reset();
    RepairValues& rv = operation_values().repair;
    rv.repair_gaps = 1;
    rv.verify_repair_gaps = 1;
    rv.repair_intersections = 0;
    if (!read_into_model(file, 1)) return o;
    verify_all();
    std::map<int32_t, Signature> gated;
    for (int32_t* g : icktxt_groups()) {
      MeshContext* ctx = context_of(g);
      if (!ctx || !ctx->tree) continue;
      ++o.objects;
      const KeptResult* k = kept_result_of(ctx);
      if (!k || !k->fixpoint) continue;
      ++o.gated;
      o.serial_kept += k->serial == ctx->edit_serial;
      EXPECT_EQ(k->tri_count, ctx->tri_count);
      Signature s = signature(ctx);
      gated.emplace(low_id(s), std::move(s));
    }
    verify_all();
    std::map<int32_t, Signature> again;
    for (int32_t* g : icktxt_groups()) {
      MeshContext* ctx = context_of(g);
      if (!ctx || !ctx->tree) continue;
      Signature s = signature(ctx);
      again.emplace(low_id(s), std::move(s));
    }
    for (const auto& [id, s] : gated) {
      const auto it = again.find(id);
      if (it == again.end() || !(it->second == s)) ++o.changed;
    }
    return o;
  }

  // The shared models and the hostile shapes at 3k.
  std::vector<fs::path> models() {
    std::vector<fs::path> out;
    const char* d = std::getenv("RV_TEST_DATA");
    if (d)
      for (const char* sub : {"admesh", "assimp/stl", "assimp/obj", "assimp/wrl", "defects", "openscad"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(d) / sub, ec))
          if (e.is_regular_file()) out.push_back(e.path());
      }
    std::sort(out.begin(), out.end());
    for (const char* kind : {"strip", "sliver", "soup", "flipped"}) {
      const fs::path p = dir_ / (std::string(kind) + "-3k.stl");
      write_stl(p, hostile_facets(kind, 3000));
      out.push_back(p);
    }
    return out;
  }
};

}  // namespace

TEST_F(KeptVerify, ObjectsTheGatePassesComeBackFromASecondVerify) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const std::vector<fs::path> files = models();
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    int gated = 0, objects = 0;
    for (const fs::path& f : files) {
      SCOPED_TRACE(f.string() + " threads " + std::to_string(threads));
      const Outcome o = run(f);
      EXPECT_EQ(o.changed, 0) << "a gated object changed in a second Verify";
      EXPECT_EQ(o.serial_kept, o.gated) << "an object was edited after its Verify";
      gated += o.gated;
      objects += o.objects;
    }
    // The gate is not empty: most shared models are closed and clean.
    EXPECT_GT(gated, 40);
    EXPECT_GT(objects, gated);
  }
}

TEST_F(KeptVerify, AGateTooLooseIsCaughtBySecondVerify) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Open strips in the OBJ Wuson: a second Verify turns and relinks them.
  kept_gate_loose(true);
  const Outcome o = run(fs::path(std::getenv("RV_TEST_DATA")) / "assimp/obj/WusonOBJ.obj");
  EXPECT_GT(o.gated, 0);
  EXPECT_GT(o.changed, 0);
  kept_gate_loose(false);
  const Outcome strict = run(fs::path(std::getenv("RV_TEST_DATA")) / "assimp/obj/WusonOBJ.obj");
  EXPECT_EQ(strict.changed, 0);
  EXPECT_LT(strict.gated, o.gated);
}

TEST_F(KeptVerify, KeptResultGoesWithItsContext) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  run(fs::path(std::getenv("RV_TEST_DATA")) / "openscad/LetterBlock.stl");
  const std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 1u);
  MeshContext* ctx = context_of(groups[0]);
  ASSERT_NE(ctx, nullptr);
  const KeptResult* k = kept_result_of(ctx);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->fixpoint);
  EXPECT_EQ(k->serial, ctx->edit_serial);
  EXPECT_EQ(k->tri_count, ctx->tri_count);
  EXPECT_FALSE(k->faces.empty());
  int32_t in_faces = 0;
  for (const KeptFace& f : k->faces) in_faces += f.tri_count;
  EXPECT_EQ(in_faces, static_cast<int32_t>(ctx->tri_count));
}

}  // namespace model_ops_kept_verify_test
