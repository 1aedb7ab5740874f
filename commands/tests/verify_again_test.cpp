// Verify run again on every model it has just verified: each model keeps its
// status and its triangles with their corners, colours, marks and shell
// numbers. Verify may turn a triangle's corners round (its edge marks turning
// with them). Which of the triangles crossing each other count as substantial
// still follows the order of the pairs in the check: those marks may move.
//
// Verify of a model it has just verified also saves the same bytes: records,
// vertex table, corner order, faces and their stamps (from a fixed clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "commands/tests/command_file_test.h"
#include "commands/verify_repair.h"
#include "core/header_fields.h"
#include "core/tests/file_test_util.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/io/file_output.h"
#include "model/io/mesh_model_file.h"
#include "model/io/tests/group_contexts.h"
#include "model/operation_values.h"
#include "model/selection.h"

namespace commands_verify_again_test {

namespace fs = std::filesystem;

namespace {

// One triangle from its lowest corner on, in its own turn: corners (bits),
// corner colours, status bits (edge bits turned with the corners), shell.
using Tri = std::array<uint64_t, 14>;

// The status bits that belong to edge i (38 + i, 42 + i, 45 + i).
constexpr int kEdgeBits[] = {38, 42, 45};

// The marks that follow the order of the pairs: the substantial halves of
// the crossings.
constexpr uint64_t order_marks() {
  return uint64_t{1} << TRI_BIT_INTERSECT_SUBSTANTIAL |
         uint64_t{1} << TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL;
}

Tri triangle_of(const TopoTriangle* t) {
  std::array<std::array<uint32_t, 4>, 3> corner{};
  for (int i = 0; i < 3; ++i)
    corner[i] = {std::bit_cast<uint32_t>(t->v[i]->x), std::bit_cast<uint32_t>(t->v[i]->y),
                 std::bit_cast<uint32_t>(t->v[i]->z), toptri_rgb(t)[i]};
  const int low = static_cast<int>(std::min_element(corner.begin(), corner.end()) - corner.begin());
  uint64_t status = 0;
  for (int b = 0; b < 8; ++b) status |= static_cast<uint64_t>(t->status[b]) << (8 * b);
  status &= ~order_marks();
  for (int first : kEdgeBits) status &= ~(uint64_t{7} << first);
  Tri r{};
  for (int k = 0; k < 3; ++k) {
    const int from = (low + k) % 3;
    for (int c = 0; c < 4; ++c) r[4 * k + c] = corner[from][c];
    for (int first : kEdgeBits)
      if (toptri_bit(t, first + from)) status |= uint64_t{1} << (first + k);
  }
  r[12] = status;
  r[13] = static_cast<uint32_t>(t->shell);
  return r;
}

// Per model: its status word and its triangles, sorted.
using Model = std::pair<int32_t, std::vector<Tri>>;

std::vector<Model> models() {
  std::vector<Model> out;
  for (int32_t* g : icktxt_groups()) {
    Model m{get_group_word20(g), {}};
    if (MeshContext* ctx = context_of(g); ctx && ctx->tree)
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        m.second.push_back(triangle_of(t));
        return true;
      });
    std::sort(m.second.begin(), m.second.end());
    out.push_back(std::move(m));
  }
  std::sort(out.begin(), out.end());
  return out;
}

class VerifyAgain : public CommandFileTest, public ::testing::WithParamInterface<const char*> {
 protected:
  VerifyAgain() : CommandFileTest("verify_again_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char*) { return 1; };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = s.msg_box_ok;
    s.msg_box_yes_no = s.msg_box_ok;
  }

 public:
  // Verify with the ROOT selected: every model of the tree in one run.
  static void verify_every_model() {
    selection_rebuild_top_level(model_buffer);
    select_root_for_every_model();
    DoVerify(0, 0);
  }
};

std::string case_name(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = fs::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace

TEST_P(VerifyAgain, KeepsEveryModelsTrianglesMarksAndStatus) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(fs::path(data) / GetParam(), 1));
  operation_values().repair.verify_repair_gaps = 1;
  verify_every_model();
  const std::vector<Model> first = models();
  ASSERT_FALSE(first.empty());
  for (const Model& m : first) EXPECT_NE(m.first, 0);
  verify_every_model();
  const std::vector<Model> second = models();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].first, first[i].first) << "model " << i;
    EXPECT_TRUE(second[i].second == first[i].second) << "model " << i;
  }
}

// The model saved as the document saves it, after a Verify whose stamps come
// from a clock that starts again at each Verify.
std::vector<char> verified_bytes(const fs::path& file) {
  modification_stamps_reset([] { return uint32_t{1}; });
  VerifyAgain::verify_every_model();
  EXPECT_EQ(output_model_file(nullptr, file, OUT_NATIVE), 1);
  return file_bytes(file);
}

class VerifySavesAgain : public VerifyAgain {
 protected:
  void TearDown() override {
    modification_stamps_reset();
    VerifyAgain::TearDown();
  }
  // The model read, verified `before` times, then twice more: the last two
  // runs save the same bytes.
  void saves_the_same_bytes(int before) {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
    ASSERT_TRUE(read_into_model(fs::path(data) / GetParam(), 1));
    operation_values().repair.verify_repair_gaps = 1;
    for (int k = 0; k < before; ++k) verified_bytes(dir_ / "before.out");
    const std::vector<char> first = verified_bytes(dir_ / "first.out");
    const std::vector<char> second = verified_bytes(dir_ / "second.out");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(second.size(), first.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < first.size(); ++i) differ += first[i] != second[i];
    EXPECT_EQ(differ, 0u);
  }
};

TEST_P(VerifySavesAgain, TheSameBytes) { saves_the_same_bytes(0); }

// Models whose links move once: from the second Verify on, Verify saves the
// same bytes again.
class VerifySavesAgainLater : public VerifySavesAgain {};

TEST_P(VerifySavesAgainLater, TheSameBytesOnTheThirdRun) { saves_the_same_bytes(1); }

// Undo after a Verify gives the model before it back: its records word for
// word as the document saves them (but the current record, which the command
// sets before it takes its snapshot), each model's triangles with their
// corners, colours, marks and shells; after the first Verify of a model read
// and after a second Verify, with the snapshots written at once and written
// behind. (A model put back from a snapshot walks its rebuilt trees in
// another order: the bytes of its triangle sections are not the same.)
class VerifyUndone : public VerifyAgain {
 protected:
  void TearDown() override {
    undo_write_behind_from = 100000;
    modification_stamps_reset();
    VerifyAgain::TearDown();
  }
  struct State {
    std::vector<char> image;  // the saved file's records
    std::vector<Model> meshes;
    bool operator==(const State&) const = default;
  };
  State saved(const char* name) {
    const fs::path file = dir_ / name;
    EXPECT_EQ(output_model_file(nullptr, file, OUT_NATIVE), 1);
    State s{file_bytes(file), models()};
    s.image.resize(std::min(s.image.size(), 4 * static_cast<std::size_t>(rec_totlen(model_buffer))));
    // Header word 14 of the ROOT: the current record.
    if (s.image.size() >= 60) std::fill(s.image.begin() + 56, s.image.begin() + 60, 0);
    return s;
  }
  static void undo() {
    int32_t* entity = nullptr;
    ASSERT_EQ(undo_history().Undo(&entity), 1);
  }
  static void redo() {
    int32_t* entity = nullptr;
    ASSERT_EQ(undo_history().Redo(&entity), 1);
  }
};

TEST_P(VerifyUndone, GivesTheModelBeforeIt) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const int behind_from : {INT_MAX, 1}) {
    SCOPED_TRACE(behind_from);
    undo_history().ClearAll();
    undo_write_behind_from = behind_from;
    modification_stamps_reset([] { return uint32_t{1}; });
    ASSERT_TRUE(read_into_model(fs::path(data) / GetParam(), 1));
    operation_values().repair.verify_repair_gaps = 1;
    const State read = saved("read.out");
    ASSERT_FALSE(read.meshes.empty());
    verify_every_model();
    const State first = saved("first.out");
    EXPECT_FALSE(first == read);
    undo();
    EXPECT_TRUE(saved("undone.out") == read);
    redo();
    EXPECT_TRUE(saved("redone.out") == first);
    verify_every_model();
    const State second = saved("second.out");
    undo();
    EXPECT_TRUE(saved("second_undone.out") == first);
    redo();
    EXPECT_TRUE(saved("second_redone.out") == second);
  }
}

// Models of one object and of several, open and closed, with and without
// colours.
const char* const kUndoneModels[] = {
    "openscad/example010.stl", "defects/logo-holes.stl", "admesh/block-remove-unconnected-bad.stl",
    "assimp/stl/Spider_binary.stl", "assimp/stl/Wuson.stl", "defects/example010-overlap.stl",
};
INSTANTIATE_TEST_SUITE_P(SharedModels, VerifyUndone, ::testing::ValuesIn(kUndoneModels), case_name);

// Every shared STL model that reads.
const char* const kSharedModels[] = {
    "admesh/block-exact-bad.stl", "admesh/block-fill-holes-bad.stl", "admesh/block-nearby-bad.stl",
    "admesh/block-normal-directions-bad.stl", "admesh/block-remove-unconnected-bad.stl",
    "admesh/block.stl", "admesh/conveyor-fill-holes-bad.stl", "admesh/conveyor-nearby-bad.stl",
    "admesh/conveyor-normal-directions-bad.stl", "admesh/conveyor-remove-unconnected-bad.stl",
    "admesh/conveyor.stl", "admesh/hourglass-fill-holes-bad.stl",
    "admesh/hourglass-nearby-bad.stl", "admesh/hourglass-normal-directions-bad.stl",
    "admesh/hourglass-remove-unconnected-bad.stl", "admesh/hourglass.stl",
    "assimp/stl/3DSMaxExport.STL", "assimp/stl/Spider_ascii.stl", "assimp/stl/Spider_binary.stl",
    "assimp/stl/Wuson.stl", "assimp/stl/sphereWithHole.stl", "assimp/stl/triangle.stl",
    "assimp/stl/triangle_with_empty_solid.stl", "assimp/stl/triangle_with_two_solids.stl",
    "defects/example010-dups.stl", "defects/example010-flipped.stl",
    "defects/example010-holes.stl", "defects/example010-overlap.stl",
    "defects/example010-slit.stl", "defects/logo-dups.stl", "defects/logo-flipped.stl",
    "defects/logo-holes.stl", "defects/logo-overlap.stl", "defects/logo-slit.stl",
    "invalid/bad-stl-pcbvicebar.stl", "invalid/bad-stl-tardis.stl", "invalid/import_bin_solid.stl",
    "invalid/issue1580-back-to-back.stl", "invalid/issue1580-back-to-back2.stl",
    "invalid/issue1580-zero-area-triangle.stl", "openscad/CSG.stl", "openscad/GEB.stl",
    "openscad/LetterBlock.stl", "openscad/example010.stl", "openscad/logo.stl",
    "openscad/surface_image.stl",
};

// Wuson: the first Verify's orientation defers the triangles of its edges of
// more than two triangles, all marked by the matching; the second matches
// only the open triangles and marks part of those runs, so its orientation
// cuts other links as inconsistent, once.
const char* const kMovingOnce[] = {"assimp/stl/Wuson.stl"};

// The models a second Verify saves byte for byte as the first, those it makes
// into several objects included (the file record goes over to the second
// run's result).
std::vector<const char*> saved_again_models() {
  std::vector<const char*> out;
  for (const char* m : kSharedModels)
    if (std::none_of(std::begin(kMovingOnce), std::end(kMovingOnce),
                     [&](const char* o) { return std::string(o) == m; }))
      out.push_back(m);
  return out;
}

INSTANTIATE_TEST_SUITE_P(SharedModels, VerifyAgain, ::testing::ValuesIn(kSharedModels), case_name);
INSTANTIATE_TEST_SUITE_P(SharedModels, VerifySavesAgain, ::testing::ValuesIn(saved_again_models()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SharedModels, VerifySavesAgainLater, ::testing::ValuesIn(kMovingOnce),
                         case_name);

}  // namespace commands_verify_again_test
