// Which error-triangle file of the meshmend program takes a triangle.
#include "model/repair_report.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

struct Case {
  const char* what;
  std::initializer_list<int> bits;
  int links;             // neighbours 0..3
  int32_t repair;        // kind in a repair run (-u 0)
  int32_t auto_repair;   // kind in an Auto Repair run (-u 1)
};

TEST(RepairReport, ErrorTriangleKinds) {
  const Case cases[] = {
      {"clean", {}, 3, 0, 0},
      {"filled", {TRI_BIT_GAP_FILLED}, 3, 43, 43},
      {"filled at a gap", {TRI_BIT_GAP_FILLED}, 2, 43, 43},
      {"stitched", {TRI_BIT_GAP_STITCHED}, 3, 44, 44},
      {"floating", {}, 0, 10, 0},
      {"floating duplicate", {TRI_BIT_DUPLICATE}, 0, 10, 0},
      {"intersecting", {TRI_BIT_INTERSECT_IN_SHELL}, 3, 5, 0},
      {"intersecting duplicate", {TRI_BIT_INTERSECT, TRI_BIT_DUPLICATE}, 3, 5, 0},
      {"duplicate", {TRI_BIT_DUPLICATE_IN_SHELL}, 3, 7, 0},
      {"overlapping", {TRI_BIT_OVERLAP}, 3, 42, 0},
      {"multi-edge", {TRI_BIT_MULTI_EDGE_IN_SHELL}, 3, 41, 0},
      {"at a gap", {}, 1, 11, 0},
      {"overlapping at a gap", {TRI_BIT_OVERLAP_IN_SHELL}, 2, 42, 0},
      {"inverted only", {TRI_BIT_INVERTED_NORMAL}, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TopoTriangle t{};
    TopoTriangle other{};
    for (int i = 0; i < c.links; ++i) t.nb[i] = &other;
    for (int b : c.bits) toptri_set_bit(&t, b);
    EXPECT_EQ(error_triangle_kind(&t, kRunModeRepair), c.repair);
    EXPECT_EQ(error_triangle_kind(&t, kRunModeVerify), c.repair);
    EXPECT_EQ(error_triangle_kind(&t, kRunModeAutoRepair), c.auto_repair);
  }
  EXPECT_EQ(error_triangle_kind(nullptr, kRunModeRepair), 0);
}

// A sound triangle linked to an erroneous one goes into that kind's
// neighbour file: intersecting before duplicate before open.
TEST(RepairReport, NeighbourFileKinds) {
  struct Neighbours {
    const char* what;
    std::initializer_list<int> first_bits;  // of the first neighbour
    int first_links;
    std::initializer_list<int> second_bits;  // of the second neighbour
    int second_links;
    int32_t repair;
  };
  const Neighbours cases[] = {
      {"sound neighbours", {}, 3, {}, 3, 0},
      {"an intersecting one", {TRI_BIT_INTERSECT}, 3, {}, 3, 6},
      {"a duplicate one", {}, 3, {TRI_BIT_DUPLICATE_IN_SHELL}, 3, 8},
      {"an open one", {}, 2, {}, 3, 12},
      {"open and intersecting", {}, 2, {TRI_BIT_INTERSECT_IN_SHELL}, 3, 6},
      {"open and duplicate", {TRI_BIT_DUPLICATE}, 3, {}, 1, 8},
      {"an overlapping one", {TRI_BIT_OVERLAP}, 3, {}, 3, 0},
      {"a multi-edge one", {TRI_BIT_MULTI_EDGE}, 3, {}, 3, 0},
  };
  for (const Neighbours& c : cases) {
    SCOPED_TRACE(c.what);
    TopoTriangle t{}, a{}, b{}, far{};
    t.nb[0] = &a;
    t.nb[1] = &b;
    t.nb[2] = &far;
    for (TopoTriangle* n : {&a, &b, &far})
      for (int i = 0; i < 3; ++i) n->nb[i] = &t;
    for (int i = c.first_links; i < 3; ++i) a.nb[i] = nullptr;
    for (int i = c.second_links; i < 3; ++i) b.nb[i] = nullptr;
    for (int bit : c.first_bits) toptri_set_bit(&a, bit);
    for (int bit : c.second_bits) toptri_set_bit(&b, bit);
    EXPECT_EQ(error_file_kind(&t, kRunModeRepair), c.repair);
    EXPECT_EQ(error_file_kind(&t, kRunModeVerify), c.repair);
    EXPECT_EQ(error_file_kind(&t, kRunModeAutoRepair), 0);
    // An erroneous triangle keeps its own kind.
    toptri_set_bit(&t, TRI_BIT_OVERLAP);
    EXPECT_EQ(error_file_kind(&t, kRunModeRepair), 42);
  }
}

}  // namespace
