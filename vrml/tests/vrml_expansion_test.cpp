// The expansion budget of the VRML import and the Inline files read once:
// files whose USE, PROTO instances, Transforms and Inline files repeat one
// triangle 2^n times, made in code.
#include "vrml/vrml_expansion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "vrml/tests/vrml_import_boxes.h"
#include "vrml/tests/vrml_text_file.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_lights.h"
#include "vrml/vrml_parse.h"
#include "vrml/vrml_reader.h"

namespace vrml_vrml_expansion_test {

namespace {

const std::string kV2 = "#VRML V2.0 utf8\n";
const std::string kShape =
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }";

enum class Repeat { kUse, kProto, kTransform, kInline };

// The files of a repeat form n levels deep, the main one first: 2^n - 1
// triangles for USE and PROTO (every level at the top of the file), 2^(n-1)
// for nested Transforms and a chain of Inline files.
std::vector<std::pair<std::string, std::string>> repeat_files(Repeat kind, int n) {
  std::string text = kV2;
  switch (kind) {
    case Repeat::kUse:
      text += "DEF L0 " + kShape + "\n";
      for (int k = 1; k < n; ++k) {
        const std::string below = "USE L" + std::to_string(k - 1);
        text += "DEF L" + std::to_string(k) + " Group { children [ " + below + " " + below + " ] }\n";
      }
      break;
    case Repeat::kProto:
      text += "PROTO P0 [ ] { " + kShape + " }\n";
      for (int k = 1; k < n; ++k) {
        const std::string below = "P" + std::to_string(k - 1) + " { }";
        text += "PROTO P" + std::to_string(k) + " [ ] { Group { children [ " + below + " " + below + " ] } }\n";
      }
      for (int k = 0; k < n; ++k) text += "P" + std::to_string(k) + " { }\n";
      break;
    case Repeat::kTransform: {
      std::string inner = "DEF T0 Transform { children [ " + kShape + " ] }";
      for (int k = 1; k < n; ++k)
        inner = "DEF T" + std::to_string(k) + " Transform { translation 1 0 0 children [ " + inner + " USE T" +
                std::to_string(k - 1) + " ] }";
      text += inner + "\n";
      break;
    }
    case Repeat::kInline: {
      std::vector<std::pair<std::string, std::string>> files;
      for (int k = 0; k < n; ++k) {
        const std::string next = "f" + std::to_string(k + 1) + ".wrl";
        const std::string body = k + 1 < n ? "Inline { url \"" + next + "\" }\nInline { url \"" + next + "\" }\n"
                                           : kShape + "\n";
        files.emplace_back(k == 0 ? "in.wrl" : "f" + std::to_string(k) + ".wrl", kV2 + body);
      }
      return files;
    }
  }
  return {{"in.wrl", text}};
}

std::vector<std::string>& g_boxes = g_vrml_boxes;

MeshContext* context_of(const int32_t* g) { return mesh_context_from_handle(get_record_word26_ptr(g)); }

class VrmlExpansionBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    vrml_import_test_reset();
    vrml_triangle_budget = kVrmlTriangleBudget;
    vrml_node_budget = kVrmlNodeBudget;
  }
  void TearDown() override {
    rec_for_each_child(work_buffer, [](int32_t* g) {
      if (MeshContext* ctx = context_of(g)) {
        mesh_context_free(ctx);
        set_record_word26_ptr(g, 0);
      }
      return true;
    });
    shell_services_reset();
    vrml_triangle_budget = kVrmlTriangleBudget;
    vrml_node_budget = kVrmlNodeBudget;
  }
  std::filesystem::path write(Repeat kind, int n) {
    std::filesystem::path main;
    for (const auto& [name, text] : repeat_files(kind, n)) {
      const auto path = files_.write(name, text);
      if (main.empty()) main = path;
    }
    return main;
  }
  // The triangles of the objects the last import left in the work buffer.
  static uint64_t triangles() {
    uint64_t n = 0;
    rec_for_each_child(work_buffer, [&](int32_t* g) {
      if (MeshContext* ctx = context_of(g)) n += ctx->tri_count;
      return true;
    });
    return n;
  }
  VrmlFiles files_;
};

struct RepeatCase {
  Repeat kind;
  int levels;
  uint64_t triangles;
};

TEST_F(VrmlExpansionBudget, RepeatsWithinTheBudgetOpenWithEveryCopy) {
  const RepeatCase cases[] = {{Repeat::kUse, 10, 1023},
                              {Repeat::kProto, 10, 1023},
                              {Repeat::kTransform, 10, 512},
                              {Repeat::kInline, 10, 512}};
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    g_boxes.clear();
    ASSERT_EQ(read_vrml_file(write(c.kind, c.levels)), 1);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(triangles(), c.triangles);
    TearDown();
    SetUp();
  }
}

TEST_F(VrmlExpansionBudget, RepeatsPastTheBudgetAreRefusedBeforeAnythingIsMadeAndTheModelStays) {
  const int32_t before = rec_totlen(model_buffer);
  const std::vector<int32_t> model(model_buffer, model_buffer + before);
  init_record(work_buffer, NODE, ROOT);
  work_buffer[W_DATALEN] = 0;
  const RepeatCase cases[] = {{Repeat::kUse, 40, 0},
                              {Repeat::kProto, 40, 0},
                              {Repeat::kTransform, 40, 0},
                              {Repeat::kInline, 30, 0}};
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    g_boxes.clear();
    EXPECT_EQ(read_vrml_file(write(c.kind, c.levels)), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("triangles, past the VRML triangle budget of 50000000 (setting STG_VRML_TRIANGLE_BUDGET)."),
              std::string::npos)
        << g_boxes[0];
    EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), model);
    EXPECT_EQ(rec_datalen(work_buffer), 0);
  }
}

// The repeats of the 10-level USE file add 1022 triangles to its one; of
// the nodes, level k expands to 2^(k+2) - 1 (2^k shapes of three nodes and
// 2^k - 1 groups), and twelve are its own.
TEST_F(VrmlExpansionBudget, EachBudgetHoldsToWhatTheRepeatsAdd) {
  const auto path = write(Repeat::kUse, 10);
  uint64_t nodes = 0;
  for (int k = 0; k < 10; ++k) nodes += (uint64_t{4} << k) - 1;
  nodes -= 3 + 9;
  struct Budget {
    int32_t triangles;
    int64_t nodes;
    const char* refusal;
  };
  const std::string node_refusal = "its USE, PROTO and Inline repeats add " + std::to_string(nodes) +
                                   " nodes, past the VRML node budget of " + std::to_string(nodes - 1) + ".";
  const Budget budgets[] = {
      {1022, static_cast<int64_t>(nodes), nullptr},
      {1021, static_cast<int64_t>(nodes),
       "its USE, PROTO and Inline repeats add 1022 triangles, past the VRML triangle budget of 1021 (setting "
       "STG_VRML_TRIANGLE_BUDGET)."},
      {1022, static_cast<int64_t>(nodes) - 1, node_refusal.c_str()},
      // Below 1, the defaults.
      {0, 0, nullptr},
  };
  for (const Budget& b : budgets) {
    SCOPED_TRACE(std::to_string(b.triangles) + " " + std::to_string(b.nodes));
    TearDown();
    SetUp();
    vrml_triangle_budget = b.triangles;
    vrml_node_budget = b.nodes;
    EXPECT_EQ(read_vrml_file(path), b.refusal ? 0 : 1);
    if (b.refusal) {
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0], std::string("The VRML file was not imported: ") + b.refusal);
    } else {
      EXPECT_EQ(triangles(), 1023u);
    }
  }
}

// Each DEF nests the USE of the one before 150 groups deep: the graph nests
// deeper with every one, though no reading goes past 152 levels.
TEST_F(VrmlExpansionBudget, UsesNestedPastTheDeepestLevelAreRefused) {
  for (const int defs : {6, 8}) {
    SCOPED_TRACE(defs);
    std::string text = kV2 + "DEF L0 " + kShape + "\n";
    for (int k = 1; k < defs; ++k) {
      text += "DEF L" + std::to_string(k) + " ";
      for (int g = 0; g < 150; ++g) text += "Group { children [ ";
      text += "USE L" + std::to_string(k - 1);
      for (int g = 0; g < 150; ++g) text += " ] }";
      text += "\n";
    }
    const bool deep = defs * 150 > static_cast<int>(kVrmlExpandedDepth);
    EXPECT_EQ(read_vrml_file(files_.write("in.wrl", text)), deep ? 0 : 1);
    if (deep) {
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_NE(g_boxes[0].find("nest more than 1000 levels deep"), std::string::npos) << g_boxes[0];
    } else {
      EXPECT_TRUE(g_boxes.empty());
      EXPECT_EQ(triangles(), static_cast<uint64_t>(defs));
    }
    TearDown();
    SetUp();
  }
}

// The count follows the traversal: what each class walks and converts.
TEST_F(VrmlExpansionBudget, TheCountIsWhatTheImportMakes) {
  const std::string quad = "coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] } coordIndex [0 1 2 3 -1]";
  const auto sized = [&](int corners) {
    std::string index;
    for (int k = 0; k < corners; ++k) index += std::to_string(k % 4) + " ";
    return "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] } "
           "coordIndex [" + index + "-1 0 1 -1] } }";
  };
  const std::string v1 = "#VRML V1.0 ascii\n";
  const std::string v1_faces = "Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] } IndexedFaceSet { coordIndex [0 1 2 3 -1] }";
  struct Case {
    std::string text;
    bool v2;
    uint64_t triangles;
  };
  const Case cases[] = {
      {kV2 + "Switch { whichChoice 1 choice [ " + sized(3) + " " + sized(5) + " " + sized(6) + " ] }", true, 3},
      {kV2 + "Switch { whichChoice 7 choice [ " + sized(3) + " ] }", true, 0},
      {kV2 + "LOD { level [ " + sized(6) + " " + sized(3) + " ] }", true, 4},
      {kV2 + "Group { children [ IndexedFaceSet { " + quad + " } ] }", true, 0},
      {kV2 + "DEF T Transform { children [ " + sized(4) + " ] } Transform { children [ USE T USE T ] }", true, 6},
      {v1 + "Separator { " + v1_faces + " Transform { } DEF F IndexedFaceSet { coordIndex [0 1 2 -1] } USE F }", false,
       4},
      {v1 + "Separator { " + v1_faces + " Switch { whichChild -3 IndexedFaceSet { coordIndex [0 1 2 -1] } " +
           v1_faces + " } }",
       false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto path = files_.write("in.wrl", c.text);
    EXPECT_EQ(count_vrml_expansion(*parse_vrml_file(path), c.v2).triangles, c.triangles);
    ASSERT_EQ(read_vrml_file(path), 1);
    EXPECT_EQ(triangles(), c.triangles);
    TearDown();
    SetUp();
  }
  const char* data = std::getenv("RV_TEST_DATA");
  if (data == nullptr) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* name : {"assimp/wrl/Wuson.wrl", "assimp/wrl/MotionCaptureROM.WRL"}) {
    SCOPED_TRACE(name);
    const auto path = std::filesystem::path(data) / name;
    const VrmlExpansion e = count_vrml_expansion(*parse_vrml_file(path), true);
    ASSERT_EQ(read_vrml_file(path), 1);
    EXPECT_EQ(e.triangles, triangles());
    EXPECT_LT(e.nodes, 1000u);
    EXPECT_EQ(e.added_triangles, 0u);
    EXPECT_EQ(e.added_nodes, 0u);
    TearDown();
    SetUp();
  }
}

TEST_F(VrmlExpansionBudget, AnInlineFileIsReadOnceAndItsNodesShared) {
  // 30 files, each inlining the next twice: read once each, not 2^29 times.
  auto scene = parse_vrml_file(write(Repeat::kInline, 30), {}, 0, true);
  ASSERT_EQ(scene->nodes.count(), 2u);
  EXPECT_EQ(scene->read_errors, 0);
  EXPECT_LT(scene->made.count(), 30u * 2 + 5u);
  QvNode* a = scene->nodes[0];
  QvNode* b = scene->nodes[1];
  ASSERT_EQ(a->childCount(), 2u);
  ASSERT_EQ(b->childCount(), 2u);
  // Both Inlines of f1.wrl hold its two nodes, each Inline of f2.wrl.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->child(0), b->child(0));
  EXPECT_EQ(a->child(1), b->child(1));
  EXPECT_NE(a->child(0), a->child(1));
  ASSERT_EQ(a->child(1)->childCount(), 2u);
  EXPECT_EQ(a->child(0)->child(0), a->child(1)->child(0));
  // Counted once, repeated by the traversal.
  const VrmlExpansion e = count_vrml_expansion(*scene, true);
  EXPECT_EQ(e.triangles, uint64_t{1} << 29);
  EXPECT_EQ(e.added_triangles, (uint64_t{1} << 29) - 1);
}

TEST_F(VrmlExpansionBudget, AnInlineFileMetAgainDeeperThanAReadingAllowsIsRefused) {
  // x.wrl heads a chain of 50 files; read first from the top, then again at
  // the end of a chain of 60 files, where its 50 would go past the 100 files
  // a reading may nest.
  std::string main = kV2 + "Inline { url \"x.wrl\" }\nInline { url \"p0.wrl\" }\n";
  files_.write("in.wrl", main);
  files_.write("x.wrl", kV2 + "Inline { url \"c1.wrl\" }\n");
  for (int k = 1; k < 50; ++k)
    files_.write("c" + std::to_string(k) + ".wrl",
                 kV2 + (k + 1 < 50 ? "Inline { url \"c" + std::to_string(k + 1) + ".wrl\" }\n" : kShape + "\n"));
  for (int k = 0; k < 60; ++k)
    files_.write("p" + std::to_string(k) + ".wrl",
                 kV2 + "Inline { url \"" + (k + 1 < 60 ? "p" + std::to_string(k + 1) : std::string("x")) + ".wrl\" }\n");
  auto scene = parse_vrml_file(files_.dir() / "in.wrl", {}, 0, true);
  ASSERT_EQ(scene->nodes.count(), 2u);
  EXPECT_EQ(scene->read_errors, 1);
  ASSERT_EQ(scene->messages.size(), 1u);
  EXPECT_EQ(scene->messages[0], "Inline file refused (nested too deep): \"x.wrl\"");
  // From the top, the chain is whole.
  EXPECT_EQ(count_vrml_expansion(*scene, true).triangles, 1u);
}

}  // namespace

}  // namespace vrml_vrml_expansion_test
