#include "mesh/trilist_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/tests/mesh_test_util.h"
#include "mesh/tolerance.h"
#include "mesh/triquery.h"

namespace mesh_trilist_io_test {

namespace fs = std::filesystem;

namespace {

class TrilistIo : public MeshTest {
 protected:
  ScratchDir dir_{"rv_trilist"};
  TriCell* list_ = nullptr;
  float box_[6] = {};
  int count_ = -1;
  int err_ = 0;

  void SetUp() override {
    MeshTest::SetUp();
    ASSERT_FALSE(dir_.path().empty());
  }
  void TearDown() override {
    trilist_free(&list_, &ctx);
    MeshTest::TearDown();
  }

  fs::path put(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Reads an STL file through a stream (form detected).
  int read_stl(const fs::path& p, int max_count = 1000, const CoordTransform* tr = nullptr) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    StlStream* s = stl_stream_new();
    int detect = STL_FORMAT_DETECT, reading = STL_READING;
    stl_stream_set(s, STL_OPT_FILE, f);
    stl_stream_set(s, STL_OPT_FORMAT, &detect);
    stl_stream_set(s, STL_OPT_DIRECTION, &reading);
    const int r = trilist_read_stl(&list_, box_, max_count, &count_, s, tr, &err_, &ctx);
    stl_stream_close(s);
    std::fclose(f);
    return r;
  }

  // Writes the list as binary STL (or needles) and reads the facets back.
  std::vector<StlFacet> written(bool needles = false, int step = 1, const float* box = nullptr) {
    const fs::path p = dir_ / "out.stl";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    StlStream* s = stl_writer(f, STL_FORMAT_BINARY, "out");
    int err = 0;
    const int r = needles ? trilist_write_normal_needles(list_, box, step, &err, s)
                          : trilist_write_stl(list_, nullptr, &err, s);
    EXPECT_EQ(r, 1);
    stl_stream_close(s);
    std::fclose(f);
    f = std::fopen(p.c_str(), "rb");
    s = stl_stream_new();
    int detect = STL_FORMAT_DETECT, reading = STL_READING;
    stl_stream_set(s, STL_OPT_FILE, f);
    stl_stream_set(s, STL_OPT_FORMAT, &detect);
    stl_stream_set(s, STL_OPT_DIRECTION, &reading);
    std::vector<StlFacet> out;
    StlFacet facet;
    while (stl_stream_read_facet(s, &facet)) out.push_back(facet);
    stl_stream_close(s);
    std::fclose(f);
    return out;
  }

  std::vector<TopoTriangle*> listed() {
    std::vector<TopoTriangle*> v;
    for (TriCell* c = list_; c; c = c->next) v.insert(v.begin(), c->tri->topo);
    return v;
  }
};

// Text STL writes exponents only after a point and with a sign.
std::string facet_text(const std::string& x) {
  return "facet normal 0 0 1\n outer loop\n  vertex " + x +
         " 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
}

const char* kUnused = "1 2 3 4\n1 2 3 4\n1 2 3 4\n1 2 3 4\n";

std::string text_mesh(const std::string& counts, const std::string& points,
                      const std::string& tris) {
  return counts + "\n" + kUnused + points + "9 9 9\n9 9 9\n9 9 9\n9 9 9\n" + tris;
}

const char* kPoints = "0 0 0\n1 0 0\n0 1 0\n1 1 5e-11\n";

TEST_F(TrilistIo, TextMeshReadsPointsByNumber) {
  const fs::path p = put("good.txt", text_mesh("4 2", kPoints, "0 1 2\r\n1 3 2\r\n"));
  ASSERT_EQ(trilist_read_text_mesh(&list_, box_, &count_, p, &err_, &ctx), 1);
  EXPECT_EQ(count_, 2);
  EXPECT_EQ(err_, 0);
  std::vector<TopoTriangle*> t = listed();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1]->v[1]->x, 1.0f);
  EXPECT_EQ(t[1]->v[1]->y, 1.0f);
  EXPECT_EQ(t[1]->v[1]->z, 0.0f);  // 5e-11 snaps to 0
  EXPECT_TRUE(toptri_bit(t[0], TRI_BIT_LOADED));
  EXPECT_NE(t[0]->v[1], t[1]->v[0]) << "every triangle has its own vertices";
  const float q = 1.415f * point_tolerance;
  EXPECT_FLOAT_EQ(box_[0], -2 * q);
  EXPECT_FLOAT_EQ(box_[3], 1 + 2 * q);
  EXPECT_FLOAT_EQ(t[0]->rec->box[0], -q);
}

struct BadText {
  const char* name;
  std::string text;
};

class TrilistIoBadText : public TrilistIo, public ::testing::WithParamInterface<BadText> {};

TEST_P(TrilistIoBadText, IsRefusedWithReadError) {
  const fs::path p = put("bad.txt", GetParam().text);
  EXPECT_EQ(trilist_read_text_mesh(&list_, box_, &count_, p, &err_, &ctx), 0);
  EXPECT_EQ(err_, TRILIST_ERR_READ);
  EXPECT_EQ(list_, nullptr);
}

void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, TrilistIoBadText,
    ::testing::Values(BadText{"point_number_n", text_mesh("4 2", kPoints, "0 1 2\n1 4 2\n")},
                      BadText{"point_number_negative", text_mesh("4 1", kPoints, "0 -1 2\n")},
                      BadText{"point_number_huge", text_mesh("4 1", kPoints, "0 1 99999999999\n")},
                      BadText{"no_points", text_mesh("0 1", "", "0 0 0\n")},
                      BadText{"negative_count", text_mesh("-4 1", kPoints, "0 1 2\n")},
                      BadText{"triangles_missing", text_mesh("4 3", kPoints, "0 1 2\n1 3 2\n")},
                      BadText{"not_a_number", text_mesh("4 1", kPoints, "0 1 x\n")},
                      BadText{"point_not_finite", text_mesh("4 1", "0 0 0\nnan 0 0\n0 1 0\n1 1 1\n",
                                                            "0 1 2\n")},
                      BadText{"empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrilistIo, TextMeshThatDoesNotExist) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(trilist_read_text_mesh(&list_, box_, &count_, dir_ / "none.txt", &err_, &ctx), 0);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "File not found: " + (dir_ / "none.txt").string() + "\n");
}

TEST_F(TrilistIo, StlSkipsFarFacetsAndSnapsTinyOnes) {
  const fs::path p = put("far.stl", "solid s\n" + facet_text("0") + facet_text("2.0e+10") +
                                        facet_text("5.0e-11") + "endsolid s\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(read_stl(p), 1);
  const std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_, 2);
  EXPECT_EQ(err_, 0);
  EXPECT_NE(msg.find("ignored 1 triangles"), std::string::npos) << msg;
  for (TopoTriangle* t : listed()) EXPECT_EQ(t->v[0]->x, 0.0f);

  trilist_free(&list_, &ctx);
  ASSERT_EQ(read_stl(p, 1), 1);  // the maximum drops what follows
  EXPECT_EQ(count_, 1);
}

TEST_F(TrilistIo, EmptyStlGivesAnEmptyWidenedBox) {
  const fs::path p = put("empty.stl", "solid e\nendsolid e\n");
  ASSERT_EQ(read_stl(p), 1);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(list_, nullptr);
  EXPECT_GT(box_[0], box_[3]);
}

TEST_F(TrilistIo, StlReadErrorIsReportedAfterTheFacetsRead) {
  const fs::path p = put("broken.stl", "solid b\n" + facet_text("0") + "facet normal x\n");
  ASSERT_EQ(read_stl(p), 1);
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(err_, TRILIST_ERR_READ);
}

TEST_F(TrilistIo, FacetArrayWithTransform) {
  struct Record {
    float v[12];
    uint32_t extra;
  };
  static_assert(sizeof(Record) == TRILIST_FACET_RECORD_BYTES);
  Record r[2] = {{{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 7},
                 {{0, 0, 1, 1, 1, 1, 2, 1, 1, 1, 2, 1}, 9}};
  CoordTransform tr{1, {1, 0, 0}, 1, {2, 3, 4}};
  ASSERT_EQ(trilist_read_facets(r, 2, &list_, box_, &count_, &tr, &err_, &ctx), 1);
  EXPECT_EQ(count_, 2);
  std::vector<TopoTriangle*> t = listed();
  EXPECT_EQ(t[1]->v[1]->x, 2 * 2 - 1.0f);
  EXPECT_EQ(t[1]->v[1]->y, 3.0f);
  EXPECT_EQ(t[1]->v[1]->z, 4.0f);
}

TEST_F(TrilistIo, WritingRecomputesInvalidNormalsAndSkipsDegenerateOnes) {
  const Pt a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  push_tri(&list_, a, b, c);                     // normal not valid: recomputed
  TriRecord* flat = push_tri(&list_, a, b, {4, 0, 0});  // no normal at all
  TriRecord* twice = push_tri(&list_, a, b, c);
  vertex_release(twice->topo->v[2]);
  twice->topo->v[2] = vertex_addref(twice->topo->v[0]);  // two corners one vertex
  (void)flat;
  std::vector<StlFacet> f = written();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_FLOAT_EQ(f[1].v[2], 1.0f);
  EXPECT_EQ(f[0].v[0], 0.0f);
  EXPECT_EQ(f[0].v[1], 0.0f);
  EXPECT_EQ(f[0].v[2], 0.0f);
}

TEST_F(TrilistIo, NeedlesStandOnTheCentroids) {
  push_tri(&list_, {0, 0, 0}, {3, 0, 0}, {0, 3, 0});
  push_tri(&list_, {0, 0, 1}, {3, 0, 1}, {0, 3, 1});
  const float box[6] = {0, 0, 0, 50, 10, 10};
  std::vector<StlFacet> f = written(true, 2, box);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_FLOAT_EQ(f[0].v[3], 1.0f);
  EXPECT_FLOAT_EQ(f[0].v[5], 1.0f);  // the list's first triangle (pushed last)
  EXPECT_FLOAT_EQ(f[0].v[8], 2.0f);  // centroid + 50/50 along +z
  EXPECT_FLOAT_EQ(f[0].v[9], 1.02f);
}

TEST_F(TrilistIo, ClearCornerMarks) {
  TriRecord* r = push_tri(&list_, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  r->topo->mark = 3;
  for (MeshVertex* v : r->topo->v) v->mark = 5;
  trilist_clear_corner_marks(list_, 0);
  for (MeshVertex* v : r->topo->v) EXPECT_EQ(v->mark, 0);
  EXPECT_EQ(r->topo->mark, 3);
  trilist_clear_corner_marks(list_, 1);
  EXPECT_EQ(r->topo->mark, 0);
}

}  // namespace

}  // namespace mesh_trilist_io_test
