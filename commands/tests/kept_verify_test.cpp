// The results a Verify keeps with its objects: every object the fixpoint gate
// passes comes back the same from a second Verify (but for the face stamps).
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/undo_history.h"
#include "commands/document_wiring.h"
#include "commands/tests/command_file_test.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/kept_result.h"
#include "mesh/kept_walks.h"
#include "mesh/kernel_values.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/repair/repair_run.h"
#include "mesh/shell_output.h"
#include "mesh/tolerance.h"
#include "mesh/mesh_state.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/vecbox.h"
#include "model/io/file_output.h"
#include "model/io/model_state.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/gap_curves.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace commands_kept_verify_test {

namespace fs = std::filesystem;

namespace {

// An object as a saved file shows it, without the stamps: for each triangle
// in the tree's walk its id, corners, status bytes, neighbours' ids, shell
// number, colours and face (its set renamed by first use).
struct Signature {
  std::vector<int32_t> ids;
  std::vector<std::array<float, 9>> corners;
  std::vector<uint64_t> status;
  std::vector<std::array<int32_t, 3>> neighbours;
  std::vector<int32_t> faces;
  std::vector<int32_t> shells;
  std::vector<std::array<uint32_t, 3>> colours;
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
    s.shells.push_back(t->shell);
    s.colours.push_back({toptri_rgb(t)[0], toptri_rgb(t)[1], toptri_rgb(t)[2]});
    s.faces.push_back(names.emplace(toptri_set_id(t), static_cast<int32_t>(names.size())).first->second);
    return true;
  });
  return s;
}

// A clock that runs ahead of the stamps, as the real one does when a session
// waits: each reading a thousand seconds after the one before.
uint32_t g_clock_now = 0;
uint32_t running_clock() { return g_clock_now += 1000; }
uint32_t fixed_clock() { return 1; }

// The texts of the message boxes and questions, in order.
std::vector<std::string> g_messages;
int noted(const char* text) {
  g_messages.emplace_back(text ? text : "");
  return 1;
}

int32_t low_id(const Signature& s) {
  return s.ids.empty() ? -1 : *std::min_element(s.ids.begin(), s.ids.end());
}

// What a model's runs showed: objects the gate passed, of those the ones a
// second Verify changed.
struct Outcome {
  int objects = 0;
  int gated = 0;
  int changed = 0;
  int serial_kept = 0;  // gated objects whose edit serial is the kept one
};

class KeptVerify : public CommandFileTest {
 protected:
  KeptVerify() : CommandFileTest("kept_verify_test", {3, 164, 313, 3047, 3301}) {
    kept_results_keep(true);
  }
  void services(ShellServices& s) override {
    s.msg_box_yes_no = noted;
    s.msg_box_ok_cancel = noted;
    s.msg_box_ok = noted;
    s.msg_box_warn = noted;
  }
  void TearDown() override {
    kept_results_reuse(false);
    kept_gate_loose(false);
    kept_results_keep(false);
    CommandFileTest::TearDown();
  }


  // Open, Verify (with fills: Fill Gap on every gap and Verify again; nothing
  // when there is no gap to fill), the gated objects noted, Verify again.
  Outcome run(const fs::path& file, bool fills = false) {
    Outcome o;
    reset_model();
    if (!read_into_model(file, 1)) return o;
    const std::vector<int32_t*> read = icktxt_groups();
    if (read.empty()) return o;
    rebuild(1, 0, read.back(), 1, 1);
    verify_all();
    {
      std::string step;
      EXPECT_EQ(undo_history().UndoName(&step), 1) << "no undo step: the Verify took no snapshot";
    }
    if (fills) {
      if (fill_model_gaps() == 0) return o;
      verify_all();
    }
    std::map<int32_t, Signature> gated;
    for (int32_t* g : icktxt_groups()) {
      MeshContext* ctx = context_of(g);
      if (!ctx || !ctx->tree) continue;
      ++o.objects;
      const KeptResult* k = kept_result_judged(ctx);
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

  // The model as the document saves it, and its tree items.
  struct Saved {
    std::string bytes;
    std::vector<std::string> items;
    bool operator==(const Saved&) const = default;
  };
  Saved saved() {
    Saved out;
    const fs::path to = dir_ / "kept.rv";
    EXPECT_EQ(output_model_file(nullptr, to, OUT_NATIVE), 1);
    std::ifstream in(to, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (const ModelNode* n = model_list_head; n; n = n->next)
      out.items.push_back(std::string(n->label) + "|" + (n->name ? n->name : "") + "|" +
                          std::to_string(n->entity));
    return out;
  }

  // What a Verify leaves besides the model: the kernel's tolerances and
  // filter, the output's and the run's counters and state, the root's stamps.
  struct State {
    std::vector<double> values;
    bool operator==(const State&) const = default;
  };
  static State state() {
    State st;
    auto& v = st.values;
    const MeshKernelState& k = mesh_kernel();
    for (double x : {static_cast<double>(k.point_tolerance), static_cast<double>(k.model_size),
                     static_cast<double>(k.STG_ED_ERROR_FILTER), static_cast<double>(k.STG_ED_REPAIR_TYPE),
                     static_cast<double>(k.error_distance), k.error_min_size, plane_parallel_cos,
                     plane_distance_factor})
      v.push_back(x);
    for (int32_t c : face_flood_error_counters) v.push_back(c);
    for (int32_t c : result_error_counters.group) v.push_back(c);
    for (int32_t c : result_error_counters.run) v.push_back(c);
    const ShellOutputState& o = shell_output_state();
    for (double x : {static_cast<double>(o.current_set), static_cast<double>(o.current_shell),
                     static_cast<double>(o.normal_angle), o.cos_limit, static_cast<double>(o.held_set),
                     static_cast<double>(o.held_stamp)})
      v.push_back(x);
    const MeshmendRun& r = meshmend_run();
    v.push_back(r.context != nullptr);
    v.push_back(r.acc_list != nullptr);
    v.push_back(r.acc_count);
    for (float b : r.acc_box) v.push_back(b);
    v.push_back(r.acc_read_only);
    v.push_back(r.added_count);
    v.push_back(r.base_percent);
    v.push_back(r.items_stale);
    v.push_back(get_root_first_stamp(model_buffer));
    v.push_back(get_root_last_stamp(model_buffer));
    return st;
  }

  // Open, Verify, Verify again (kept when reuse is on and the results hold),
  // then Undo and Redo of the second: the model after each, and the state
  // the second left.
  struct Twice {
    Saved again, undone, redone;
    State left;
    std::vector<std::string> messages;  // of the second Verify
    bool kept = false;
  };
  Twice verify_twice(const fs::path& file, bool reuse, uint32_t (*clock)() = fixed_clock) {
    Twice t;
    reset_model();
    g_clock_now = 1000000;
    modification_stamps_reset(clock);
    kept_results_reuse(reuse);
    if (!read_into_model(file, 1) || icktxt_groups().empty()) return t;
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    verify_all();
    g_messages.clear();
    verify_all();
    t.messages = g_messages;
    t.kept = kept_results_reused();
    t.left = state();
    t.again = saved();
    int32_t* entity = nullptr;
    EXPECT_EQ(undo_history().Undo(&entity), 1);
    t.undone = saved();
    EXPECT_EQ(undo_history().Redo(&entity), 1);
    t.redone = saved();
    return t;
  }

  // Open and Verify, Fill Gap on every gap: the objects whose kept results
  // Fill Gap patched, each checked against the triangles its object held
  // before. Then Verify again: no result holds patched.
  int fills_patched(const fs::path& file) {
    reset_model();
    if (!read_into_model(file, 1) || icktxt_groups().empty()) return 0;
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    verify_all();
    // Each triangle's object before the fills, and each object's triangles.
    std::unordered_map<const TopoTriangle*, std::size_t> object_of;
    std::vector<std::size_t> sizes;
    for (int32_t* g : icktxt_groups()) {
      MeshContext* ctx = context_of(g);
      if (!ctx || !ctx->tree) continue;
      EXPECT_EQ(kept_result_patched(ctx), nullptr);
      std::size_t n = 0;
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        if (t) object_of.emplace(t, sizes.size()), ++n;
        return true;
      });
      sizes.push_back(n);
    }
    if (fill_model_gaps() == 0) return 0;
    int patched = 0;
    for (int32_t* g : icktxt_groups()) {
      MeshContext* ctx = context_of(g);
      kept_result_judged(ctx);
      const KeptResult* k = kept_result_patched(ctx);
      if (!k) continue;
      ++patched;
      EXPECT_NE(k->serial, ctx->edit_serial) << "a patched result holds unchanged";
      EXPECT_EQ(k->patches.front().base_count, k->tri_count);
      uint32_t count = k->tri_count;
      std::map<int32_t, uint32_t> added;  // each patch face's triangles
      for (const KeptPatch& p : k->patches) {
        EXPECT_EQ(p.base_count, count) << "a patch not behind the one before";
        EXPECT_TRUE(added.emplace(p.face, 0).second) << "two patches of one face";
        count += p.added_count;
      }
      EXPECT_EQ(count, ctx->tri_count);
      // The kept triangles are one object's of before, whole, in their faces;
      // the patches' triangles are new, in their boxes.
      std::unordered_set<std::size_t> from;
      std::map<int32_t, int32_t> in_face;
      std::size_t kept = 0;
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        if (!t) return true;
        const auto p = std::find_if(k->patches.begin(), k->patches.end(),
                                    [&](const KeptPatch& q) { return q.face == toptri_set_id(t); });
        const auto was = object_of.find(t);
        if (p != k->patches.end()) {
          ++added[p->face];
          EXPECT_EQ(was, object_of.end()) << "a patch holds a triangle of before";
          float b[6];
          toptri_box(t, b);
          EXPECT_TRUE(box_inside(b, p->box, 3));
          return true;
        }
        ++kept;
        ++in_face[toptri_set_id(t)];
        EXPECT_NE(was, object_of.end()) << "a triangle no patch notes";
        if (was != object_of.end()) from.insert(was->second);
        return true;
      });
      for (const KeptPatch& p : k->patches) EXPECT_EQ(added[p.face], p.added_count);
      EXPECT_EQ(from.size(), 1u) << "the kept triangles came from several objects";
      if (from.size() == 1) {
        EXPECT_EQ(kept, sizes[*from.begin()]);
      }
      EXPECT_EQ(kept, k->tri_count);
      for (const KeptFace& f : k->faces) EXPECT_EQ(in_face[f.stamp], f.tri_count);
    }
    verify_all();
    for (int32_t* g : icktxt_groups()) EXPECT_EQ(kept_result_patched(context_of(g)), nullptr) << "after Verify";
    return patched;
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
      write_facets_stl(p, hostile_facets(kind, 3000));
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
      for (bool fills : {false, true}) {
        SCOPED_TRACE(fills ? "after Fill Gap" : "as read");
        const Outcome o = run(f, fills);
        EXPECT_EQ(o.changed, 0) << "a gated object changed in a second Verify";
        EXPECT_EQ(o.serial_kept, o.gated) << "an object was edited after its Verify";
        gated += o.gated;
        objects += o.objects;
      }
    }
    // The gate is not empty (the closed clean models without degenerate
    // triangles: block, LetterBlock, logo, CSG, surface_image, ...).
    EXPECT_GE(gated, 10);
    EXPECT_GT(objects, gated);
  }
}

TEST_F(KeptVerify, AKeptSecondVerifySavesWhatTheFullPathSaves) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const std::vector<fs::path> files = models();
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    int kept = 0, shown = 0;
    for (const fs::path& f : files) {
      // The stamps by a fixed clock and by a running one, faces written one
      // by one and (from two faces) at once.
      struct Case {
        uint32_t (*clock)();
        int32_t bulk_from;
        const char* name;
      };
      for (const Case& c : {Case{fixed_clock, 1024, "fixed clock"}, Case{running_clock, 1024, "running clock"},
                            Case{running_clock, 2, "running clock, faces at once"}}) {
        SCOPED_TRACE(f.string() + " threads " + std::to_string(threads) + " " + c.name);
        const int32_t bulk = shells_output_bulk_faces_from(c.bulk_from);
        const Twice full = verify_twice(f, false, c.clock);
        EXPECT_FALSE(full.kept);
        const Twice k = verify_twice(f, true, c.clock);
        shells_output_bulk_faces_from(bulk);
        kept += k.kept;
        EXPECT_TRUE(k.again == full.again) << "the second Verify's model differs (kept " << k.kept << ")";
        for (std::size_t i = 0; i < std::min(k.left.values.size(), full.left.values.size()); ++i)
          EXPECT_EQ(k.left.values[i], full.left.values[i]) << "the second Verify's state differs at " << i;
        EXPECT_EQ(k.messages, full.messages);
        shown += !full.messages.empty();
        EXPECT_TRUE(k.undone == full.undone) << "Undo";
        EXPECT_TRUE(k.redone == full.redone) << "Redo";
      }
    }
    // The closed clean models: block, LetterBlock, logo, CSG, ... in each case.
    EXPECT_GE(kept, 24) << "too few second Verifies kept their objects";
    EXPECT_GT(shown, 0) << "no second Verify showed a message";
  }
}

TEST_F(KeptVerify, EditsTakeTheFullPath) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  kept_results_reuse(true);
  const fs::path f = fs::path(std::getenv("RV_TEST_DATA")) / "openscad/LetterBlock.stl";
  ASSERT_TRUE(read_into_model(f, 1));
  rebuild(1, 0, icktxt_groups()[0], 1, 1);
  verify_all();
  verify_all();
  EXPECT_TRUE(kept_results_reused()) << "an unedited second Verify";
  verify_all();
  select_root_for_every_model();
  OnRepair();
  verify_all();
  EXPECT_FALSE(kept_results_reused()) << "Repair";
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  verify_all();
  EXPECT_FALSE(kept_results_reused()) << "Undo";
  verify_all();
  // A moved corner.
  MeshContext* ctx = context_of(icktxt_groups()[0]);
  ASSERT_NE(ctx, nullptr);
  bool moved = false;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (!t || moved) return true;
    t->v[0]->x += 0.5f;
    weld_record_drop(ctx);
    moved = true;
    return false;
  });
  ASSERT_TRUE(moved);
  verify_all();
  EXPECT_FALSE(kept_results_reused()) << "a vertex move";
}

TEST_F(KeptVerify, FillGapNotesItsCoverWithTheKeptResult) {
  const fs::path banded = dir_ / "banded-64x128.stl";
  write_facets_stl(banded, sphere_without_equator(64, 128));
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    SCOPED_TRACE("threads " + std::to_string(threads));
    EXPECT_EQ(fills_patched(banded), 2) << "both caps";
    if (!std::getenv("RV_TEST_DATA")) continue;
    int patched = 0;
    for (const fs::path& f : models()) {
      SCOPED_TRACE(f.string());
      patched += fills_patched(f);
    }
    EXPECT_GE(patched, 5);
  }
}

TEST_F(KeptVerify, AGateTooLooseIsCaughtBySecondVerify) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  // After its gap is filled the OBJ polygon's Verify is no fixpoint: the
  // next one numbers the shells of two objects anew.
  const fs::path f = fs::path(std::getenv("RV_TEST_DATA")) / "assimp/obj/concave_polygon.obj";
  kept_gate_loose(true);
  const Outcome loose = run(f, true);
  EXPECT_GT(loose.gated, 0);
  EXPECT_GT(loose.changed, 0) << "the loose gate passed only objects a Verify gives back";
  kept_gate_loose(false);
  const Outcome strict = run(f, true);
  EXPECT_EQ(strict.changed, 0);
  EXPECT_LT(strict.gated, loose.gated);
}

TEST_F(KeptVerify, KeptResultGoesWithItsContext) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  run(fs::path(std::getenv("RV_TEST_DATA")) / "openscad/LetterBlock.stl");
  const std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 1u);
  MeshContext* ctx = context_of(groups[0]);
  ASSERT_NE(ctx, nullptr);
  const KeptResult* k = kept_result_judged(ctx);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->fixpoint);
  EXPECT_EQ(k->serial, ctx->edit_serial);
  EXPECT_EQ(k->tri_count, ctx->tri_count);
  EXPECT_FALSE(k->faces.empty());
  int32_t in_faces = 0;
  for (const KeptFace& f : k->faces) in_faces += f.tri_count;
  EXPECT_EQ(in_faces, static_cast<int32_t>(ctx->tri_count));
}

TEST_F(KeptVerify, DegenerateTrianglesPassTheGate) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  kept_results_reuse(true);
  // Closed and clean but for degenerate triangles.
  ASSERT_TRUE(read_into_model(fs::path(std::getenv("RV_TEST_DATA")) / "openscad/example010.stl", 1));
  rebuild(1, 0, icktxt_groups()[0], 1, 1);
  verify_all();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  MeshContext* ctx = context_of(icktxt_groups()[0]);
  ASSERT_NE(ctx, nullptr);
  int degenerate = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    degenerate += t && toptri_bit(t, TRI_BIT_DEGENERATE);
    return true;
  });
  EXPECT_GT(degenerate, 0);
  const KeptResult* k = kept_result_judged(ctx);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->fixpoint);
  verify_all();
  EXPECT_TRUE(kept_results_reused());
}

TEST_F(KeptVerify, ObjectsWhoseReachesMeetAreNoFixpoint) {
  // Two cubes into each other and one apart from both.
  std::vector<std::array<float, 9>> facets;
  for (const float o : {0.0f, 0.5f, 5.0f}) {
    const Box b = cube_box(o, 1.0f);
    for (const auto& t : kBoxTriangles) {
      std::array<float, 9> f{};
      for (int i = 0; i < 3; ++i) {
        const Pt p = box_corner(b, t[i]);
        f[3 * i] = p[0], f[3 * i + 1] = p[1], f[3 * i + 2] = p[2];
      }
      facets.push_back(f);
    }
  }
  const fs::path cubes = dir_ / "three-cubes.stl";
  write_facets_stl(cubes, facets);
  reset_model();
  ASSERT_TRUE(read_into_model(cubes, 1));
  rebuild(1, 0, icktxt_groups().back(), 1, 1);
  verify_all();
  std::map<float, bool> fixpoint;  // by the object's lower x
  for (int32_t* g : icktxt_groups()) {
    MeshContext* ctx = context_of(g);
    const KeptResult* k = kept_result_judged(ctx);
    ASSERT_NE(k, nullptr);
    fixpoint[k->reach[0]] = k->fixpoint;
  }
  ASSERT_EQ(fixpoint.size(), 3u);
  const std::vector<bool> expected{false, false, true};
  std::vector<bool> got;
  for (const auto& [x, f] : fixpoint) got.push_back(f);
  EXPECT_EQ(got, expected);
}

// A kept result holds while its context's serial is the one it kept.
bool kept_holds(const int32_t* g) {
  MeshContext* ctx = context_of(g);
  const KeptResult* k = kept_result_of(ctx);
  return k && k->serial == ctx->edit_serial;
}

TEST_F(KeptVerify, CommonEditsLeaveNoKeptResultHolding) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path f = fs::path(std::getenv("RV_TEST_DATA")) / "defects/logo-holes.stl";
  ASSERT_TRUE(read_into_model(f, 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  rebuild(1, 0, icktxt_groups()[0], 1, 1);
  const auto verified = [&] {
    verify_all();
    EXPECT_EQ(icktxt_groups().size(), 1u);
    EXPECT_TRUE(kept_holds(icktxt_groups()[0]));
  };
  verified();
  ASSERT_FALSE(model_gap_curves().empty());
  const std::ptrdiff_t gap = model_gap_curves()[0];
  int32_t* added = fill_gap(model_buffer + gap);
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(ensure_icktxt(added, model_buffer + gap, 2, 1), 1);
  EXPECT_FALSE(kept_holds(icktxt_groups()[0])) << "Fill Gap";

  verified();
  select_root_for_every_model();
  OnRepair();
  ASSERT_FALSE(icktxt_groups().empty());
  for (const int32_t* g : icktxt_groups()) EXPECT_FALSE(kept_holds(g)) << "Repair";

  std::string step;
  ASSERT_EQ(undo_history().UndoName(&step), 1);
  EXPECT_EQ(step, "Repair Shells");
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  for (const int32_t* g : icktxt_groups()) EXPECT_FALSE(kept_holds(g)) << "Undo";
  ASSERT_EQ(undo_history().Redo(&entity), 1);
  for (const int32_t* g : icktxt_groups()) EXPECT_FALSE(kept_holds(g)) << "Redo";
}

}  // namespace commands_kept_verify_test

namespace commands_kept_verify_test {

namespace {

// A triangle as an object holds it, found again by its corners in any order.
struct Held {
  int32_t id = 0;
  std::array<float, 9> corners{};
  std::array<int32_t, 3> neighbours{};
  uint64_t status = 0;
  int32_t shell = 0;
  bool cover = false;  // of a face a patch notes
};
using CornerKey = std::array<float, 9>;

// t's corners sorted: the same key in any order.
CornerKey corner_key(const TopoTriangle* t) {
  std::array<std::array<float, 3>, 3> c{};
  for (int i = 0; i < 3; ++i) c[i] = {t->v[i]->x, t->v[i]->y, t->v[i]->z};
  std::sort(c.begin(), c.end());
  CornerKey key{};
  for (int i = 0; i < 9; ++i) key[i] = c[i / 3][i % 3];
  return key;
}

std::map<CornerKey, Held> held_triangles(MeshContext* ctx, const KeptResult* patched) {
  std::map<CornerKey, Held> out;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (!t) return true;
    Held h;
    for (int i = 0; i < 3; ++i) {
      h.corners[3 * i] = t->v[i]->x, h.corners[3 * i + 1] = t->v[i]->y, h.corners[3 * i + 2] = t->v[i]->z;
      h.neighbours[i] = t->nb[i] ? t->nb[i]->id : -1;
    }
    h.id = t->id;
    std::memcpy(&h.status, t->status, 8);
    h.shell = t->shell;
    if (patched)
      for (const KeptPatch& p : patched->patches) h.cover = h.cover || p.face == toptri_set_id(t);
    out.emplace(corner_key(t), h);
    return true;
  });
  return out;
}

// Whether b's corners are a's turned round (the same orientation).
bool turned_round(const std::array<float, 9>& a, const std::array<float, 9>& b) {
  for (int r = 0; r < 3; ++r) {
    bool same = true;
    for (int i = 0; i < 9 && same; ++i) same = a[i] == b[3 * ((i / 3 + r) % 3) + i % 3];
    if (same) return true;
  }
  return false;
}

// The corners turned (never read the other way) so that the lowest comes
// first, coordinates compared in the float order with -0 before +0.
std::array<float, 9> lowest_corner_first(const std::array<float, 9>& c) {
  const auto ordered = [](float f) {
    const uint32_t u = std::bit_cast<uint32_t>(f);
    return (u & 0x80000000u) ? ~u : u | 0x80000000u;
  };
  std::array<float, 9> best = c;
  std::array<uint32_t, 9> least{};
  for (int r = 0; r < 3; ++r) {
    std::array<float, 9> turned{};
    std::array<uint32_t, 9> key{};
    for (int i = 0; i < 9; ++i) {
      turned[i] = c[3 * ((i / 3 + r) % 3) + i % 3];
      key[i] = ordered(turned[i]);
    }
    if (r == 0 || key < least) {
      least = key;
      best = turned;
    }
  }
  return best;
}


}  // namespace

// What a Verify after Fill Gap gives a capped object whose cover was noted
// with its kept result: the same object in the same place, its header but
// for the context, its triangles' ids and shell; the kept triangles' corners
// and links as they were, the cover's corners only turned round, to their
// lowest corner first; no status
// but the face edges changed, and those only at the cover's corners.
TEST_F(KeptVerify, AVerifyAfterFillGapChangesOnlyTheCoverAndItsRim) {
  std::vector<fs::path> files{dir_ / "banded-32x64.stl"};
  write_facets_stl(files[0], sphere_without_equator(32, 64));
  if (const char* d = std::getenv("RV_TEST_DATA"))
    for (const char* f : {"admesh/block-fill-holes-bad.stl", "admesh/conveyor-fill-holes-bad.stl",
                          "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl"})
      files.push_back(fs::path(d) / f);
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.filename().string() + " threads " + std::to_string(threads));
      reset_model();
      ASSERT_TRUE(read_into_model(file, 1));
      rebuild(1, 0, icktxt_groups().back(), 1, 1);
      verify_all();
      ASSERT_GT(fill_model_gaps(), 0u);
      struct Before {
        std::map<CornerKey, Held> triangles;
        std::vector<int32_t> words;
        int32_t shell = 0;
      };
      std::vector<Before> before;
      for (int32_t* g : icktxt_groups()) {
        MeshContext* ctx = context_of(g);
        ASSERT_NE(ctx, nullptr);
        kept_result_judged(ctx);
        const KeptResult* k = kept_result_patched(ctx);
        ASSERT_NE(k, nullptr) << "an object without its cover noted";
        before.push_back({held_triangles(ctx, k), std::vector<int32_t>(g, rec_end(g)), k->shell_number});
      }
      verify_all();
      const std::vector<int32_t*> after = icktxt_groups();
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t o = 0; o < after.size(); ++o) {
        SCOPED_TRACE("object " + std::to_string(o));
        const Before& b = before[o];
        const int32_t* g = after[o];
        ASSERT_EQ(static_cast<std::size_t>(rec_end(g) - g), b.words.size());
        for (int w = 0; w < rec_headlen(g); ++w) {
          if (w != 26) {
            EXPECT_EQ(g[w], b.words[w]) << "header word " << w;
          }
        }
        const std::map<CornerKey, Held> now = held_triangles(context_of(g), nullptr);
        ASSERT_EQ(now.size(), b.triangles.size());
        std::set<std::array<float, 3>> cover_corners;
        for (const auto& [key, h] : b.triangles)
          for (int i = 0; h.cover && i < 3; ++i) cover_corners.insert({key[3 * i], key[3 * i + 1], key[3 * i + 2]});
        EXPECT_FALSE(cover_corners.empty());
        for (const auto& [key, h] : now) {
          const auto it = b.triangles.find(key);
          ASSERT_NE(it, b.triangles.end()) << "a triangle not of the object before";
          const Held& was = it->second;
          EXPECT_EQ(h.id, was.id);
          EXPECT_EQ(h.shell, b.shell);
          EXPECT_EQ(h.status & ~TRI_FACE_EDGE_BITS, was.status & ~TRI_FACE_EDGE_BITS);
          if (was.cover) {
            EXPECT_TRUE(turned_round(was.corners, h.corners)) << "a cover triangle turned over";
            // Whichever neighbour the orientation reached it from.
            EXPECT_EQ(h.corners, lowest_corner_first(was.corners)) << "a cover not turned to its lowest corner";
            continue;
          }
          EXPECT_EQ(h.corners, was.corners);
          EXPECT_EQ(h.neighbours, was.neighbours);
          bool at_cover = false;
          for (int i = 0; i < 3; ++i) at_cover = at_cover || cover_corners.count({key[3 * i], key[3 * i + 1], key[3 * i + 2]});
          if (!at_cover) {
            EXPECT_EQ(h.status, was.status) << "a face edge changed away from the cover";
          }
        }
      }
    }
  }
}

}  // namespace commands_kept_verify_test

namespace commands_kept_verify_test {

// Whatever else a Verify after Fill Gap changes, it leaves each cover that
// runs its edges against its rim's, off multiple edges, wound as Fill Gap
// made it and turned to its lowest corner first, whichever neighbour its
// orientation reached it from.
TEST_F(KeptVerify, AVerifyTurnsEachCoverToItsLowestCornerFirst) {
  std::vector<fs::path> files{dir_ / "banded-24x48.stl"};
  write_facets_stl(files[0], sphere_without_equator(24, 48));
  if (std::getenv("RV_TEST_DATA")) {
    const std::vector<fs::path> more = models();
    files.insert(files.end(), more.begin(), more.end());
  }
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::size_t covers = 0;
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.filename().string() + " threads " + std::to_string(threads));
      reset_model();
      if (!read_into_model(file, 1) || icktxt_groups().empty()) continue;
      rebuild(1, 0, icktxt_groups().back(), 1, 1);
      verify_all();
      if (fill_model_gaps() == 0) continue;
      std::map<CornerKey, std::array<float, 9>> made;
      for (int32_t* g : icktxt_groups()) {
        MeshContext* ctx = context_of(g);
        kept_result_judged(ctx);
        const KeptResult* k = kept_result_patched(ctx);
        if (!k) continue;
        // Covers that run each edge the other way from their neighbours.
        std::set<CornerKey> consistent;
        tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
          bool ok = t != nullptr;
          for (int i = 0; ok && i < 3; ++i) {
            const TopoTriangle* n = t->nb[i];
            if (!n) continue;
            bool back = false;
            for (int j = 0; j < 3; ++j) back = back || (n->v[j] == t->v[(i + 1) % 3] && n->v[(j + 1) % 3] == t->v[i]);
            ok = back;
          }
          if (ok) consistent.insert(corner_key(t));
          return true;
        });
        for (const auto& [key, h] : held_triangles(ctx, k))
          if (h.cover && consistent.count(key)) made.emplace(key, h.corners);
      }
      verify_all();
      for (int32_t* g : icktxt_groups())
        for (const auto& [key, h] : held_triangles(context_of(g), nullptr))
          if (const auto it = made.find(key); it != made.end()) {
            // One on a multiple edge (MotionCaptureROM) is no patch of what was kept.
            if (h.status & (uint64_t{1} << TRI_BIT_MULTI_EDGE)) continue;
            ++covers;
            EXPECT_EQ(h.corners, lowest_corner_first(it->second));
          }
    }
    EXPECT_GT(covers, 100u);
  }
}

}  // namespace commands_kept_verify_test

namespace commands_kept_verify_test {

namespace {

// Open, Verify, Fill Gap on every gap, Verify again (patched objects kept
// when patch is on), then Undo and Redo of it.
struct Filled {
  std::vector<std::string> saves;  // after the Verify, Undo, Redo: bytes and tree items
  std::vector<double> left;
  std::vector<std::string> messages;
  bool kept = false;
  bool filled = false;
  bool tolerance_moved = false;  // Fill Gap left another point tolerance than the Verify's
  unsigned long long walks = 0;  // kept walks the second Verify collected from
};

}  // namespace

class PatchedVerify : public KeptVerify {
 protected:
  void TearDown() override {
    kept_results_patch_reuse(true);
    KeptVerify::TearDown();
  }
  Filled verify_filled(const fs::path& file, bool patch, uint32_t (*clock)()) {
    Filled f;
    reset_model();
    g_clock_now = 1000000;
    modification_stamps_reset(clock);
    kept_results_reuse(true);
    kept_results_patch_reuse(patch);
    if (!read_into_model(file, 1) || icktxt_groups().empty()) return f;
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    verify_all();
    const float verified = point_tolerance;
    if (fill_model_gaps() == 0) return f;
    f.filled = true;
    f.tolerance_moved = point_tolerance != verified;
    g_messages.clear();
    const unsigned long long taken = tree_walks_taken();
    verify_all();
    f.walks = tree_walks_taken() - taken;
    f.messages = g_messages;
    f.kept = kept_results_reused();
    f.left = state().values;
    const auto note = [&] {
      const Saved s = saved();
      f.saves.push_back(s.bytes);
      for (const std::string& i : s.items) f.saves.push_back(i);
    };
    note();
    int32_t* entity = nullptr;
    EXPECT_EQ(undo_history().Undo(&entity), 1);
    note();
    EXPECT_EQ(undo_history().Redo(&entity), 1);
    note();
    return f;
  }
  // The patched second Verify against the full one on each file: what they
  // save and leave is the same; answers how many took the patched path.
  int compare(const std::vector<fs::path>& files, int* moved = nullptr) {
    int kept = 0;
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      for (const fs::path& file : files)
        for (uint32_t (*clock)() : {fixed_clock, running_clock}) {
          SCOPED_TRACE(file.filename().string() + " threads " + std::to_string(threads) +
                       (clock == fixed_clock ? " fixed clock" : " running clock"));
          const Filled full = verify_filled(file, false, clock);
          const Filled patched = verify_filled(file, true, clock);
          EXPECT_EQ(patched.filled, full.filled);
          if (!full.filled) continue;
          EXPECT_FALSE(full.kept);
          kept += patched.kept;
          if (moved) *moved += full.tolerance_moved;
          EXPECT_EQ(patched.saves.size(), full.saves.size());
          for (std::size_t i = 0; i < std::min(patched.saves.size(), full.saves.size()); ++i)
            EXPECT_TRUE(patched.saves[i] == full.saves[i]) << "saved " << i << " differs (kept " << patched.kept << ")";
          EXPECT_EQ(patched.left, full.left);
          EXPECT_EQ(patched.messages, full.messages);
          // The snapshot's walk of each tree serves either run.
          EXPECT_EQ(patched.walks, full.walks);
        }
    }
    return kept;
  }
};

// One cap of a sphere: one object, one gap, its cover patched in.
TEST_F(PatchedVerify, AVerifyAfterFillGapOfACapSavesWhatTheFullPathSaves) {
  std::vector<fs::path> files;
  for (const auto& [rings, segments] : {std::pair{32, 64}, std::pair{24, 48}, std::pair{40, 90}}) {
    std::vector<std::array<float, 9>> cap;
    for (const std::array<float, 9>& f : sphere_without_equator(rings, segments))
      if (f[2] > 0.0f && f[5] > 0.0f && f[8] > 0.0f) cap.push_back(f);
    files.push_back(dir_ / ("cap-" + std::to_string(rings) + "x" + std::to_string(segments) + ".stl"));
    write_facets_stl(files.back(), cap);
  }
  EXPECT_EQ(compare(files), 12) << "a cap took the full path";
}

// Two caps whose shells tie on their lowest ids: the run's tree numbers
// them and sums their areas; past 65,536 triangles the tree is built on
// all cores, and the areas' runs of triangles span both caps.
TEST_F(PatchedVerify, CapsTiedOnTheirLowestIdsSaveWhatTheFullPathSaves) {
  std::vector<fs::path> files;
  for (const auto& [rings, segments] : {std::pair{32, 64}, std::pair{40, 90}, std::pair{150, 250}}) {
    files.push_back(dir_ / ("banded-" + std::to_string(rings) + "x" + std::to_string(segments) + ".stl"));
    write_facets_stl(files.back(), sphere_without_equator(rings, segments));
  }
  EXPECT_EQ(compare(files), 12) << "a banded sphere took the full path";
}

// Two caps of a sphere big enough that the point tolerance follows its size:
// a Fill Gap sets it from its cap's box, so the next cap's records near a
// zero coordinate were boxed with another tolerance than a build now gives.
// On the fine sphere the tree's box stays and the cover joins in place; on
// the coarse ones it moves and the objects take the full path.
TEST_F(PatchedVerify, CapsFilledUnderAMovedToleranceSaveWhatTheFullPathSaves) {
  std::vector<fs::path> files;
  for (const auto& [rings, segments] : {std::pair{32, 64}, std::pair{40, 90}, std::pair{150, 250}}) {
    files.push_back(dir_ / ("banded50-" + std::to_string(rings) + "x" + std::to_string(segments) + ".stl"));
    write_facets_stl(files.back(), sphere_without_equator(rings, segments, 50.0));
  }
  int moved = 0;
  EXPECT_EQ(compare(files, &moved), 4) << "the fine banded sphere took the full path";
  EXPECT_EQ(moved, 12) << "no Fill Gap moved the tolerance";
}

TEST_F(PatchedVerify, AVerifyAfterFillGapOfEachModelSavesWhatTheFullPathSaves) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  compare(models());
}

}  // namespace commands_kept_verify_test
