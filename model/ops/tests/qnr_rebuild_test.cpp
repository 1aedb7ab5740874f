// Model images of QNR files from other programs: intersection polylines traced
// again from the meshes, ICSURF boxes recomputed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "formats/exchange_readers.h"
#include "formats/qnr_arrays.h"
#include "formats/qnr_build.h"
#include "formats/qnr_reader.h"
#include "formats/qnr_writer.h"
#include "mesh/errors.h"
#include "mesh/tolerance.h"
#include "model/io/direct_output.h"
#include "model/io/file_output.h"
#include "model/triangle_topology.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"

namespace model_ops_qnr_rebuild_test {

namespace fs = std::filesystem;

namespace {

using Point = std::array<float, 3>;

// The facets of a box without its top face, outward normals.
void open_box(std::string& stl, Point lo, Point hi) {
  auto p = [&](int x, int y, int z) {
    return Point{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]};
  };
  auto facet = [&](Point a, Point b, Point c) {
    stl += "facet normal 0 0 0\n outer loop\n";
    for (const Point& q : {a, b, c}) {
      char line[96];
      std::snprintf(line, sizeof line, "  vertex %g %g %g\n", q[0], q[1], q[2]);
      stl += line;
    }
    stl += " endloop\nendfacet\n";
  };
  auto quad = [&](Point a, Point b, Point c, Point d) {
    facet(a, b, c);
    facet(a, c, d);
  };
  quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0));  // bottom
  quad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1));  // front
  quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1));  // right
  quad(p(1, 1, 0), p(0, 1, 0), p(0, 1, 1), p(1, 1, 1));  // back
  quad(p(0, 1, 0), p(0, 0, 0), p(0, 0, 1), p(0, 1, 1));  // left
}

// The PDATA polylines of the INTERSET3 objects of a group, as point lists.
std::vector<std::vector<Point>> polylines_of(const int32_t* g) {
  std::vector<std::vector<Point>> out;
  rec_for_each_child(g, [&](const int32_t* s) {
    if (rec_subtype(s) != INTERSET3) return true;
    rec_for_each_child(s, [&](const int32_t* r) {
      std::vector<Point> pts;
      const int32_t* d = r + rec_headlen(r);
      for (int32_t i = 0; i + 2 < rec_datalen(r); i += 3)
        pts.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
      out.push_back(pts);
      return true;
    });
    return true;
  });
  return out;
}

int32_t* first_icktxt(int32_t* root) {
  int32_t* found = nullptr;
  rec_for_each_child(root, [&](int32_t* c) {
    if (rec_subtype(c) == ICKTXT) found = c;
    return !found;
  });
  return found;
}

int failing_trace(MeshContext*, PolygonNode**, int*, int*) { return 0; }

// Triangles of the group's mesh; -1 without one.
int triangles_in(const int32_t* g) {
  MeshContext* ctx = context_of(g);
  if (!ctx || !ctx->tree) return -1;
  int n = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle*) {
    ++n;
    return true;
  });
  return n;
}

class QnrRebuild : public ModelFileTest {
 protected:
  QnrRebuild() : ModelFileTest("qnr_rebuild_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    qnr_write_options() = QnrWriteOptions{};
    qnr_trace_polygons_default_ = qnr_trace_polygons;
    qnr_conversion_reset(0);
  }
  void TearDown() override {
    qnr_trace_polygons = qnr_trace_polygons_default_;
    free_loaded_models();
    qnr_write_options() = QnrWriteOptions{};
    qnr_conversion_reset(0);
    ModelFileTest::TearDown();
  }

  // Two crossing boxes open at the top, read into the model as one group.
  void read_boxes() {
    std::string stl = "solid boxes\n";
    open_box(stl, {0, 0, 0}, {2, 2, 2});
    open_box(stl, {1, 1, -1}, {4, 4, 1});
    stl += "endsolid boxes\n";
    const fs::path p = dir_ / "boxes.stl";
    put_bytes(p, stl.data(), stl.size());
    ASSERT_TRUE(read_into_model(p, 1));
    ASSERT_NE(first_icktxt(model_buffer), nullptr);
  }

  QnrTracePolygons qnr_trace_polygons_default_ = nullptr;
};

// The group of the image read, after read_qnr_model.
int32_t* read_group(const fs::path& p) {
  if (read_qnr_model(p) != 1) return nullptr;
  return first_icktxt(work_buffer);
}

constexpr float kStaleZ = 50;

bool any_point_above(const std::vector<std::vector<Point>>& lines, float z) {
  for (const auto& l : lines)
    for (const Point& q : l)
      if (q[2] > z) return true;
  return false;
}

class QnrRebuildFile : public QnrRebuild {
 protected:
  // The boxes with their gap outlines moved up by 50 (as stale intersection
  // polylines) and a stale ICSURF box, written with the creator text given.
  fs::path write_boxes(const std::string& creator) {
    read_boxes();
    EXPECT_GT(icktxt_update_topology_run(first_icktxt(model_buffer), nullptr), 1);
    EXPECT_EQ(polylines_of(first_icktxt(model_buffer)).size(), 2u);
    return write_stale(creator);
  }
  // The model's first group with its polylines moved up by 50 and a stale
  // ICSURF box, written with the creator text given.
  fs::path write_stale(const std::string& creator) {
    rec_for_each_child(first_icktxt(model_buffer), [](int32_t* c) {
      if (rec_subtype(c) == ICSURF) set_record_cached_bbox(c, kStaleBox);
      if (rec_subtype(c) == INTERSET3)
        rec_for_each_child(c, [](int32_t* r) {
          int32_t* d = r + rec_headlen(r);
          for (int32_t i = 2; i < rec_datalen(r); i += 3)
            d[i] = float_word(word_float(d[i]) + kStaleZ);
          return true;
        });
      return true;
    });
    qnr_write_options().creator = creator;
    const fs::path p = dir_ / "stale.qnr";
    EXPECT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF), 1);
    free_loaded_models();
    model_block_init();
    return p;
  }
  static int32_t* icsurf_of(int32_t* g) {
    int32_t* s = nullptr;
    rec_for_each_child(g, [&](int32_t* c) {
      if (rec_subtype(c) == ICSURF) s = c;
      return !s;
    });
    return s;
  }
  static constexpr float kStaleBox[6] = {-9, -9, -9, 9, 9, 9};
};

TEST_F(QnrRebuildFile, AForeignFileGetsItsIntersectionPolylinesTracedAgain) {
  const fs::path p = write_boxes("Orvaset Version 5.1");
  int32_t* g = read_group(p);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(context_of(g), nullptr);
  // The two open tops, traced from the meshes; the stale square is gone.
  const auto lines = polylines_of(g);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(any_point_above(lines, 2));
  std::vector<float> tops;
  for (const auto& l : lines) {
    EXPECT_GE(l.size(), 5u);
    EXPECT_EQ(l.front(), l.back());
    for (const Point& q : l) EXPECT_EQ(q[2], l[0][2]);
    tops.push_back(l[0][2]);
  }
  std::sort(tops.begin(), tops.end());
  EXPECT_EQ(tops, (std::vector<float>{1, 2}));
  int sets = 0;
  rec_for_each_child(g, [&](const int32_t* c) {
    if (rec_subtype(c) != INTERSET3) return true;
    ++sets;
    EXPECT_EQ(get_record_word20(c), 16);
    float rgb[3];
    entity_get_color(c, rgb);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 0);
    return true;
  });
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(get_group_word20(g), 2);
  // The ICSURF box comes from the triangles again.
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(icsurf_of(g), box));
  const float want[6] = {0, 0, -1, 4, 4, 2};
  for (int i = 0; i < 6; ++i)
    EXPECT_FLOAT_EQ(box[i], want[i] + (i < 3 ? -point_tolerance : point_tolerance)) << i;
  EXPECT_EQ(triangles_in(g), 20);
  free_contexts(work_buffer);
}

TEST_F(QnrRebuildFile, FileOpenMergesTheTracedPolylines) {
  const fs::path p = write_boxes("Orvaset Version 5.1");
  ASSERT_TRUE(read_into_model(p, 1));
  const auto groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 1u);
  const auto lines = polylines_of(groups[0]);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_FALSE(any_point_above(lines, 2));
  EXPECT_EQ(triangles_in(groups[0]), 20);
}

// A real model with holes: the outlines traced again when a foreign file
// is read are those the model had before they went stale.
TEST_F(QnrRebuildFile, TheHolesOfARealModelComeBackAsTheirOutlines) {
  const char* d = std::getenv("RV_TEST_DATA");
  const fs::path data = d ? fs::path(d) : fs::path("../shared/data");
  ASSERT_TRUE(read_into_model(data / "defects" / "logo-holes.stl", 1));
  ASSERT_GT(icktxt_update_topology_run(first_icktxt(model_buffer), nullptr), 1);
  // Each outline's points as a set: a closed outline's repeated first point
  // is the one it starts at, which the two tracings may choose apart.
  auto sorted = [](std::vector<std::vector<Point>> lines) {
    for (auto& l : lines) {
      if (l.size() > 1 && l.front() == l.back()) l.pop_back();
      std::sort(l.begin(), l.end());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const auto before = sorted(polylines_of(first_icktxt(model_buffer)));
  ASSERT_FALSE(before.empty());
  int32_t* g = read_group(write_stale("Orvaset Version 5.1"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(sorted(polylines_of(g)), before);
  free_contexts(work_buffer);
}

TEST_F(QnrRebuildFile, AFileOfThisSystemKeepsItsImage) {
  const fs::path p = write_boxes("");
  int32_t* g = read_group(p);
  ASSERT_NE(g, nullptr);
  const auto lines = polylines_of(g);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(any_point_above(lines, kStaleZ));
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(icsurf_of(g), box));
  EXPECT_EQ(box[0], kStaleBox[0]);
  EXPECT_EQ(triangles_in(g), 20);
  free_contexts(work_buffer);
}

TEST_F(QnrRebuildFile, AFailingTraceKeepsTheImage) {
  const fs::path p = write_boxes("Orvaset Version 5.1");
  qnr_trace_polygons = failing_trace;
  int32_t* g = read_group(p);
  ASSERT_NE(g, nullptr);
  const auto lines = polylines_of(g);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(any_point_above(lines, kStaleZ));
  EXPECT_EQ(triangles_in(g), 20);
  free_contexts(work_buffer);
}

// At error filter level 4 a group whose status byte 0 has bit 0x04 or 0x10
// leaves out polygons below coefficient x total area / 1e6. The open tops
// have areas 4 and 9.
TEST_F(QnrRebuildFile, SmallPolygonsAreLeftOutAtFilterLevelFour) {
  const fs::path p = write_boxes("Orvaset Version 5.1");
  int32_t* g = read_group(p);
  ASSERT_NE(g, nullptr);
  const double area = 65;  // 5 x 4 + 5 x 9
  struct Row {
    int level;
    uint32_t status;
    int coeff;
    std::size_t kept;
  };
  const Row rows[] = {
      {4, 0x04, 100, 2},     {4, 0x04, 100000, 1}, {4, 0x10, 100000, 1}, {4, 0x04, 200000, 0},
      {4, 0x01, 200000, 2},  {4, 0, 200000, 2},    {2, 0x04, 200000, 2}, {3, 0x14, 200000, 2},
  };
  for (const Row& r : rows) {
    STG_ED_ERROR_FILTER = r.level;
    STG_ED_ERROR_FILTER_COEFF = r.coeff;
    std::vector<int32_t> copy(g, g + rec_headlen(g));
    copy[W_DATALEN] = 0;
    set_op_status(copy.data(), r.status);
    ASSERT_EQ(qnr_rebuild_intersections(copy, area), 1);
    EXPECT_EQ(polylines_of(copy.data()).size(), r.kept)
        << r.level << " " << r.status << " " << r.coeff;
  }
  free_contexts(work_buffer);
}

}  // namespace

namespace {

// With RV_FUZZ_SEEDS set to a folder, the boxes with stale intersection
// polylines are written there as a file of another program, for the fuzz
// target.
TEST_F(QnrRebuildFile, SeedFileForTheFuzzTarget) {
  const char* out = std::getenv("RV_FUZZ_SEEDS");
  if (!out) GTEST_SKIP();
  const fs::path p = write_boxes("Orvaset Version 5.1");
  fs::copy_file(p, fs::path(out) / "foreign_intersections.qnr",
                fs::copy_options::overwrite_existing);
}

}  // namespace

}  // namespace model_ops_qnr_rebuild_test
