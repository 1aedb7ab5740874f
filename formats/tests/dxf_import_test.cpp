#include "formats/dxf_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/bezier_basis.h"
#include "formats/dxf_read.h"
#include "formats/dxf_records.h"
#include "surfaces/patch_triangulation.h"

namespace formats_dxf_import_test {

namespace {

namespace fs = std::filesystem;

struct P {
  double x, y, z;
};

// Every record of the tree below rec (rec itself excluded), depth first.
void walk(int32_t* rec, std::vector<int32_t*>& out) {
  rec_for_each_child(rec, [&](int32_t* c) {
    out.push_back(c);
    walk(c, out);
    return true;
  });
}

std::vector<int32_t*> all_records() {
  std::vector<int32_t*> out;
  walk(model_buffer, out);
  return out;
}

std::vector<int32_t*> of_kind(int32_t listtype, int32_t subtype) {
  std::vector<int32_t*> out;
  for (int32_t* r : all_records())
    if (rec_listtype(r) == listtype && rec_subtype(r) == subtype) out.push_back(r);
  return out;
}

std::vector<int32_t*> groups() {
  std::vector<int32_t*> out;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

std::vector<P> points(const int32_t* rec) {
  std::vector<P> out;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 2 < rec_datalen(rec); i += 3)
    out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
  return out;
}

// Every point of every FACE of the model.
std::vector<P> face_points() {
  std::vector<P> out;
  for (int32_t* f : of_kind(POLYG3, FACE))
    for (const P& p : points(f)) out.push_back(p);
  return out;
}

// A stand-in for the triangulation engine: each patch as the two triangles
// of its corner points, which lie on the surface.
int corner_engine(const std::vector<double>& points, int patch_rows, int patch_cols, const PatchLoops*,
                  double, double, bool, PatchTriangles* out) {
  const int cols = 4 * patch_cols;
  auto corner = [&](int row, int col, int k) {
    return points[3 * (static_cast<std::size_t>(row) * cols + col) + static_cast<std::size_t>(k)];
  };
  for (int i = 0; i < patch_rows; ++i)
    for (int j = 0; j < patch_cols; ++j) {
      const int r0 = 4 * i, r1 = 4 * i + 3, c0 = 4 * j, c1 = 4 * j + 3;
      const int tri[2][3][2] = {{{r0, c0}, {r0, c1}, {r1, c1}}, {{r1, c1}, {r1, c0}, {r0, c0}}};
      for (const auto& t : tri)
        for (const auto& rc : t)
          for (int k = 0; k < 3; ++k) out->corners.push_back(corner(rc[0], rc[1], k));
    }
  return 1;
}

std::string lines(std::initializer_list<std::string> l) {
  std::string s;
  for (const std::string& x : l) s += x + "\n";
  return s;
}

// An ENTITIES section holding the given groups, then EOF.
std::string entities(const std::string& body) {
  return lines({"0", "SECTION", "2", "ENTITIES"}) + body + lines({"0", "ENDSEC", "0", "EOF"});
}

class DxfImport : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    init_record(model_buffer, NODE, ROOT);
    model_buffer[W_DATALEN] = 0;
    init_bezier_basis_tables();
    dir_ = fs::path(::testing::TempDir()) /
           ("dxf_import_test-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    shell_services_reset();
    dxf_header_reset();
    set_primitives_dir(nullptr);
  }
  // Reads the text as the DXF file m.dxf; answers the first record made
  // (the reader answers 1 exactly when it made one).
  int32_t* read(const std::string& text) {
    const fs::path p = dir_ / "m.dxf";
    std::ofstream(p, std::ios::binary) << text;
    int32_t* first = nullptr;
    const int answer = read_dxf_model("m", p, &first);
    EXPECT_EQ(answer, first ? 1 : 0);
    return first;
  }
  fs::path dir_;
};

TEST_F(DxfImport, ThickLineIsAPolyhedronOverItsThickness) {
  read(entities(lines({"0", "LINE", "8", "0", "39", "10", "10", "0", "20", "0", "30", "5", "11",
                       "10", "21", "0", "31", "5"})));
  const auto polys = of_kind(NODE, POLYHD);
  ASSERT_EQ(polys.size(), 1u);
  const auto pts = face_points();
  ASSERT_EQ(pts.size(), 6u);  // two triangles over the one segment
  double zmin = 1e9, zmax = -1e9, xmin = 1e9, xmax = -1e9;
  for (const P& p : pts) {
    zmin = std::min(zmin, p.z);
    zmax = std::max(zmax, p.z);
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
  }
  EXPECT_DOUBLE_EQ(zmin, 5);
  EXPECT_DOUBLE_EQ(zmax, 15);
  EXPECT_DOUBLE_EQ(xmin, 0);
  EXPECT_DOUBLE_EQ(xmax, 10);
}

TEST_F(DxfImport, ArcSweepsFromStartToEndCounterClockwise) {
  struct Row {
    const char* start;
    const char* end;
    double sweep_degrees;
  };
  for (const Row& r : {Row{"350", "10", 20}, Row{"10", "10", 360}, Row{"0", "90", 90}}) {
    SetUp();
    read(entities(lines({"0", "ARC", "8", "0", "10", "0", "20", "0", "30", "0", "40", "1", "50",
                         r.start, "51", r.end})));
    const auto arcs = of_kind(BEZ_CURV3, TMP);
    ASSERT_EQ(arcs.size(), 1u) << r.start;
    const auto pts = points(arcs[0]);
    const double a0 = std::atof(r.start) * M_PI / 180;
    const double a1 = a0 + r.sweep_degrees * M_PI / 180;
    EXPECT_NEAR(pts.front().x, std::cos(a0), 1e-5) << r.start;
    EXPECT_NEAR(pts.front().y, std::sin(a0), 1e-5) << r.start;
    EXPECT_NEAR(pts.back().x, std::cos(a1), 1e-5) << r.start;
    EXPECT_NEAR(pts.back().y, std::sin(a1), 1e-5) << r.start;
    // Pieces of at most a quarter turn, four control points each.
    EXPECT_EQ(pts.size(), 4u * static_cast<std::size_t>(std::ceil(r.sweep_degrees / 90 - 1e-9)));
    // The middle of the sweep lies on the arc: the second control point
    // leaves the start counter-clockwise.
    EXPECT_GT((pts[1].y - pts[0].y) * std::cos(a0) - (pts[1].x - pts[0].x) * std::sin(a0), 0);
  }
}

TEST_F(DxfImport, InsertPutsTheBlockBaseAtTheInsertionPoint) {
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "8", "0", "2", "B", "70", "0", "10",
              "1", "20", "0", "30", "0", "0", "LINE", "8", "0", "10", "1", "20", "0", "30", "0",
              "11", "2", "21", "0", "31", "0", "0", "ENDBLK", "8", "0", "0", "ENDSEC"}) +
       entities(lines({"0", "INSERT", "8", "0", "2", "B", "10", "10", "20", "0", "30", "0"})));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 1u);
  const auto pts = points(curves[0]);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_DOUBLE_EQ(pts[0].x, 10);
  EXPECT_DOUBLE_EQ(pts[1].x, 11);
  EXPECT_DOUBLE_EQ(pts[0].y, 0);
}

TEST_F(DxfImport, InsertRowsAndColumnsMakeEveryCopy) {
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "10", "0", "20", "0", "30",
              "0", "0", "POINT", "8", "0", "39", "1", "10", "0", "20", "0", "30", "0", "0",
              "ENDBLK", "0", "ENDSEC"}) +
       entities(lines({"0", "INSERT", "8", "0", "2", "B", "10", "5", "20", "0", "30", "0", "70",
                       "2", "71", "3", "44", "10", "45", "20", "50", "90"})));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 6u);
  // One curve list for the copies of one block.
  EXPECT_EQ(of_kind(NODE, INTERSET3).size(), 1u);
  // Columns along the block's rotated X (world Y), rows along its Y (world -X).
  std::vector<std::pair<long, long>> got;
  for (int32_t* c : curves) {
    const P p = points(c)[0];
    got.emplace_back(std::lround(p.x), std::lround(p.y));
  }
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<long, long>> want{{-35, 0}, {-35, 10}, {-15, 0},
                                                {-15, 10}, {5, 0},   {5, 10}};
  EXPECT_EQ(got, want);
}

// The boxes shown through the message service, in order.
std::vector<std::string>& boxes_shown() {
  static std::vector<std::string> shown;
  return shown;
}

void keep_boxes() {
  boxes_shown().clear();
  shell_services().msg_box_warn = [](const char* t) {
    boxes_shown().emplace_back(t ? t : "");
    return 1;
  };
}

TEST_F(DxfImport, SelfInsertingBlocksStopWithOneMessage) {
  keep_boxes();
  ::testing::internal::CaptureStdout();
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "A", "10", "0", "20", "0", "30",
              "0", "0", "LINE", "8", "0", "11", "1", "0", "INSERT", "8", "0", "2", "B", "10", "1",
              "0", "ENDBLK", "0", "BLOCK", "2", "B", "10", "0", "20", "0", "30", "0", "0",
              "INSERT", "8", "0", "2", "A", "0", "ENDBLK", "0", "ENDSEC"}) +
       entities(lines({"0", "INSERT", "8", "0", "2", "A", "0", "INSERT", "8", "0", "2", "A"})));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // A, B, then A again is a cycle: one LINE per INSERT of A from the ENTITIES.
  EXPECT_EQ(of_kind(POLYL3, TMP).size(), 2u);
  // One box naming the file and the block, nothing on stdout.
  ASSERT_EQ(boxes_shown().size(), 1u);
  EXPECT_NE(boxes_shown()[0].find((dir_ / "m.dxf").string()), std::string::npos) << boxes_shown()[0];
  EXPECT_NE(boxes_shown()[0].find(": A."), std::string::npos) << boxes_shown()[0];
  EXPECT_EQ(out, "");
  EXPECT_EQ(dxf_import_counts().insert_stopped, 1);
}

TEST_F(DxfImport, HugeInsertArraysStopAtTheBudget) {
  keep_boxes();
  // A block of one LINE in 10^10 copies, and blocks that only insert an
  // empty block 10^10 times each.
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "A", "10", "0", "20", "0", "30",
              "0", "0", "LINE", "8", "0", "11", "1", "0", "ENDBLK", "0", "BLOCK", "2", "E", "10",
              "0", "20", "0", "30", "0", "0", "ENDBLK", "0", "BLOCK", "2", "F", "10", "0", "20",
              "0", "30", "0", "0", "INSERT", "2", "E", "70", "100000", "71", "100000", "0",
              "ENDBLK", "0", "ENDSEC"}) +
       entities(lines({"0", "INSERT", "8", "0", "2", "A", "70", "100000", "71", "100000", "0",
                       "INSERT", "8", "0", "2", "F", "70", "100000", "71", "100000"})));
  // Every LINE counts one; the first also pays for the curve list it opens.
  EXPECT_LE(dxf_import_counts().curves, kDxfMinInsertedRecords);
  EXPECT_GE(dxf_import_counts().curves, kDxfMinInsertedRecords - 4);
  EXPECT_EQ(dxf_import_counts().insert_stopped, 1);
  ASSERT_EQ(boxes_shown().size(), 1u);
  EXPECT_NE(boxes_shown()[0].find(": A."), std::string::npos) << boxes_shown()[0];
}

// Blocks nested six deep, each inserting the one below ten times, over one
// entity of a large record: the expansion stops when the words it made reach
// the budget, whatever the size of a record.
TEST_F(DxfImport, InsertBombsStopAtAWordBudget) {
  struct Row {
    const char* what;
    std::string leaf;
  };
  std::string bulges;  // a polyline of 40 half-circle arcs
  bulges += lines({"0", "POLYLINE", "8", "0", "66", "1", "70", "0"});
  for (int i = 0; i <= 40; ++i)
    bulges += lines({"0", "VERTEX", "8", "0", "10", std::to_string(i), "20", "0", "30", "0", "42",
                     "1"});
  bulges += lines({"0", "SEQEND"});
  const Row rows[] = {
      {"circle", lines({"0", "CIRCLE", "8", "0", "40", "2"})},
      {"thick line", lines({"0", "LINE", "8", "0", "39", "1", "11", "1"})},
      {"bulged polyline", bulges},
  };
  for (const Row& r : rows) {
    SetUp();
    keep_boxes();
    std::string blocks = lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "L0", "10", "0",
                                "20", "0", "30", "0"}) +
                         r.leaf + lines({"0", "ENDBLK"});
    for (int level = 1; level <= 6; ++level) {
      blocks += lines({"0", "BLOCK", "2", "L" + std::to_string(level), "10", "0", "20", "0", "30",
                       "0"});
      for (int k = 0; k < 10; ++k)
        blocks += lines({"0", "INSERT", "8", "0", "2", "L" + std::to_string(level - 1), "10",
                         std::to_string(k), "20", "0", "30", "0"});
      blocks += lines({"0", "ENDBLK"});
    }
    read(blocks + lines({"0", "ENDSEC"}) +
         entities(lines({"0", "INSERT", "8", "0", "2", "L6"})));
    const DxfImportCounts& c = dxf_import_counts();
    const long long records = c.curves + c.faces + c.objects;
    EXPECT_GT(records, 0) << r.what;
    EXPECT_EQ(c.insert_stopped, 1) << r.what;
    // What was kept stays within the budget's words and one record more.
    EXPECT_LE(c.words, kDxfMinInsertedRecords * kDxfWordsPerRecord + 20000) << r.what;
    EXPECT_LE(static_cast<long long>(rec_totlen(model_buffer)), c.words + 1000) << r.what;
    EXPECT_EQ(boxes_shown().size(), 1u) << r.what;
  }
}

TEST_F(DxfImport, ThreeDFaceWithCornerFourOnCornerThreeIsOneFace) {
  read(entities(lines({"0", "3DFACE", "8", "0", "10", "0", "20", "0", "30", "0", "11", "1", "21",
                       "0", "31", "0", "12", "1", "22", "1", "32", "0", "13", "1", "23", "1",
                       "33", "0", "0", "3DFACE", "8", "0", "10", "0", "20", "0", "30", "1", "11",
                       "1", "21", "0", "31", "1", "12", "1", "22", "1", "32", "1", "13", "0",
                       "23", "1", "33", "1"})));
  const auto faces = of_kind(POLYG3, FACE);
  ASSERT_EQ(faces.size(), 3u);
  // The quadrilateral's second face runs 3, 4, 1.
  const auto second = points(faces[2]);
  EXPECT_DOUBLE_EQ(second[0].x, 1);
  EXPECT_DOUBLE_EQ(second[0].y, 1);
  EXPECT_DOUBLE_EQ(second[1].x, 0);
  EXPECT_DOUBLE_EQ(second[1].y, 1);
  EXPECT_DOUBLE_EQ(second[2].x, 0);
  EXPECT_DOUBLE_EQ(second[2].y, 0);
}

TEST_F(DxfImport, CircleLiesAtItsCentreZ) {
  read(entities(lines({"0", "CIRCLE", "8", "0", "10", "1", "20", "1", "30", "7", "40", "2"})));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 1u);
  const auto pts = points(curves[0]);
  ASSERT_GT(pts.size(), 16u);
  for (const P& p : pts) {
    EXPECT_FLOAT_EQ(static_cast<float>(p.z), 7.0f);
    EXPECT_NEAR(std::hypot(p.x - 1, p.y - 1), 2, 2e-3);
  }
  EXPECT_NEAR(pts.front().x, pts.back().x, 1e-5);
  EXPECT_NEAR(pts.front().y, pts.back().y, 1e-5);
}

TEST_F(DxfImport, ExtrusionDownwardsMirrorsX) {
  read(entities(lines({"0", "CIRCLE", "8", "0", "10", "3", "20", "1", "30", "2", "40", "1",
                       "210", "0", "220", "0", "230", "-1"})));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 1u);
  double sx = 0, sy = 0;
  const auto pts = points(curves[0]);
  for (const P& p : pts) {
    sx += p.x;
    sy += p.y;
    EXPECT_FLOAT_EQ(static_cast<float>(p.z), -2.0f);
  }
  EXPECT_NEAR(sx / static_cast<double>(pts.size()), -3, 0.1);
  EXPECT_NEAR(sy / static_cast<double>(pts.size()), 1, 0.1);
  float m[12];
  const double down[3] = {0, 0, -1};
  dxf_ocs_matrix(0, 0, 0, 1, 1, 1, 0, down, m);
  EXPECT_FLOAT_EQ(m[0], -1);  // Ax = (-1, 0, 0)
  EXPECT_FLOAT_EQ(m[5], 1);
  EXPECT_FLOAT_EQ(m[10], -1);
}

TEST_F(DxfImport, ClosedSquareComesInClosed) {
  std::string body = lines({"0", "POLYLINE", "8", "0", "66", "1", "70", "1"});
  for (const char* v : {"0 0", "1 0", "1 1", "0 1"}) {
    const std::string s = v;
    body += lines({"0", "VERTEX", "8", "0", "10", s.substr(0, 1), "20", s.substr(2, 1), "30", "0"});
  }
  body += lines({"0", "SEQEND", "8", "0"});
  read(entities(body));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 1u);
  const auto pts = points(curves[0]);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_DOUBLE_EQ(pts.back().x, 0);
  EXPECT_DOUBLE_EQ(pts.back().y, 0);
}

TEST_F(DxfImport, BulgeMakesAnArc) {
  read(entities(lines({"0", "POLYLINE", "8", "0", "66", "1", "70", "0", "0", "VERTEX", "8", "0",
                       "10", "0", "20", "0", "30", "0", "42", "1", "0", "VERTEX", "8", "0", "10",
                       "2", "20", "0", "30", "0", "0", "SEQEND"})));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 1u);
  const auto pts = points(curves[0]);
  ASSERT_GT(pts.size(), 4u);
  EXPECT_DOUBLE_EQ(pts.front().x, 0);
  EXPECT_DOUBLE_EQ(pts.back().x, 2);
  double ymin = 0;
  for (const P& p : pts) {
    EXPECT_NEAR(std::hypot(p.x - 1, p.y), 1, 1e-5);
    ymin = std::min(ymin, p.y);
  }
  EXPECT_NEAR(ymin, -1, 0.01);  // counter-clockwise from (0, 0) to (2, 0)
}

TEST_F(DxfImport, BulgesTurnEitherWayOrNotAtAll) {
  struct Row {
    const char* bulge;
    bool arc;
    double y_far;  // the arc's farthest y from the chord
  };
  for (const Row& r : {Row{"-1", true, 1}, Row{"1e-7", false, 0}, Row{"0.0", false, 0}}) {
    SetUp();
    read(entities(lines({"0", "POLYLINE", "8", "0", "66", "1", "70", "0", "0", "VERTEX", "8", "0", "10", "0",
                         "20", "0", "30", "0", "42", r.bulge, "0", "VERTEX", "8", "0", "10", "2", "20", "0",
                         "30", "0", "0", "SEQEND"})));
    const auto curves = of_kind(POLYL3, TMP);
    ASSERT_EQ(curves.size(), 1u) << r.bulge;
    const auto pts = points(curves[0]);
    if (!r.arc) {
      EXPECT_EQ(pts.size(), 2u) << r.bulge;
      continue;
    }
    double far = 0;
    for (const P& p : pts) {
      EXPECT_NEAR(std::hypot(p.x - 1, p.y), 1, 1e-5) << r.bulge;
      if (std::fabs(p.y) > std::fabs(far)) far = p.y;
    }
    EXPECT_NEAR(far, r.y_far, 0.01) << r.bulge;  // clockwise from (0, 0) to (2, 0): above the chord
  }
}

TEST_F(DxfImport, UnknownEntityIsSkippedToTheNextKnownOne) {
  read(entities(lines({"0", "LWPOLYLINE", "8", "0", "90", "2", "10", "5", "20", "5", "10", "6",
                       "20", "6", "0", "LINE", "8", "0", "10", "1", "20", "2", "30", "3", "11",
                       "4", "21", "5", "31", "6"})));
  const auto curves = of_kind(POLYL3, TMP);
  ASSERT_EQ(curves.size(), 1u);
  const auto pts = points(curves[0]);
  EXPECT_DOUBLE_EQ(pts[0].x, 1);
  EXPECT_DOUBLE_EQ(pts[1].z, 6);
}

TEST_F(DxfImport, FileCutBeforeItsEndKeepsItsEntities) {
  const std::string face = lines({"0", "3DFACE", "8", "0", "10", "0", "20", "0", "30", "0", "11",
                                  "1", "21", "0", "31", "0", "12", "1", "22", "1", "32", "0"});
  const std::string whole = lines({"0", "SECTION", "2", "ENTITIES"}) + face + face;
  // Cut at every line end of the second face and in the middle of a line.
  for (std::size_t cut : {whole.size(), whole.size() - 3, whole.size() - 10}) {
    SetUp();
    read(whole.substr(0, cut));
    EXPECT_GE(of_kind(POLYG3, FACE).size(), 1u) << cut;
  }
  // Cut inside a table, a block and a polyline.
  SetUp();
  read(lines({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER", "2", "A"}));
  EXPECT_TRUE(groups().empty());
  SetUp();
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "10", "0", "20", "0", "30",
              "0", "0", "LINE"}));
  EXPECT_TRUE(groups().empty());
  SetUp();
  read(lines({"0", "SECTION", "2", "ENTITIES", "0", "POLYLINE", "8", "0", "0", "VERTEX", "10",
              "1", "0", "VERTEX", "10", "2"}));
  EXPECT_EQ(of_kind(POLYL3, TMP).size(), 1u);
}

TEST_F(DxfImport, TableOrBlockWithoutItsEndStillLeavesTheEntities) {
  const std::string line = entities(lines({"0", "LINE", "8", "0", "11", "1"}));
  // A table without ENDTAB, a block without ENDBLK: their sections end them.
  read(lines({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER", "2", "A",
              "0", "ENDSEC"}) +
       line);
  EXPECT_EQ(of_kind(POLYL3, TMP).size(), 1u);
  SetUp();
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "10", "0", "20", "0", "30",
              "0", "0", "POINT", "0", "ENDSEC"}) +
       line);
  EXPECT_EQ(of_kind(POLYL3, TMP).size(), 1u);
}

TEST_F(DxfImport, LayersBecomeGroupsInTableOrderWithNamesVerbatim) {
  const std::string tables =
      lines({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "70", "2", "0", "LAYER",
             "2", "2.5 mm", "70", "0", "62", "7", "6", "CONTINUOUS", "0", "LAYER", "2", "Walls",
             "70", "0", "0", "ENDTAB", "0", "ENDSEC"});
  auto line_on = [](const std::string& layer) {
    return lines({"0", "LINE", "8", layer, "10", "0", "20", "0", "30", "0", "11", "1"});
  };
  read(tables + entities(line_on("Walls") + line_on("2.5 mm") + line_on("Other")));
  const auto g = groups();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_STREQ(get_record_name(g[0]), "2.5 mm");
  EXPECT_STREQ(get_record_name(g[1]), "Walls");
  EXPECT_STREQ(get_record_name(g[2]), "m");
  // One used layer: the group is named after the model.
  SetUp();
  read(tables + entities(line_on("Walls")));
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_STREQ(get_record_name(groups()[0]), "m");
}

TEST_F(DxfImport, EntityWithoutLayerAfterSeqendTakesItsLayer) {
  const std::string tables =
      lines({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER", "2", "0",
             "0", "LAYER", "2", "Walls", "0", "ENDTAB", "0", "ENDSEC"});
  read(tables + entities(lines({"0", "POLYLINE", "8", "0", "0", "VERTEX", "10", "1", "0",
                                "VERTEX", "10", "2", "0", "SEQEND", "8", "Walls", "0", "LINE",
                                "11", "1"})));
  const auto g = groups();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_STREQ(get_record_name(g[0]), "0");
  EXPECT_STREQ(get_record_name(g[1]), "Walls");
}

TEST_F(DxfImport, ThinPointsMakeOnePointCloud) {
  read(entities(lines({"0", "POINT", "8", "0", "10", "1", "20", "2", "30", "3", "0", "POINT", "8",
                       "0", "10", "4", "20", "5", "30", "6"})));
  const auto g = groups();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_STREQ(get_record_name(g[0]), "DXFPoints");
  const auto data = of_kind(POLYL3, PDATA);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(of_kind(NODE, POINTCLOUD).size(), 1u);
  const auto pts = points(data[0]);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_DOUBLE_EQ(pts[0].x, 4);  // newest first
  EXPECT_DOUBLE_EQ(pts[1].z, 3);
}

TEST_F(DxfImport, ThickCircleIsTheCylinderPrimitivePlaced) {
  set_primitives_dir(RV_PRIMITIVES_DIR);
  set_patch_triangulation_engine(corner_engine);
  read(entities(lines({"0", "CIRCLE", "8", "0", "39", "4", "10", "1", "20", "1", "30", "3", "40",
                       "2"})));
  const auto pts = face_points();
  ASSERT_FALSE(pts.empty());
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (const P& p : pts) {
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  EXPECT_NEAR(lo[0], -1, 1e-5);
  EXPECT_NEAR(hi[0], 3, 1e-5);
  EXPECT_NEAR(lo[2], 3, 1e-5);
  EXPECT_NEAR(hi[2], 7, 1e-5);
  set_patch_triangulation_engine(nullptr);
  // Without the primitive: message 346 once, the circles are left out.
  SetUp();
  set_primitives_dir((dir_ / "none").c_str());
  static int boxes;
  boxes = 0;
  shell_services().msg_box_warn = [](const char*) { return ++boxes, 1; };
  const std::string thick = lines({"0", "CIRCLE", "8", "0", "39", "4", "40", "2"});
  read(entities(thick + thick + lines({"0", "LINE", "8", "0", "11", "1"})));
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(face_points().empty());
  EXPECT_EQ(of_kind(POLYL3, TMP).size(), 1u);
}

TEST_F(DxfImport, PolyfaceMeshTakesItsFacesAndSkipsBadNumbers) {
  std::string body = lines({"0", "POLYLINE", "8", "0", "66", "1", "70", "64", "71", "4", "72", "2"});
  for (const char* v : {"0 0", "1 0", "1 1", "0 1"}) {
    const std::string s = v;
    body += lines({"0", "VERTEX", "8", "0", "70", "192", "10", s.substr(0, 1), "20",
                   s.substr(2, 1), "30", "0"});
  }
  body += lines({"0", "VERTEX", "8", "0", "70", "128", "71", "1", "72", "2", "73", "3", "74",
                 "-4"});
  body += lines({"0", "VERTEX", "8", "0", "70", "128", "71", "1", "72", "9", "73", "3"});
  body += lines({"0", "SEQEND"});
  read(entities(body));
  EXPECT_EQ(of_kind(POLYG3, FACE).size(), 2u);
}

// A fourth vertex number that repeats the third or the first (as the writer
// puts triangles: 1, 2, 3, 3) closes a triangle: one face, not a flat second.
TEST_F(DxfImport, PolyfaceTriangleRecordsGiveOneFace) {
  struct Row {
    const char* fourth;
    std::size_t faces;
  };
  for (const Row& r : {Row{"3", 1}, Row{"-3", 1}, Row{"1", 1}, Row{"4", 2}, Row{"-4", 2}}) {
    SetUp();
    std::string body =
        lines({"0", "POLYLINE", "8", "0", "66", "1", "70", "64", "71", "4", "72", "1"});
    for (const char* v : {"0 0", "1 0", "1 1", "0 1"}) {
      const std::string s = v;
      body += lines({"0", "VERTEX", "8", "0", "70", "192", "10", s.substr(0, 1), "20",
                     s.substr(2, 1), "30", "0"});
    }
    body += lines({"0", "VERTEX", "8", "0", "70", "128", "71", "1", "72", "2", "73", "3", "74",
                   r.fourth});
    body += lines({"0", "SEQEND"});
    read(entities(body));
    EXPECT_EQ(of_kind(POLYG3, FACE).size(), r.faces) << r.fourth;
  }
}

// A polygon mesh of m rows of n vertices (x = column, y = row) with the flags
// and surface type.
std::string mesh(int m, int n, int flags, int type) {
  std::string body = lines({"0", "POLYLINE", "8", "0", "66", "1", "70", std::to_string(16 | flags),
                            "71", std::to_string(m), "72", std::to_string(n), "75",
                            std::to_string(type)});
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      body += lines({"0", "VERTEX", "8", "0", "70", "64", "10", std::to_string(j), "20",
                     std::to_string(i), "30", "0"});
  return body + lines({"0", "SEQEND"});
}

TEST_F(DxfImport, PolygonMeshesBecomeTrianglesOrSurfaceRows) {
  struct Row {
    int flags;
    std::size_t faces;
  };
  // 3 x 4 grid: 2 x 3 cells; closed in N adds 2 per row gap, in M 2 per
  // column gap, both ways 2 more.
  for (const Row& r : {Row{0, 12}, Row{32, 16}, Row{1, 18}, Row{33, 24}}) {
    SetUp();
    read(entities(mesh(3, 4, r.flags, 0)));
    EXPECT_EQ(of_kind(POLYG3, FACE).size(), r.faces) << r.flags;
  }
  // Bezier rows (type 8): 7 rows of 7 points become rows of 7 + 5 / 3 = 8
  // points (vertex 3 doubled), row 3 given twice.
  SetUp();
  read(entities(mesh(7, 7, 0, 8)));
  const auto bez = of_kind(BEZ_CTRL3, ROW);
  ASSERT_EQ(bez.size(), 8u);
  EXPECT_EQ(points(bez[0]).size(), 8u);
  EXPECT_EQ(of_kind(NODE, DXFSURF).size(), 1u);
  // B-spline rows as read; too few vertices for M x N: nothing.
  SetUp();
  read(entities(mesh(2, 3, 0, 6)));
  const auto bsp = of_kind(BSP_CTRL3, ROW);
  ASSERT_EQ(bsp.size(), 2u);
  EXPECT_EQ(points(bsp[1]).size(), 3u);
  SetUp();
  std::string few = mesh(2, 3, 0, 0);
  few.replace(few.find("72\n3"), 4, "72\n9");
  read(entities(few));
  EXPECT_TRUE(of_kind(POLYG3, FACE).empty());
}

TEST_F(DxfImport, MaterialsComeFromTheEntityOrTheInsert) {
  read(lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "10", "0", "20", "0", "30",
              "0", "0", "LINE", "8", "0", "39", "1", "11", "1", "0", "LINE", "8", "0", "39", "1",
              "11", "2", "999", "material own", "0", "ENDBLK", "0", "ENDSEC"}) +
       entities(lines({"0", "INSERT", "8", "0", "2", "B", "999", "material 2.5 steel"})));
  std::vector<std::string> names;
  for (int32_t* p : of_kind(NODE, POLYHD)) names.push_back(get_record_material_name(p));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2.5 steel", "own"}));
}

TEST_F(DxfImport, HeaderValuesAreKeptAndCrLfReadsTheSame) {
  std::string text = lines({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1015", "9",
                            "$SHADEDGE", "70", "1", "9", "$EXTMIN", "10", "1", "20", "2", "30",
                            "3", "0", "ENDSEC"}) +
                     entities(lines({"0", "LINE", "8", "0", "11", "1"}));
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& t : {text, crlf}) {
    SetUp();
    dxf_header_reset();
    read(t);
    auto& rows = dxf_header_table();
    EXPECT_EQ(rows[static_cast<std::size_t>(dxf_header_row("$ACADVER"))].text, "AC1015");
    EXPECT_EQ(rows[static_cast<std::size_t>(dxf_header_row("$SHADEDGE"))].integer, 1);
    const auto ext = static_cast<std::size_t>(dxf_header_row("$EXTMIN"));
    EXPECT_EQ(rows[ext].real, 1);
    EXPECT_EQ(rows[ext + 1].real, 2);
    EXPECT_EQ(rows[ext + 2].real, 3);
    EXPECT_EQ(of_kind(POLYL3, TMP).size(), 1u);
  }
}

std::vector<std::string> g_import_boxes;

TEST_F(DxfImport, MissingFileSaysSoAndReadsNothing) {
  ShellServices services = shell_services();
  services.msg_box_warn = services.msg_box_ok = [](const char* text) {
    g_import_boxes.emplace_back(text);
    return 0;
  };
  shell_services_install(services);
  g_import_boxes.clear();
  ::testing::internal::CaptureStdout();
  int32_t* first = nullptr;
  const fs::path absent = dir_ / "absent.dxf";
  EXPECT_EQ(read_dxf_model("m", absent, &first), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(g_import_boxes.size(), 1u);
  EXPECT_NE(g_import_boxes[0].find("'" + absent.string() + "': No such file or directory."),
            std::string::npos)
      << g_import_boxes[0];
  EXPECT_TRUE(groups().empty());
}

TEST_F(DxfImport, SharedModelsOpen) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA is not set";
  const fs::path dir = fs::path(data) / "assimp" / "dxf";
  struct Row {
    const char* file;
    std::size_t faces;
    std::size_t curves;
  };
  for (const Row& r : {Row{"wuson.dxf", 3732, 0}, Row{"lineTest.dxf", 3, 1},
                       Row{"PinkEggFromLW.dxf", 0, 0}, Row{"issue_2229.dxf", 0, 0}}) {
    SetUp();
    int32_t* first = nullptr;
    ASSERT_EQ(read_dxf_model("m", dir / r.file, &first), 1) << r.file;
    EXPECT_NE(first, nullptr) << r.file;
    if (r.faces) {
      EXPECT_EQ(of_kind(POLYG3, FACE).size(), r.faces) << r.file;
      EXPECT_EQ(of_kind(POLYL3, TMP).size(), r.curves) << r.file;
    }
  }
}

}  // namespace

}  // namespace formats_dxf_import_test
