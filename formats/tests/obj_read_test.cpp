#include "formats/obj_read.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"

namespace formats_obj_read_test {

namespace {

namespace fs = std::filesystem;

ObjData parse(const std::string& text) {
  std::istringstream in(text);
  ObjData d;
  EXPECT_TRUE(obj_read_stream(in, d));
  return d;
}

std::vector<uint32_t> triangles_of(const std::string& text, std::size_t* dropped = nullptr) {
  return obj_triangles(parse(text), dropped);
}

const std::string kFour = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path("../shared/data");
}

std::vector<std::string>& boxes() {
  static std::vector<std::string> shown;
  return shown;
}

class ObjFile : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes().clear();
    shell_services().msg_box_warn = [](const char* t) {
      boxes().emplace_back(t ? t : "");
      return 1;
    };
    if (!model_buffer) model_block_init();
  }
  void TearDown() override {
    if (built_ && work_buffer) mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(work_buffer)));
    shell_services_reset();
    if (!path_.empty()) fs::remove(path_);
  }
  // Reads the file; the triangle count of the model made, -1 when none was.
  long read(const fs::path& p) {
    built_ = read_obj_model(p) == 1;
    if (!built_) return -1;
    EXPECT_EQ(rec_subtype(work_buffer), ICKTXT);
    MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(work_buffer));
    EXPECT_NE(ctx, nullptr);
    return ctx ? static_cast<long>(ctx->tri_count) : -1;
  }
  long read_text(const std::string& text) {
    path_ = fs::temp_directory_path() / ("obj_read_test_" + std::to_string(getpid()) + ".obj");
    std::ofstream(path_, std::ios::binary) << text;
    return read(path_);
  }
  bool built_ = false;
  fs::path path_;
};

}  // namespace

TEST(ObjRead, QuadFansFromTheFirstCorner) {
  EXPECT_EQ(triangles_of(kFour + "f 1 2 3 4\n"), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(ObjRead, CornerFormsAllGiveTheVertex) {
  for (const char* face : {"f 1/1/1 2/2/2 3/3/3\n", "f 1//1 2//2 3//3\n", "f 1/1 2/2 3/3\n"})
    EXPECT_EQ(triangles_of(kFour + "vt 0 0\nvn 0 0 1\n" + face), (std::vector<uint32_t>{0, 1, 2}))
        << face;
}

TEST(ObjRead, AnyWhiteSpaceSeparatesAndCrLfEndsLines) {
  const ObjData d = parse("v\t0\t0\t0\r\nv 1  0 \t0\r\nv\v0 1\f0\r\nf\t1\t2\t3\r\n");
  EXPECT_FALSE(d.input_error);
  EXPECT_EQ(d.points, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(obj_triangles(d), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(ObjRead, LongLineIsReadWhole) {
  std::string text, face = "f";
  for (int i = 0; i < 600; ++i) {
    text += "v " + std::to_string(i) + " 0 0\n";
    face += " " + std::to_string(i + 1);
  }
  ASSERT_GT(face.size(), 2000u);
  const ObjData d = parse(text + face + "\n");
  EXPECT_EQ(d.face_end.size(), 1u);
  EXPECT_EQ(d.triangles, 598u);
  EXPECT_EQ(obj_triangles(d).size(), 3u * 598);
}

TEST(ObjRead, NegativeIndicesCountBackFromTheLastVertex) {
  // Relative to the vertices read before the face, not the file's total.
  EXPECT_EQ(triangles_of(kFour + "f -3 -2 -1\nv 5 5 5\n"), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(ObjRead, FacesOutsideTheVertexListAreDropped) {
  for (const char* face : {"f 1 2 5\n", "f 0 1 2\n", "f -5 1 2\n", "f 1 x 2\n", "f 1 2 99999999999\n"}) {
    std::size_t dropped = 0;
    EXPECT_EQ(triangles_of(kFour + face + "f 1 2 3\n", &dropped), (std::vector<uint32_t>{0, 1, 2}))
        << face;
    EXPECT_EQ(dropped, 1u) << face;
  }
}

TEST(ObjRead, ShortFacesGroupsAndOtherLinesCarryNothing) {
  const ObjData d = parse(kFour + "g a\nf 1 2\ng b\nusemtl m\ns 1\no x\n# f 1 2 3\nf 1 2 3\n");
  EXPECT_EQ(d.groups, 2);
  EXPECT_EQ(d.face_end.size(), 1u);
  EXPECT_EQ(obj_triangles(d), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(ObjRead, CoordinatesAreTheNumbersTheirTokensBeginWith) {
  const ObjData d = parse("v +1 2. -3.0\nv 1e2 +2.e-1 3.1+e2\nv 1E2 4x 1e-20\n");
  EXPECT_FALSE(d.input_error);
  EXPECT_EQ(d.points, (std::vector<float>{1, 2, -3, 100, 0.2f, 3.1f, 100, 4, 0}));
}

TEST(ObjRead, VertexLineThatDoesNotScanStopsTheRead) {
  for (const char* bad : {"v 1 2\n", "v 1 2 x\n", "v 1 2 1e99\n", "v 1 nan 2\n"}) {
    const ObjData d = parse(kFour + "f 1 2 3\n" + bad + "f 1 3 4\n");
    EXPECT_TRUE(d.input_error) << bad;
    EXPECT_EQ(d.face_end.size(), 1u) << bad;
  }
}

TEST(ObjRead, ProgressOnlyWhenTheWholePercentGrowsAndStopEndsTheRead) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "v 1 2 3\n";
  std::vector<int> seen;
  std::istringstream in(text);
  ObjData d;
  auto keep = [](int p, void* s) {
    static_cast<std::vector<int>*>(s)->push_back(p);
    return true;
  };
  EXPECT_TRUE(obj_read_stream(in, d, text.size(), keep, &seen));
  ASSERT_EQ(seen.size(), 100u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>(i) + 1);
  std::istringstream again(text);
  ObjData stopped;
  EXPECT_FALSE(obj_read_stream(again, stopped, text.size(), [](int, void*) { return false; }, nullptr));
  EXPECT_LT(stopped.vertex_count(), 1000u);
}

TEST_F(ObjFile, BuildsOneTriangleModel) {
  EXPECT_EQ(read_text(kFour + "g one\nf 1 2 3 4\ng two\nf 1 2 3\n"), 3);
  EXPECT_TRUE(boxes().empty());
  const int32_t* obj = work_buffer + rec_headlen(work_buffer);
  EXPECT_EQ(rec_subtype(obj), ICSURF);
  EXPECT_EQ(rec_totlen(work_buffer), rec_headlen(work_buffer) + rec_totlen(obj));
}

TEST_F(ObjFile, DroppedFacesAreReportedOnce) {
  EXPECT_EQ(read_text(kFour + "f 1 2 9\nf 1 2 3\nf 7 8 9\n"), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("2"), std::string::npos);
}

TEST_F(ObjFile, InputErrorBuildsWhatWasRead) {
  EXPECT_EQ(read_text(kFour + "f 1 2 3\nv a b c\nf 1 3 4\n"), 1);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"OBJ input error."}));
}

TEST_F(ObjFile, MissingFileIsReported) {
  EXPECT_EQ(read("/nonexistent/folder/x.obj"), -1);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"OBJ file open failed."}));
}

TEST_F(ObjFile, RealFiles) {
  const fs::path dir = data_dir() / "assimp" / "obj";
  if (!fs::exists(dir)) GTEST_SKIP() << dir;
  // Every face fanned, as assimp reads them, but for the 28 triangles of
  // spider.obj whose corners lie at one point: the tree takes none such.
  for (const auto& [name, triangles] : {std::pair{"WusonOBJ.obj", 3732L}, {"spider.obj", 1340L},
                                        {"concave_polygon.obj", 64L}, {"number_formats.obj", 1L}}) {
    EXPECT_EQ(read(dir / name), triangles) << name;
    EXPECT_TRUE(boxes().empty()) << name;
    mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(work_buffer)));
    built_ = false;
  }
  for (const char* refused : {"box_UTF16BE.obj", "point_cloud.obj"}) {
    boxes().clear();
    EXPECT_EQ(read(dir / refused), -1) << refused;
    EXPECT_EQ(boxes().size(), 1u) << refused;
  }
}

}  // namespace formats_obj_read_test
