// Undo of a Verify puts the model back and Redo brings the Verify's result
// again: after the operation mode's Verify of an opened model and after the
// Verify that follows Fill Gap, with the snapshot written at once and
// written behind in blocks filled on all cores, on one thread and eight.
// The record image comes back byte for byte and each mesh triangle for
// triangle (a tree built from a file walks its triangles in another order
// than the one it was saved from); the saves after Undo and Redo are the
// same bytes however the snapshot was written.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/operation_mode.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/undo_history.h"
#include "commands/tests/command_file_test.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/triangles.h"
#include "model/io/file_output.h"
#include "model/io/mesh_model_file.h"
#include "model/ops/gap_curves.h"
#include "model/ops/repair_status.h"

namespace commands_verify_undo_test {

namespace fs = std::filesystem;

namespace {

// Boxes are taken, questions answered Yes but Auto Repair's.
int taken(const char*) { return 1; }
int yes_but_repair(const char* text) {
  return std::string(text ? text : "").find("Auto Repair") == std::string::npos ? 1 : 0;
}

uint32_t fixed_clock() { return 1; }

// How the snapshot is written: at once, or behind in blocks of the size.
struct Writing {
  const char* name;
  int behind_from;
  std::size_t block_bytes;
};
const Writing kWritings[] = {
    {"at_once", INT32_MAX, 0},
    {"behind", 0, 0},
    // Blocks of 64 KiB: many more than are held before the writer takes one.
    {"behind_small_blocks", 0, std::size_t{64} << 10},
};

// A triangle as a model file keeps it: id, corners, neighbours' ids, status
// bytes, shell, colours and face.
using Triangle = std::array<uint32_t, 23>;

// The model: the record image of its saved file, and each mesh group's
// triangles in id order.
struct Model {
  std::string image;
  std::vector<std::vector<Triangle>> meshes;
  bool operator==(const Model&) const = default;
};

class VerifyUndo : public CommandFileTest {
 protected:
  VerifyUndo() : CommandFileTest("verify_undo_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = taken;
    s.msg_box_warn = taken;
    s.msg_box_yes_no = yes_but_repair;
    s.msg_box_ok_cancel = yes_but_repair;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    operation_mode_hooks_reset();
    install_operation_mode_hooks();
    operation_mode_hooks().verify_selection = [] { DoVerify(0, 1); };
    operation_mode_hooks().show_tool_set = [](int) {};
    g_repair_question_asked = 1;
  }
  void TearDown() override {
    undo_write_behind_from = behind_from_;
    undo_write_behind_block_bytes = block_bytes_;
    operation_mode_hooks_reset();
    CommandFileTest::TearDown();
  }

  void writing(const Writing& w) {
    undo_write_behind_from = w.behind_from;
    undo_write_behind_block_bytes = w.block_bytes ? w.block_bytes : block_bytes_;
  }

  bool open(const fs::path& file) {
    reset_model();
    modification_stamps_reset(fixed_clock);
    if (!read_into_model(file, 1) || icktxt_groups().empty()) return false;
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    return true;
  }

  // The model as the document saves it with the ROOT current (the file
  // keeps which record is current).
  std::string saved() {
    const fs::path to = dir_ / "model.rv";
    ModelNode* const current = current_node;
    current_node = model_list_head;
    EXPECT_EQ(output_model_file(nullptr, to, OUT_NATIVE), 1);
    current_node = current;
    std::ifstream in(to, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static Model model_of(const std::string& bytes) {
    Model m;
    int32_t head[4] = {};
    if (bytes.size() >= sizeof head) std::memcpy(head, bytes.data(), sizeof head);
    const std::size_t words =
        static_cast<std::size_t>(head[W_HEADLEN]) + static_cast<std::size_t>(head[W_DATALEN]);
    m.image = bytes.substr(0, std::min(bytes.size(), 4 * words));
    for (int32_t* g : icktxt_groups()) {
      std::vector<Triangle>& tris = m.meshes.emplace_back();
      MeshContext* ctx = context_of(g);
      if (!ctx || !ctx->tree) continue;
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        if (!t) return true;
        Triangle r{};
        std::size_t k = 0;
        r[k++] = static_cast<uint32_t>(t->id);
        for (const MeshVertex* v : t->v)
          for (float c : {v->x, v->y, v->z}) r[k++] = std::bit_cast<uint32_t>(c);
        for (const TopoTriangle* n : t->nb) r[k++] = n ? static_cast<uint32_t>(n->id) : UINT32_MAX;
        uint32_t status[2];
        std::memcpy(status, t->status, sizeof status);
        r[k++] = status[0];
        r[k++] = status[1];
        r[k++] = static_cast<uint32_t>(t->shell);
        for (uint32_t c : toptri_rgb(t)) r[k++] = c;
        r[k++] = static_cast<uint32_t>(toptri_set_id(t));
        tris.push_back(r);
        return true;
      });
      std::sort(tris.begin(), tris.end());
    }
    return m;
  }

  // Where two models part: the image, or a group's first unlike triangle.
  static std::string parting(const Model& a, const Model& b) {
    if (a.image != b.image) return "the record image";
    if (a.meshes.size() != b.meshes.size()) return "the number of meshes";
    for (std::size_t g = 0; g < a.meshes.size(); ++g) {
      const auto& x = a.meshes[g];
      const auto& y = b.meshes[g];
      const auto at = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
      if (at.first != x.end() || at.second != y.end())
        return "mesh " + std::to_string(g) + ", triangle " + std::to_string(at.first - x.begin());
    }
    return "nowhere";
  }

  // What the saves after Undo and Redo held.
  struct Saves {
    std::string undone, redone;
  };

  // The last step undone and redone: the model before it, then after it.
  Saves undo_redo(const Model& before, const Model& after) {
    Saves out;
    int32_t* entity = nullptr;
    EXPECT_EQ(undo_history().Undo(&entity), 1);
    out.undone = saved();
    const Model undone = model_of(out.undone);
    EXPECT_TRUE(undone == before) << "Undo: " << parting(undone, before);
    EXPECT_EQ(undo_history().Redo(&entity), 1);
    out.redone = saved();
    const Model redone = model_of(out.redone);
    EXPECT_TRUE(redone == after) << "Redo: " << parting(redone, after);
    return out;
  }

  // Every way of writing gives the saves the first gave.
  static void same_saves(const std::vector<Saves>& all) {
    for (std::size_t i = 1; i < all.size(); ++i) {
      EXPECT_TRUE(all[i].undone == all[0].undone) << "Undo, way " << i;
      EXPECT_TRUE(all[i].redone == all[0].redone) << "Redo, way " << i;
    }
  }

  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }

  const int behind_from_ = undo_write_behind_from;
  const std::size_t block_bytes_ = undo_write_behind_block_bytes;
};

TEST_F(VerifyUndo, UndoOfTheOperationModesVerifyBringsTheModelBack) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"openscad/example010.stl", "defects/logo-holes.stl"}) {
    std::vector<Saves> all;
    for (int threads : {1, 8}) {
      tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
      for (const Writing& w : kWritings) {
        SCOPED_TRACE(std::string(file) + " " + w.name + " threads " + std::to_string(threads));
        ASSERT_TRUE(open(data(file)));
        writing(w);  // after the reset of the open
        const Model before = model_of(saved());
        ASSERT_EQ(SetOperationTabs(1, 0), 1);
        int unverified = -1;
        model_check_status(&unverified);
        EXPECT_EQ(unverified, 0);
        const Model after = model_of(saved());
        EXPECT_FALSE(after == before);
        all.push_back(undo_redo(before, after));
      }
    }
    SCOPED_TRACE(file);
    same_saves(all);
  }
}

TEST_F(VerifyUndo, UndoOfTheVerifyAfterFillGapBringsTheFilledModelBack) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  std::vector<Saves> all;
  for (int threads : {1, 8}) {
    tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
    for (const Writing& w : kWritings) {
      SCOPED_TRACE(std::string(w.name) + " threads " + std::to_string(threads));
      ASSERT_TRUE(open(data("defects/logo-holes.stl")));
      writing(w);  // after the reset of the open
      verify_all();
      ASSERT_GT(fill_model_gaps(), 0u);
      const Model filled = model_of(saved());
      verify_all();
      const Model after = model_of(saved());
      EXPECT_FALSE(after == filled);
      all.push_back(undo_redo(filled, after));
    }
  }
  same_saves(all);
}

}  // namespace

}  // namespace commands_verify_undo_test
