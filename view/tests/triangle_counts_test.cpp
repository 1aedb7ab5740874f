#include "view/triangle_counts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"

namespace view_triangle_counts_test {

namespace fs = std::filesystem;

namespace {

std::ptrdiff_t add_record(std::ptrdiff_t parent, int32_t listtype, int32_t subtype) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
  init_record(h.data(), listtype, subtype);
  return lastinsert(parent < 0 ? nullptr : model_buffer + parent, model_buffer, h.data()) -
         model_buffer;
}

// A FACE of n corners (on a circle) under the POLYHD.
void add_face(std::ptrdiff_t polyhd, int corners) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(FACE)));
  init_record(r.data(), POLYG3, FACE);
  for (int i = 0; i < corners; ++i) {
    r.push_back(float_word(static_cast<float>(i)));
    r.push_back(float_word(static_cast<float>(i * i)));
    r.push_back(float_word(0.0f));
  }
  r[W_DATALEN] = 3 * corners;
  lastinsert(model_buffer + polyhd, model_buffer, r.data());
}

class TriangleCounts : public ModelFileTest {
 protected:
  TriangleCounts() : ModelFileTest("triangle_counts_test", {3, 164, 313, 3047, 3301}) {}
  void TearDown() override {
    model_list_free();
    free_loaded_models();
    ModelFileTest::TearDown();
  }
};

// Polygons of n corners count n - 2; records that hold no triangles count 0.
TEST_F(TriangleCounts, PolyhedraGroupsAndTheRoot) {
  const std::ptrdiff_t g = add_record(-1, NODE, GROUP);
  const std::ptrdiff_t p = add_record(g, NODE, POLYHD);
  for (int corners : {3, 3, 4, 5, 2}) add_face(p, corners);
  const std::ptrdiff_t s = add_record(g, NODE, SURFACE);
  const std::ptrdiff_t g2 = add_record(-1, NODE, GROUP);
  const std::ptrdiff_t p2 = add_record(g2, NODE, POLYHD);
  add_face(p2, 3);

  struct Case {
    std::ptrdiff_t rec;
    int triangles;
  };
  for (const Case& c : {Case{p, 7}, Case{g, 7}, Case{s, 0}, Case{g2, 1}, Case{0, 8}}) {
    int n = -1;
    EXPECT_EQ(count_record_triangles(model_buffer + c.rec, &n), 1);
    EXPECT_EQ(n, c.triangles) << c.rec;
  }
  int n = -1;
  EXPECT_EQ(count_record_triangles(nullptr, &n), 0);
  EXPECT_EQ(n, 0);
  node_triangle_count(nullptr, &n);
  EXPECT_EQ(n, 0);
}

// A shell read from a file counts its mesh's triangles, and its faces add
// up to the same number; the node of the shell gives the same.
TEST_F(TriangleCounts, ShellsAndTheirFaces) {
  const char* d = std::getenv("RV_TEST_DATA");
  if (!d) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(fs::path(d) / "defects/logo-holes.stl", 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  int32_t* shell = icktxt_groups()[0];
  int n = 0;
  ASSERT_EQ(count_record_triangles(shell, &n), 1);
  EXPECT_EQ(n, 8115);
  int faces = 0, sum = 0;
  rec_for_each_child(shell, [&](int32_t* c) {
    if (rec_subtype(c) != ICSURF) return true;
    ++faces;
    int f = 0;
    count_record_triangles(c, &f);
    EXPECT_GT(f, 0);
    sum += f;
    return true;
  });
  EXPECT_GT(faces, 0);
  EXPECT_EQ(sum, n);

  ModelNode* node = model_node_create(shell, "logo");
  model_node_link(node, nullptr);
  int from_node = 0;
  node_triangle_count(node, &from_node);
  EXPECT_EQ(from_node, n);
}

}  // namespace

}  // namespace view_triangle_counts_test
